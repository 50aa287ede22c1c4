// Fixed notation without printf gives printf's bytes, ties rounded to even
// on the exact value, and hands what it cannot do exactly to the library.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/fixed_text.h"

namespace {

std::string AsPrintf(double v, int precision) {
  char buf[2048];
  std::snprintf(buf, sizeof buf, "%.*f", precision, v);
  return buf;
}

void ExpectAsPrintf(double v, int precision) {
  std::string got = "<";
  core::AppendFixed(got, v, precision);
  EXPECT_EQ("<" + AsPrintf(v, precision), got) << "%." << precision << "f of " << std::hexfloat << v;
}

TEST(AppendFixed, TiesAndEdgesAsPrintf) {
  std::vector<double> values = {
      0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -2.5, 0.125, 0.375, -0.125, 2.675, 1.005, 0.05, 0.15, 0.25, 0.35,
      99.95, 9.5, 10.5, 0.0005, 0.0015, 0.0025, 1e-7, -1e-7, 0.4999999999999999, 0.5000000000000001,
      4.9e-324, -4.9e-324, DBL_MIN, DBL_MIN / 3, FLT_MIN, FLT_TRUE_MIN, FLT_MAX, -FLT_MAX, DBL_MAX,
      1e15, 1e18, 9.2e18, 9.3e18, 9223372036854775808.0, 18446744073709551616.0, 4503599627370495.5,
      4503599627370496.0, 9007199254740993.0, 1099511627775.5, 123456789.125, 16777217.0, 8388607.5,
      std::nextafter(0.5, 0.0), std::nextafter(0.5, 1.0), std::nextafter(2.5, 0.0), std::nextafter(2.5, 9.0),
      double(0.1f), double(0.3f), double(-1.15f), double(16777215.0f), double(2.675f),
      INFINITY, -INFINITY, NAN, -NAN};
  // Halves, eighths and thousandths (ties at every precision up to 3) and
  // their neighbours on either side.
  for (int k = -2000; k <= 2000; ++k) {
    for (double v : {k / 2.0, k / 8.0, k / 2000.0, k / 20000.0, k / 2000000.0}) {
      values.push_back(v);
      values.push_back(std::nextafter(v, INFINITY));
      values.push_back(std::nextafter(v, -INFINITY));
    }
  }
  // At the limit of the exact range of each precision.
  for (int p = 0; p <= 12; ++p) {
    double edge = 9.2e18 / std::pow(10.0, p);
    for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, INFINITY), edge * 2})
      values.push_back(v);
  }
  for (double v : values)
    for (int p : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 15, 20, 40}) ExpectAsPrintf(v, p);
}

TEST(AppendFixed, RandomFloatsAndDoublesAsPrintf) {
  std::mt19937_64 rng(20270101);
  std::uniform_real_distribution<double> price(-100000, 100000);
  std::uniform_int_distribution<uint32_t> anyFloat;
  std::uniform_int_distribution<uint64_t> anyDouble;
  std::uniform_int_distribution<int> precision(0, 9);
  for (int i = 0; i < 100000; ++i) {
    int p = precision(rng);
    // A figure as the data files hold it.
    ExpectAsPrintf(double(float(price(rng))), p);
    // A float of any magnitude, from its bits (NaN and infinity included).
    uint32_t fb = anyFloat(rng);
    float f;
    std::memcpy(&f, &fb, sizeof f);
    ExpectAsPrintf(double(f), p);
    // A double of any magnitude, and one of a price's.
    uint64_t db = anyDouble(rng);
    double d;
    std::memcpy(&d, &db, sizeof d);
    ExpectAsPrintf(d, p);
    ExpectAsPrintf(price(rng), p);
  }
}

TEST(AppendFixed, AppendsAfterWhatIsThere) {
  std::string out = "close ";
  core::AppendFixed(out, 61.125, 2);
  out += ' ';
  core::AppendFixed(out, -1e300, 0);
  EXPECT_EQ("close 61.12 " + AsPrintf(-1e300, 0), out);
}

}  // namespace
