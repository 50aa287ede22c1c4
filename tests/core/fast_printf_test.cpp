// The fast path of message formatting gives the bytes printf gives (and
// the general formatter), or declines.
#include <gtest/gtest.h>

#include <fmt/printf.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/fast_printf.h"
#include "core/messages.h"

namespace {

using core::FastPrintf;
using core::PrintfArg;
using core::PrintfPlan;
using core::ToPrintfArg;

// FastPrintf, and the same format read once into a plan (appending after
// what is there), against printf and the general formatter.
template <typename T>
void ExpectAsPrintf(const char* format, T value) {
  char want[1024];
  std::snprintf(want, sizeof want, format, value);
  PrintfArg a = ToPrintfArg(value);
  std::string got;
  ASSERT_TRUE(FastPrintf(format, &a, 1, got)) << format;
  EXPECT_EQ(std::string(want), got) << format << " of " << value;
  EXPECT_EQ(fmt::sprintf(format, value), got) << format << " of " << value;
  static PrintfPlan plan;
  if (plan.format() != format) plan = PrintfPlan(format);
  std::string planned = "|";
  ASSERT_TRUE(plan.AppendTo(planned, &a, 1)) << format;
  EXPECT_EQ("|" + std::string(want), planned) << format << " of " << value;
}

TEST(FastPrintf, FloatsAsPrintfFormatsThem) {
  const char* formats[] = {"%f",   "%.0f",  "%.1f",   "%.2f",  "%.3f",   "%9.3f", "%+8.3f", "%10.0f",
                           "%+6.0f", "%+6.1f", "%-10.2f", "%010.2f", "%+07.1f", "% .1f", "%7.2f",  "%+5.0f%%",
                           "%.10f", "%20.15f"};
  // Includes exact ties such as 0.5, 1.5 and 2.5, which "%.0f" rounds to the even neighbour: 0, 2
  // and 2. Others only look like ties: 2.675 is stored slightly below its decimal value, so "%.2f"
  // gives 2.67.
  std::vector<double> values = {0,       -0.0,      0.5,      1.5,       2.5,      0.125,     0.375,   2.675,
                                1.005,   -1.25,     -2.0,     61.5,      1234567,  1234500.0, 80.0,    99.95,
                                1e15,    1e-7,      -1e-7,    123456789012345678.0, 9.999999, 0.05, 0.15, 0.25,
                                FLT_MAX, -FLT_MAX,  1e38,     4.9e-324,  DBL_MAX};
  // A fixed seed, so a failing value turns up again on the next run.
  std::mt19937_64 rng(20261224);
  std::uniform_real_distribution<double> price(-100000, 100000);
  for (int i = 0; i < 2000; ++i) values.push_back(price(rng));
  for (int i = 0; i < 500; ++i) values.push_back(double(float(price(rng) / 8)));  // as the data files hold them
  for (int i = 0; i < 500; ++i) values.push_back(std::round(price(rng) * 8) / 8 + 0.0005);
  // Ties and near-ties of every precision the messages use, in both
  // directions, and halves beyond the fast path's range.
  for (int k = -4000; k <= 4000; ++k) {
    // Eighths are held exactly in binary, so k = 1 gives 0.125, a true tie at two decimals.
    values.push_back(k / 8.0);
    // Steps of 0.0005 fall on or next to the halfway points at three decimals; the two lines after
    // this add the nearest doubles on either side, where the rounding must tip the right way.
    values.push_back(k / 2000.0);
    values.push_back(std::nextafter(k / 2000.0, 1e9));
    values.push_back(std::nextafter(k / 2000.0, -1e9));
    values.push_back(k * 0.005 + 0.0049999999);
  }
  // The first two lie half a unit either side of 2^40 and the third half a unit below 2^52, where
  // a double can still hold a half, so "%.0f" meets exact ties.
  for (double big : {1099511627775.5, 1099511627776.5, 4503599627370495.5, 123456789.125})
    values.push_back(big);
  for (const char* f : formats)
    for (double v : values) ExpectAsPrintf(f, v);
}

TEST(FastPrintf, WholeNumbersTextsAndCharacters) {
  const char* intFormats[] = {"%d", "%6d", "%-6d|", "%06d", "%+d", "% d", "%+06d", "%04d/", "%i"};
  const long long ints[] = {0, 1, -1, 42, -42, 1234, 99999, 1000000, INT_MAX, INT_MIN};
  for (const char* f : intFormats)
    for (long long v : ints) ExpectAsPrintf(f, int(v));
  ExpectAsPrintf("%ld", 1234567L);
  ExpectAsPrintf("%12ld", -1234567L);
  // The smallest value has no positive counterpart in its type, so a formatter that simply negates
  // it would overflow.
  ExpectAsPrintf("%lld", LLONG_MIN);
  ExpectAsPrintf("%hd", short(-300));
  // Width and precision together fix the field: "%-13.13s|" cuts the long name to "INTL BUSINESS"
  // and pads "IBM" with ten spaces.
  for (const char* f : {"%s", "%-15.15s", "%15s", "%.3s", "%-13.13s|", "%-8.8s", "%3s"})
    for (const char* s : {"", "IBM", "INTL BUSINESS MACHINES", "A B"}) ExpectAsPrintf(f, s);
  ExpectAsPrintf("%c", 'x');
  ExpectAsPrintf("%3c|", 'x');
  ExpectAsPrintf("%-3c|", 'x');
}

TEST(FastPrintf, SeveralValuesInOneMessage) {
  const std::string f = "%-13.13s %-8.8s%9.3f%+8.3f%10.0f%+6.0f%%%+6.1f%%%6d ";
  const std::string name = "INTL BUSINESS MACHINES";
  PrintfArg a[] = {ToPrintfArg(name), ToPrintfArg("IBM"), ToPrintfArg(61.0),
                   ToPrintfArg(0.75),  ToPrintfArg(1234567.0), ToPrintfArg(12.4), ToPrintfArg(1.2),
                   ToPrintfArg(1036)};
  std::string got;
  ASSERT_TRUE(FastPrintf(f, a, 8, got));
  EXPECT_EQ(fmt::sprintf(f, "INTL BUSINESS MACHINES", "IBM", 61.0, 0.75, 1234567.0, 12.4, 1.2, 1036), got);
  // Read once, the format gives the same line each time it is applied.
  const PrintfPlan plan(f);
  std::string lines;
  ASSERT_TRUE(plan.AppendTo(lines, a, 8));
  ASSERT_TRUE(plan.AppendTo(lines, a, 8));
  EXPECT_EQ(got + got, lines);
  // Text around the values, and "%%" beside text.
  const PrintfPlan percent("%%up %d%% of %s%%");
  PrintfArg b[] = {ToPrintfArg(12), ToPrintfArg("all")};
  std::string text = ">";
  ASSERT_TRUE(percent.AppendTo(text, b, 2));
  EXPECT_EQ(">%up 12% of all%", text);
  // Long pieces of text, and a line longer than the formatter gathers
  // at once.
  const std::string longText(70, 'x');
  const std::string wide = "%255.3f" + longText + "%-255d|%255s%%%255c%+250.1f" + longText;
  const std::string longName(300, 'N');
  PrintfArg c[] = {ToPrintfArg(-0.0625), ToPrintfArg(-42), ToPrintfArg(longName), ToPrintfArg('c'), ToPrintfArg(2.25)};
  std::string fast, planned = "<";
  ASSERT_TRUE(FastPrintf(wide, c, 5, fast));
  ASSERT_TRUE(PrintfPlan(wide).AppendTo(planned, c, 5));
  const std::string want = fmt::sprintf(wide, -0.0625, -42, longName, 'c', 2.25);
  EXPECT_EQ(want, fast);
  EXPECT_EQ("<" + want, planned);
}

TEST(FastPrintf, DeclinesWhatItDoesNotKnow) {
  struct Case {
    const char* format;
    std::vector<PrintfArg> args;
  } cases[] = {
      {"%x", {ToPrintfArg(1)}},           {"%*d", {ToPrintfArg(1), ToPrintfArg(2)}},
      {"%5.3d", {ToPrintfArg(1)}},        {"%s", {ToPrintfArg(1)}},
      {"%d", {ToPrintfArg(1.5)}},         {"%f", {ToPrintfArg(1)}},
      {"%d %d", {ToPrintfArg(1)}},        {"%d", {ToPrintfArg(1), ToPrintfArg(2)}},
      {"%lf", {ToPrintfArg(1.0)}},        {"%e", {ToPrintfArg(1.0)}},
      {"%999d", {ToPrintfArg(1)}},        {"%.300f", {ToPrintfArg(1.0)}},
      {"%f", {ToPrintfArg(INFINITY)}},    {"%f", {ToPrintfArg(NAN)}},
      {"%#x", {ToPrintfArg(1)}},          {"%c", {ToPrintfArg(65)}},
      {"100%", {}},                       {"%n", {ToPrintfArg(1)}},
  };
  for (const Case& c : cases) {
    std::string out = "untouched";
    EXPECT_FALSE(FastPrintf(c.format, c.args.data(), c.args.size(), out)) << c.format;
    EXPECT_EQ("untouched", out);
    EXPECT_FALSE(PrintfPlan(c.format).AppendTo(out, c.args.data(), c.args.size())) << c.format;
    EXPECT_EQ("untouched", out);
  }
  // A plan that declines a value part-way leaves what was there.
  const PrintfPlan twoValues("%6.2f and %d");
  PrintfArg wrongSecond[] = {ToPrintfArg(1.5), ToPrintfArg("x")};
  std::string out = "untouched";
  EXPECT_FALSE(twoValues.AppendTo(out, wrongSecond, 2));
  EXPECT_EQ("untouched", out);
  EXPECT_FALSE(PrintfPlan().AppendTo(out, nullptr, 0));
  // What a plan declines goes the general way, appended after the text.
  std::string general = "hex ";
  core::AppendFormatted(general, PrintfPlan("%x/%5.3d"), 255, 7);
  EXPECT_EQ("hex ff/  007", general);
  core::AppendFormatted(general, PrintfPlan(" %.1f%%"), 99.95);
  EXPECT_EQ("hex ff/  007 100.0%", general);
  // And the message formatter still gives such a format through the
  // general path (or unformatted), as before.
  EXPECT_EQ("ff", core::SafeSprintf("%x", 255));
  EXPECT_EQ("%s", core::SafeSprintf("%s", 12));
}

}  // namespace
