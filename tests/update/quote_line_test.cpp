// Reading converted quote lines back: every built-in line format through
// the message file's scan formats, format 99, and the scan reader itself.
#include <gtest/gtest.h>

#include <cstdio>

#include "convert/driver.h"
#include "convert/line_formats.h"
#include "update/quote_line.h"
#include "update/update_support.h"

namespace {

using namespace update;
using updatetest::UpdateTest;

// Feeds literal quote lines and numbers to the line readers and compares what comes back with
// values worked out by hand. The kLines table drives the first test through ReadBuiltInLine. The
// later tests check format 99, the scan reader ScanLine and the date helpers on their own. Dates
// are one number, years since 1900 followed by month and day, so 12/21/26 is 1261221 and 11/27/92
// is 921127. The readers also look at the shared gUpdate and gRun, which a test has to set before
// it calls them.
struct LineCase {
  const char* id;
  int format;
  const char* line;
  // The last row of the table expects -1, the answer for a format number the reader does not know.
  // Rows that expect 0 or -1 stop after this member, so their symbol is a null pointer and their
  // numbers are zero.
  int result;  // 1 read, 0 refused
  const char* symbol;
  float date, open, high, low, close, volume, openInterest;
  // True when the line itself names no symbol and the run gives none either; the symbol then comes
  // back empty, as in the rows of formats 7 and 8.
  bool fromFileName;
};

// Lines as the conversion writes them (formats 0 to 3 and 9) and as the
// line layouts of formats 6 to 8 give them.
const LineCase kLines[] = {
    {"f0 quoted", 0, "\"AAPL\",\"12/21/26\",30.250,29.500,30.000,250000", 1, "AAPL", 1261221, 0, 30.25f, 29.5f,
     30, 250000, 0, false},
    {"f0 plain", 0, "BRK/A,12/21/26,8950.000,8900.000,8925.000,10", 1, "BRK/A", 1261221, 0, 8950, 8900, 8925, 10,
     0, false},
    {"f0 of 1992", 0, "\"IBM\",\"11/27/92\",62,60,61,100", 1, "IBM", 921127, 0, 62, 60, 61, 100, 0, false},
    {"f0 a format 1 line is too long", 0, "\"AAPL\",\"12/21/26\",30.250,29.500,30.000,250000,30.000,0", 0},
    {"f1", 1, "\"AAPL\",\"12/21/26\",30.250,29.500,30.000,250000,30.000,7", 1, "AAPL", 1261221, 30, 30.25f, 29.5f,
     30, 250000, 7, false},
    {"f1 short", 1, "\"AAPL\",\"12/21/26\",30.250,29.500,30.000,250000", 0},
    {"f2", 2, "AAPL,1261221,30.250,29.500,30.000,250000", 1, "AAPL", 1261221, 0, 30.25f, 29.5f, 30, 250000, 0,
     false},
    {"f2 six digits of 2005", 2, "AAPL,050315,30,29,29.5,1", 1, "AAPL", 1050315, 0, 30, 29, 29.5f, 1, 0, false},
    {"f3", 3, "AAPL,1261221,30.000,30.250,29.500,30.000,250000,12", 1, "AAPL", 1261221, 30, 30.25f, 29.5f, 30,
     250000, 12, false},
    {"f3 without open interest", 3, "AAPL,1261221,30.000,30.250,29.500,30.000,250000", 1, "AAPL", 1261221, 30,
     30.25f, 29.5f, 30, 250000, 0, false},
    {"f3 garbage", 3, "AAPL,yesterday,1,2,3", 0},
    {"f9", 9, "AAPL,1261221,30.000,30.250,29.500,30.000,250000,250000", 1, "AAPL", 1261221, 30, 30.25f, 29.5f, 30,
     250000, 250000, false},
    {"f6", 6, "IBM,62,60,61,100", 1, "IBM", 1261221, 0, 62, 60, 61, 100, 0, false},
    {"f7", 7, "12/21/26,1,2,0.5,1.5,100,3", 1, "", 1261221, 1, 2, 0.5f, 1.5f, 100, 3, true},
    {"f7 quoted", 7, "\"12/21/26\",1,2,0.5,1.5,100,3", 1, "", 1261221, 1, 2, 0.5f, 1.5f, 100, 3, true},
    {"f8", 8, "92,11,27,62,60,61,100", 1, "", 921127, 0, 62, 60, 61, 100, 0, true},
    {"f8 four-digit year", 8, "2026,12,21,62,60,61,100", 1, "", 1261221, 0, 62, 60, 61, 100, 0, true},
    // Date parts that no date value can hold give date 0, which the update
    // refuses as implausible, instead of an overflowed number.
    {"f0 year past any date", 0, "IBM,12/22/2147483647,62,60,61,100", 1, "IBM", 0, 0, 62, 60, 61, 100, 0, false},
    {"f8 month past any date", 8, "2026,2147483647,21,62,60,61,100", 1, "", 0, 0, 62, 60, 61, 100, 0, true},
    {"f99 column 1", 99, "11/27/92, 415.3, 1022", 1, "", 921127, 415.3f, 415.3f, 415.3f, 415.3f, 0, 0, true},
    {"f99 no value", 99, "11/27/92", 0},
    {"unknown format", 4, "AAPL,30.000", -1},
};

class QuoteLineTest : public UpdateTest {};

TEST_F(QuoteLineTest, EveryLineFormatReadsItsFields) {
  LineReading reading;
  reading.fileDate = 1261221;
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.id);
    io::QuoteRecord r;
    std::string symbol;
    bool fromFileName = false;
    int got = ReadBuiltInLine(c.format, c.line, r, symbol, fromFileName, reading);
    ASSERT_EQ(c.result, got);
    if (got != 1) continue;
    EXPECT_EQ(c.symbol, symbol);
    EXPECT_FLOAT_EQ(c.date, r.date);
    EXPECT_FLOAT_EQ(c.open, r.open);
    EXPECT_FLOAT_EQ(c.high, r.high);
    EXPECT_FLOAT_EQ(c.low, r.low);
    EXPECT_FLOAT_EQ(c.close, r.close);
    EXPECT_FLOAT_EQ(c.volume, r.volume);
    EXPECT_FLOAT_EQ(c.openInterest, r.openInterest);
    EXPECT_EQ(c.fromFileName, fromFileName);
  }
}

// The formats the conversion writes for the update to read (the -I option's
// 9 among them) come back value for value through the same row; 4 and 5
// are written but refused as unreadable.
TEST_F(QuoteLineTest, LinesTheConversionWritesReadBack) {
  convert::CapturedQuote q;
  std::snprintf(q.symbol, sizeof q.symbol, "%s", "BRK.A");
  q.open = 30.125f;
  q.high = 30.25f;
  q.low = 29.5f;
  q.close = 30;
  q.volume = 250000;
  struct Case {
    int format;
    int32_t code;
    int result;
    float date, open, openInterest;
  } cases[] = {
      {0, 0x1261221, 1, 1261221, 0, 0},       {0, 0x921127, 1, 921127, 0, 0},
      {1, 0x1261221, 1, 1261221, 30.125f, 0}, {2, 0x1261221, 1, 1261221, 0, 0},
      {2, 0x921127, 1, 921127, 0, 0},         {3, 0x1261221, 1, 1261221, 30.125f, 0},
      {9, 0x1261221, 1, 1261221, 30.125f, 250000},
      {4, 0x1261221, -1},                      {5, 0x1261221, -1},
  };
  for (const Case& c : cases) {
    q.date = c.code;
    std::string line = convert::FormatQuoteLine(c.format, convert::WrittenSymbol(q), q);
    SCOPED_TRACE(line);
    ASSERT_FALSE(line.empty());
    line.pop_back();  // the "\n"
    io::QuoteRecord r;
    std::string symbol;
    bool fromFileName = true;
    ASSERT_EQ(c.result, ReadBuiltInLine(c.format, line, r, symbol, fromFileName));
    if (c.result != 1) continue;
    EXPECT_EQ("BRK.A", symbol);
    EXPECT_FALSE(fromFileName);
    EXPECT_FLOAT_EQ(c.date, r.date);
    EXPECT_FLOAT_EQ(c.open, r.open);
    EXPECT_FLOAT_EQ(30.25f, r.high);
    EXPECT_FLOAT_EQ(29.5f, r.low);
    EXPECT_FLOAT_EQ(30, r.close);
    EXPECT_FLOAT_EQ(250000, r.volume);
    EXPECT_FLOAT_EQ(c.openInterest, r.openInterest);
  }
}

TEST_F(QuoteLineTest, Format99TakesTheColumnAndTheRunsSymbol) {
  io::QuoteRecord r;
  std::string symbol;
  bool fromFileName = false;
  LineReading reading;
  reading.format99Column = 2;
  ASSERT_EQ(1, ReadBuiltInLine(99, "11/27/92, 415.3, 1022", r, symbol, fromFileName, reading));
  EXPECT_FLOAT_EQ(1022, r.close);
  EXPECT_TRUE(fromFileName);
  const std::string runSymbol = "SPX";
  reading.format99Symbol = &runSymbol;
  reading.format99Column = 3;
  EXPECT_EQ(0, ReadBuiltInLine(99, "11/27/92, 415.3, 1022", r, symbol, fromFileName, reading)) << "no third number";
  reading.format99Column = 1;
  ASSERT_EQ(1, ReadBuiltInLine(99, "11/27/92 415.3 1022", r, symbol, fromFileName, reading));
  EXPECT_EQ("SPX", symbol);
  EXPECT_FALSE(fromFileName);
  EXPECT_FLOAT_EQ(415.3f, r.close);
  EXPECT_FLOAT_EQ(0, r.volume);
}

TEST_F(QuoteLineTest, ScanLineCountsAsTheFormattedScanDoes) {
  std::vector<ScanValue> v;
  struct Case {
    const char* format;
    const char* line;
    int count;
  } cases[] = {
      {"%14[^,],%f,%f", "IBM,1.5,2", 3},
      {"%14[^,],%f,%f", "IBM,1.5,x", 2},
      {"%14[^,],%f,%f", ",1.5,2", 0},            // a set needs one character at least
      {"%d/%d/%d", " 11/ 27/92", 3},            // numbers skip blanks before them
      {"\"%14[^\"]\",%d", "\"A B\",5", 2},      // a quoted symbol with a blank
      {"%*d,%d", "1,2", 1},                      // skipped values are not counted
      {"%2s%d", "ABC", 1},                       // the word takes two, the number fails on C
      {"%f%%", "12.5%", 1},
      {"%3[^,]", "ABCDEF", 1},
      // A format that ends the scan itself, whatever the line holds.
      {"%d,%", "5,6", 1},
      {"%d %5", "5 6", 1},
      {"%d,%q,%d", "5,6,7", 1},
      {"%d,%[abc", "5,a", 1},
      {"%d , %d", "5 ,  6", 2},   // white space in the format takes any run of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " on " + c.line);
    EXPECT_EQ(c.count, ScanLine(c.format, c.line, v));
  }
  ASSERT_EQ(1, ScanLine("%3[^,]", "ABCDEF", v));
  EXPECT_EQ("ABC", v[0].s) << "a text field never takes more than its width";
  ASSERT_EQ(2, ScanLine("\"%14[^\"]\",%d", "\"A B\",5", v));
  EXPECT_EQ("A B", v[0].s);
  EXPECT_EQ(5, v[1].i);
}

// Two-digit years below 60 belong to the 2000s: 59 gives 159, while 60 stays 60. Four-digit years
// lose 1900, and 126 is already in the stored form. WholeDate applies the same rule to the year
// part of a date: 50315 is 05-03-15 without its leading zero, year 5 becomes 105, and the result
// is 1050315.
TEST_F(QuoteLineTest, YearsOfTwoAndFourDigits) {
  EXPECT_EQ(92, YearSince1900(92));
  EXPECT_EQ(126, YearSince1900(26));
  EXPECT_EQ(100, YearSince1900(0));
  EXPECT_EQ(159, YearSince1900(59));
  EXPECT_EQ(60, YearSince1900(60));
  EXPECT_EQ(126, YearSince1900(2026));
  EXPECT_EQ(126, YearSince1900(126));
  EXPECT_EQ(1050315, WholeDate(50315));
  EXPECT_EQ(921127, WholeDate(921127));
  EXPECT_EQ(1261221, WholeDate(1261221));
}

}  // namespace
