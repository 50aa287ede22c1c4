// The number texts of the converted quote file against the printf-style
// formatter they stand in for: every value must come out character for
// character as "%.3f", "%.0f", "%6lx" and "%.2x" write it, since the
// update run and other readers parse those lines.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/printf.h>

#include "convert/driver.h"
#include "convert/line_formats.h"
#include "convert/price_text.h"
#include "core/fixed_text.h"

namespace {

using core::AppendFixed;
using convert::AppendHex;

std::string Fixed(double value, int decimals) {
  std::string out = "keep:";
  AppendFixed(out, value, decimals);
  return out;
}

std::string Reference(double value, int decimals) { return "keep:" + fmt::sprintf("%.*f", decimals, value); }

// The C library's own text, for the values both should agree on.
std::string LibraryText(double value, int decimals) {
  std::vector<char> text(400);
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return "keep:" + std::string(text.data());
}

double FromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

TEST(PriceText, EdgeValuesAreWrittenAsPrintfWritesThem) {
  const double kInf = std::numeric_limits<double>::infinity();
  const std::vector<double> values = {
      0.0, -0.0, 1.0, -1.0, 62.125, 61.875, 1000, 123456789,
      // Exact ties at the last place round to the even neighbour.
      0.0625, 0.1875, 1.0625, 2.0625, 0.5, 1.5, 2.5, 3.5, -0.5, -2.5, 0.125, 0.375,
      // Decimal halves that binary cannot hold lie above or below the tie.
      0.0005, 1.0005, 2.0005, 62.1255, 0.0015, 0.4995, 999.9995, 0.05, 0.15, 0.25, 0.35,
      // Carries through every digit.
      9.9995, 99.9999, 999.9996, 0.9999, 9999999.9999,
      // Tiny values, subnormals, the smallest of each kind; negatives keep the sign.
      1e-4, 4e-4, 5e-4, 6e-4, -1e-4, -4e-4, -6e-4, 1e-10, FLT_MIN, FLT_TRUE_MIN, DBL_MIN,
      FromBits(1), -FromBits(1), 1e-320, 2.2250738585072009e-308,
      // Large values up to where the fast path hands over, and past it.
      16777216.0, 16777217.0, double(FLT_MAX), -double(FLT_MAX), 1e15, 1e15 + 0.5, 4503599627370495.5,
      4503599627370496.0, 4503599627370497.0, 9007199254740993.0, 1e300, -1e300, DBL_MAX,
      kInf, -kInf, std::nan(""), -std::nan(""),
      // Volumes as a capture gives them (floats of whole numbers) and the prices
      // of old fraction quotes.
      double(1234567.0f), double(16777215.0f), double(0.1f), double(62.1f), double(33.33f), 1.0 / 3, 2.0 / 3,
      1.0 / 32, 5.0 / 64, 7.0 / 128};
  for (double v : values) {
    for (int decimals : {0, 1, 2, 3, 4, 6}) {
      EXPECT_EQ(Reference(v, decimals), Fixed(v, decimals)) << "value " << fmt::format("{:a}", v) << " decimals "
                                                            << decimals;
      if (std::isfinite(v)) {
        EXPECT_EQ(LibraryText(v, decimals), Fixed(v, decimals)) << fmt::format("{:a}", v) << " " << decimals;
      }
    }
  }
}

TEST(PriceText, EveryKindOfFloatAndDoubleIsWrittenAsPrintfWritesIt) {
  // Prices and volumes reach the writer as floats: random bit patterns
  // over every exponent, the eighths to 256ths of old quotes, cents, and
  // whole volumes; then random doubles for the general contract.
  std::mt19937_64 random(20261224);
  std::vector<double> values;
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = uint32_t(random());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    values.push_back(f);
  }
  for (int whole = 0; whole < 2000; whole += 7)
    for (int part = 0; part < 256; ++part) values.push_back(double(float(whole + part / 256.0)));
  for (int cents = 0; cents < 200000; cents += 3) values.push_back(double(float(cents / 100.0)));
  for (int i = 0; i < 100000; ++i) values.push_back(double(float(random() % 100000000)));
  for (int i = 0; i < 20000; ++i) values.push_back(FromBits(random()));
  // Values a tenth of a thousandth beside the ties of every third decimal.
  for (int k = 0; k < 100000; ++k) {
    double tie = (k + 0.5) / 1000;
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(std::nextafter(tie, 1e9));
    values.push_back(double(float(tie)));
  }
  int wrong = 0;
  for (double v : values) {
    for (int decimals : {0, 3}) {
      std::string fast = Fixed(v, decimals), slow = Reference(v, decimals);
      if (fast != slow && ++wrong <= 10)
        ADD_FAILURE() << fmt::format("{:a}", v) << " decimals " << decimals << ": " << fast << " instead of "
                      << slow;
    }
  }
  EXPECT_EQ(0, wrong);
}

TEST(PriceText, HexadecimalAsPrintfWritesIt) {
  std::mt19937 random(7);
  std::vector<uint32_t> values = {0, 1, 9, 0xA, 0xF, 0x10, 0xFF, 0x100, 0x921127, 0x1261222, 0xFFFFFF, 0x1000000,
                                  0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  for (int i = 0; i < 20000; ++i) values.push_back(random() >> (i % 32));
  for (uint32_t v : values) {
    std::string padded = ">", twoDigits = ">";
    AppendHex(padded, v, 6);
    AppendHex(twoDigits, v, 0, 2);
    ASSERT_EQ(">" + fmt::sprintf("%6lx", static_cast<unsigned long>(v)), padded) << v;
    ASSERT_EQ(">" + fmt::sprintf("%.2x", v), twoDigits) << v;
  }
}

// The converted file's lines as they were first written, through the
// general formatter, for formats 0 to 5 and the others that fall back to 5.
std::string LineThroughFormatter(int format, const std::string& symbol, const convert::CapturedQuote& q) {
  double high = q.high, low = q.low, close = q.close, open = q.open, volume = q.volume;
  unsigned long code = static_cast<unsigned long>(uint32_t(q.date));
  std::string slash = fmt::sprintf("%.2x/%.2x/%.2x", (code >> 8) & 0xFF, code & 0xFF, (code >> 16) & 0xFF);
  switch (format) {
    case 0: return fmt::sprintf("\"%s\",\"%s\",%.3f,%.3f,%.3f,%.0f\n", symbol, slash, high, low, close, volume);
    case 1:
      return fmt::sprintf("\"%s\",\"%s\",%.3f,%.3f,%.3f,%.0f,%.3f,%.0f\n", symbol, slash, high, low, close, volume,
                          open, 0.0);
    case 2: return fmt::sprintf("%s,%6lx,%.3f,%.3f,%.3f,%.0f\n", symbol, code, high, low, close, volume);
    case 3:
      return fmt::sprintf("%s,%6lx,%.3f,%.3f,%.3f,%.3f,%.0f,%.0f\n", symbol, code, open, high, low, close, volume,
                          0.0);
    case 4: return fmt::sprintf("%s,%.3f\n", symbol, close);
    default:
      return fmt::sprintf("%s,%6lx,%.3f,%.3f,%.3f,%.3f,%.0f,%.0f\n", symbol, code, open, high, low, close, volume,
                          volume);
  }
}

TEST(PriceText, QuoteLinesOfEveryFormatAreUnchanged) {
  std::mt19937 random(1127);
  std::uniform_real_distribution<float> price(0, 2000), volume(0, 5e7f);
  const int32_t codes[] = {0x921127, 0x1261222, 0x1000101, 0x991231, 0x10101, 0, 0x1591231};
  const char* symbols[] = {"IBM", "A", "BRK.A", "ABCDEFGH", "X-Y_Z", ""};
  for (int i = 0; i < 5000; ++i) {
    convert::CapturedQuote q;
    std::snprintf(q.symbol, sizeof q.symbol, "%s", symbols[i % 6]);
    q.date = codes[i % 7];
    q.high = price(random);
    q.low = i % 11 == 0 ? 0.0f : price(random);
    q.close = i % 13 == 0 ? 62.0625f : price(random);
    q.open = i % 17 == 0 ? -1.0f : price(random);  // a quote without an open
    q.volume = i % 5 == 0 ? float(random() % 100000) : volume(random);
    const std::string symbol = convert::WrittenSymbol(q);
    for (int format : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99, 42, -1}) {
      ASSERT_EQ(LineThroughFormatter(format, symbol, q), convert::FormatQuoteLine(format, symbol, q))
          << "format " << format << " quote " << i;
    }
  }
}

}  // namespace
