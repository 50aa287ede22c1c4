// Prodigy pages: the trading day of the page header, page markers, and the
// stock, fund and index lines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/capture.h"
#include "convert/driver_support.h"
#include "convert/prodigy.h"
#include "convert/conversion.h"
#include "convert/services.h"
#include "core/messages.h"

namespace convert {
namespace {

// Builds Prodigy screen lines column by column and checks what the page parser makes of them. A
// page is read with state: a header line sets conv_.currentDateCode, a marker line sets
// conv_.pageKind, and both must be set before a stock, fund or index line is accepted and stored
// as a quote. The helpers Screen, Field and StockLine place text at fixed columns, while the
// fixture's Page sends header and marker in that order. Most tests run a table of cases and clear
// what the case before has left.
std::string Screen(const std::vector<std::pair<int, std::string>>& cells) {
  std::string line;
  for (const auto& [column, text] : cells) {
    // string::replace throws if the start lies beyond the end, so the line is first padded with
    // blanks up to the column.
    if (line.size() < size_t(column)) line.resize(size_t(column), ' ');
    // A cell that overlaps an earlier one overwrites it. Text running past the end lengthens the
    // line.
    line.replace(size_t(column), text.size(), text);
  }
  return line + "\n";
}

std::string Header(const std::string& date, const std::string& time) {
  return "PRODIGY(R) interactive personal service   " + date + "   " + time + "\n";
}

// A value right-aligned in the 11 columns of a stock table field.
std::string Field(const std::string& value) {
  // The size is tested first because 11 - value.size() is unsigned and would wrap to a huge count
  // for a longer value. "61 1/2" gets five blanks in front, and an empty value becomes a blank
  // field.
  return std::string(value.size() < 11 ? 11 - value.size() : 0, ' ') + value;
}

// Symbol at 0; fields of 11 columns for the last price at 10, open 29,
// high 40, low 51, volume 64.
std::string StockLine(const std::string& symbol, const std::string& last, const std::string& open,
                      const std::string& high, const std::string& low, const std::string& volume) {
  // The fields cover columns 10-20, 29-39, 40-50, 51-61 and 64-74, which makes 75 characters and
  // the newline. An empty argument leaves its columns blank and does not shift the others.
  return Screen({{0, symbol}, {10, Field(last)}, {29, Field(open)}, {40, Field(high)}, {51, Field(low)},
                 {64, Field(volume)}});
}

class ProdigyTest : public ::testing::Test, protected convtest::ParserWorld {
 protected:
  static void SetUpTestSuite() {
    // Loaded once for the whole suite, and before any SetUp, because LoadProdigyTexts needs the
    // messages to be there.
    ASSERT_TRUE(core::LoadMessageFile(QRV_SOURCE_DIR "/data/QRV.HLP"));
  }
  void SetUp() override {
    ResetConversion();
    LoadProdigyTexts(conv_);
  }
  bool Line(const std::string& s) { return ProdigyParse(conv_, s.c_str(), int(s.size())); }
  // A page: the header of Friday 27 November 1992 after the market's close
  // and the marker of the given message.
  void Page(int marker) {
    // A failed ASSERT in this helper returns from Page alone; the calling test runs on.
    ASSERT_TRUE(Line(Header("11/27/92", "4:15 PM")));
    ASSERT_TRUE(Line(ProdigyText(conv_, marker) + "\n"));
  }
};

TEST_F(ProdigyTest, TradingDayOfAPage) {
  struct Case {
    const char* what;
    int year, month, day, hour, minute;
    int32_t expected;
  };
  // Before 9:30 the page still shows the previous day's trading, and a Saturday or Sunday goes
  // back to Friday. Monday 1 January 2024 at 8:00 thus steps to Sunday and on to Friday 29
  // December 2023. The code holds the year less 1900 in front of month and day as hex digits, so
  // 2023 gives 0x1231229. The years 26, 126 and 2026 all mean 2026. An impossible date or time
  // gives 0, the value that also stands for no known day.
  const Case cases[] = {
      {"Friday after the close", 92, 11, 27, 16, 15, 0x921127},
      {"Friday before 9:30", 92, 11, 27, 9, 29, 0x921126},
      {"Friday at 9:30", 92, 11, 27, 9, 30, 0x921127},
      {"Sunday afternoon", 92, 11, 29, 14, 0, 0x921127},
      {"Saturday", 92, 11, 28, 12, 0, 0x921127},
      {"Monday morning", 92, 11, 30, 8, 0, 0x921127},
      {"Monday just after midnight", 92, 11, 30, 0, 30, 0x921127},
      {"the first of a month, early", 92, 12, 1, 7, 0, 0x921130},
      {"New Year's morning on a Monday", 2024, 1, 1, 8, 0, 0x1231229},
      {"a four-digit year", 2026, 12, 22, 16, 0, 0x1261222},
      {"a two-digit year after 1999", 26, 12, 22, 16, 0, 0x1261222},
      {"a year counted from 1900", 126, 12, 22, 16, 0, 0x1261222},
      {"29 February of a leap year", 2024, 2, 29, 16, 0, 0x1240229},
      {"29 February of another year", 2026, 2, 29, 16, 0, 0},
      {"month 13", 92, 13, 1, 16, 0, 0},
      {"day 31 of November", 92, 11, 31, 16, 0, 0},
      {"minute 60", 92, 11, 27, 16, 60, 0},
      {"a negative year", -5, 11, 27, 16, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TradingDateCode(c.year, c.month, c.day, c.hour, c.minute), c.expected);
  }
}

TEST_F(ProdigyTest, HeaderSetsTheCurrentDateCode) {
  struct Case {
    const char* what;
    std::string line;
    bool accepted;
    int32_t date;
  };
  // The hour is turned into a 24-hour one before the 9:30 rule applies: 12:00 PM stays 12 and
  // keeps Friday the 27th, while 12:15 AM on Monday the 30th is 0:15 and goes back to that Friday.
  // A header with an impossible date is refused as a whole.
  const Case cases[] = {
      {"afternoon", Header("11/27/92", "4:15 PM"), true, 0x921127},
      {"morning", Header("11/27/92", "9:29 AM"), true, 0x921126},
      {"Sunday", Header("11/29/92", "2:00 PM"), true, 0x921127},
      {"noon", Header("11/27/92", "12:00 PM"), true, 0x921127},
      {"midnight on Monday", Header("11/30/92", "12:15 AM"), true, 0x921127},
      {"a four-digit year", Header("12/22/2026", "4:00 PM"), true, 0x1261222},
      {"form feed first", "\f" + Header("11/27/92", "4:15 PM"), true, 0x921127},
      {"no AM/PM word", Header("11/27/92", "4:15"), false, 0},
      {"another header word", "PRODIGY(R) information service 11/27/92 4:15 PM\n", false, 0},
      {"a P before PRODIGY", "Page of PRODIGY(R) interactive personal service 11/27/92 4:15 PM\n",
       false, 0},
      {"an impossible date", Header("02/30/92", "4:15 PM"), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that a date left by the case before cannot pass for one set by this line.
    conv_.currentDateCode = 0;
    EXPECT_EQ(Line(c.line), c.accepted);
    EXPECT_EQ(conv_.currentDateCode, c.date);
  }
}

TEST_F(ProdigyTest, HeaderScanFormatsAreReadHereNotByTheLibrary) {
  struct Case {
    const char* format;
    std::string text;
    bool ok;
  };
  // The format is data too, so it must ask for exactly what the caller has room for: five whole
  // numbers and then one word. %n, %f, a word ahead of the numbers or a sixth number are refused,
  // while %*d may read the 99 and drop it. Widths count as well: %2d%2d%2d splits 112792 into 11,
  // 27 and 92.
  const Case cases[] = {
      {"%d/%d/%d %d:%d %2s", " 11/27/92  4:15 PM", true},
      {"%d-%d-%d at %d.%d %s", " 11-27-92 at 4.15 PM", true},
      {"%2d%2d%2d %d:%d %2s", " 112792 4:15 PM", true},
      {"%d/%d/%d %d:%d %2s", " 11/27/92  4:15", false},
      {"%d/%d/%d %d:%d %n", " 11/27/92  4:15 PM", false},
      {"%d/%d/%d %d:%d %f", " 11/27/92  4:15 1.5", false},
      {"%s %d/%d/%d %d:%d", " PM 11/27/92 4:15", false},
      {"%d/%d/%d %d:%d %2s %d", " 11/27/92 4:15 PM 7", false},
      {"%d/%d/%d %*d %d:%d %2s", " 11/27/92 99 4:15 PM", true},
      {"", " 11/27/92 4:15 PM", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    int v[5] = {};
    std::string word;
    EXPECT_EQ(ScanProdigyHeader(c.format, c.text, v, word), c.ok);
    // Nothing is expected of the numbers or the word after a failed scan, as it may have stopped
    // halfway.
    if (!c.ok) continue;
    EXPECT_EQ(v[0], 11);
    EXPECT_EQ(v[1], 27);
    EXPECT_EQ(v[2], 92);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(v[4], 15);
    EXPECT_EQ(word, "PM");
  }
}

TEST_F(ProdigyTest, MarkersSetThePageKind) {
  // Pairs of message number and the page kind its text selects. Several messages may lead to one
  // kind. In the tests below, kind 3 takes stock lines, 5 fund lines, 6 index lines with one value
  // and 7 those with five.
  const std::pair<int, int> markers[] = {{38916, 3}, {38917, 3}, {38914, 4}, {38915, 4},
                                         {38918, 5}, {38976, 6}, {38977, 7}};
  for (const auto& [message, kind] : markers) {
    SCOPED_TRACE(message);
    // An empty text never matches, so a missing message should stop the test here and not show up
    // as a parser failure.
    ASSERT_FALSE(ProdigyText(conv_, message).empty());
    conv_.pageKind = 0;
    // Further text after the marker does not prevent the match.
    EXPECT_TRUE(Line(ProdigyText(conv_, message) + "   page 1 of 2\n"));
    EXPECT_EQ(conv_.pageKind, kind);
  }
}

TEST_F(ProdigyTest, AnEmptyMarkerMatchesNothing) {
  // An empty text is the beginning of every line, so a plain prefix test would take any line for a
  // marker. The number of entries is kept, so that a lookup by message still finds its place.
  conv_.prodigyTexts.assign(conv_.prodigyTexts.size(), std::string());
  EXPECT_FALSE(Line("\n"));
  EXPECT_FALSE(Line("Quote Track: Portfolio\n"));
  EXPECT_EQ(conv_.pageKind, 0);
  EXPECT_FALSE(Line(Header("11/27/92", "4:15 PM"))) << "no header word, no header";
}

TEST_F(ProdigyTest, StockLines) {
  struct Case {
    const char* what;
    std::string line;
    bool accepted;
    const char* symbol;
    float close, open, high, low, volume;
  };
  // Volume is stored in hundreds: 1234500 becomes 12345. With columns 10-20 blank, the value at 29
  // serves as close, open and high, and the low is taken from 18. Other blank prices fall back to
  // the close. The "1/2" in the volume field ends at column 74, past column 70, and counts as no
  // volume. "B." is cut from the symbol. Prices that contradict each other refuse the line, such
  // as a high of 60.5 under a close of 61.
  const Case cases[] = {
      {"every field", StockLine("IBM", "61 1/2", "60 3/4", "62", "60 1/4", "1234500"), true, "IBM",
       61.5f, 60.75f, 62, 60.25f, 12345},
      {"a blank close: high at 29, low at 18",
       Screen({{0, "IBM"}, {18, Field("60 1/4")}, {29, Field("61 1/2")}, {64, Field("1234500")}}), true,
       "IBM", 61.5f, 61.5f, 61.5f, 60.25f, 12345},
      {"no volume and no range: every price is the close", StockLine("IBM", "61 1/2", "", "", "", ""),
       true, "IBM", 61.5f, 61.5f, 61.5f, 61.5f, 0},
      {"a blank open is the close", StockLine("IBM", "61 1/2", "", "62", "60 1/4", "1234500"), true,
       "IBM", 61.5f, 61.5f, 62, 60.25f, 12345},
      {"a fraction past column 70 means no volume",
       StockLine("IBM", "61 1/2", "60 3/4", "62", "60 1/4", "1/2"), true, "IBM", 61.5f, 60.75f, 62,
       60.25f, 0},
      {"B. before the symbol", StockLine("B.XYZ", "10", "10", "11", "9", "100000"), true, "XYZ", 10,
       10, 11, 9, 1000},
      {"& index symbol", StockLine("&DJI", "3282", "3270", "3300", "3250", ""), true, "&DJI", 3282,
       3270, 3300, 3250, 0},
      {"a digit and a letter", StockLine("3M", "61", "60", "62", "59", ""), true, "3M", 61, 60, 62, 59,
       0},
      {"a symbol in lower case", StockLine("Ibm", "61 1/2", "60 3/4", "62", "60 1/4", "1234500"), false,
       "", 0, 0, 0, 0, 0},
      {"a word after the symbol", "IBM CORP     61 1/2\n", false, "", 0, 0, 0, 0, 0},
      {"a symbol of eight letters", StockLine("ABCDEFGH", "61", "60", "62", "59", ""), false, "", 0, 0,
       0, 0, 0},
      {"two digits first", StockLine("12ABC", "61", "60", "62", "59", ""), false, "", 0, 0, 0, 0, 0},
      {"a blank first column", StockLine(" IBM", "61", "60", "62", "59", ""), false, "", 0, 0, 0, 0, 0},
      {"a negative volume", StockLine("IBM", "61", "60", "62", "59", "-100"), false, "", 0, 0, 0, 0, 0},
      {"high below the close", StockLine("IBM", "61", "60", "60.5", "59", "100"), false, "", 0, 0, 0,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearQuotes();
    // Repeated for each case, so that every line meets the same day and page kind whatever the
    // line before it did.
    Page(38916);
    EXPECT_EQ(Line(c.line), c.accepted);
    // Fatal on purpose: the checks below read quote 0, which must exist.
    ASSERT_EQ(QuoteCount(), c.accepted ? 1 : 0);
    if (!c.accepted) continue;
    const CapturedQuote& q = *QuoteAt(0);
    EXPECT_STREQ(q.symbol, c.symbol);
    EXPECT_EQ(q.date, 0x921127);
    EXPECT_FLOAT_EQ(q.close, c.close);
    EXPECT_FLOAT_EQ(q.open, c.open);
    EXPECT_FLOAT_EQ(q.high, c.high);
    EXPECT_FLOAT_EQ(q.low, c.low);
    EXPECT_FLOAT_EQ(q.volume, c.volume);
  }
}

// A stock line whose symbol is longer than seven characters is refused, and
// said when the rest of it reads as a stock line; text lines are not.
TEST_F(ProdigyTest, StockSymbolsTooLongAreSaid) {
  // The expected message names the capture, so the name has to be set before any line is refused.
  conv_.captureName = "P.CAP";
  Page(38916);
  struct Case {
    const char* what;
    std::string line;
    bool said;
  };
  // The symbol is reported without its "B.", so the first two cases expect the same text. Without
  // a price the rest does not read as a stock line, and nothing is said.
  const Case cases[] = {
      {"eight letters", StockLine("ABCDEFGH", "61", "60", "62", "59", ""), true},
      {"after B.", StockLine("B.ABCDEFGH", "61", "60", "62", "59", "100"), true},
      {"a line of text", "Copyright 1992 Prodigy Services Company\n", false},
      {"words in capitals", "QUOTATIONS DELAYED AT LEAST 15 MINUTES\n", false},
      {"no price", StockLine("ABCDEFGH", "", "", "", "", ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases expect the message for the same ABCDEFGH, so what was noted for the first must not
    // carry over to the second.
    conv_.refusedSymbols.clear();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Line(c.line));
    std::string out = testing::internal::GetCapturedStdout();
    // The 7 is the longest symbol a stock line may have. For the silent cases the output must be
    // empty.
    EXPECT_EQ(c.said ? core::FormatMessage(40106, std::string("P.CAP"), std::string("ABCDEFGH"), 7) : "", out);
    EXPECT_EQ(QuoteCount(), 0);
  }
}

TEST_F(ProdigyTest, LinesOfMoreThanNinetyCharactersAreNeverProdigyLines) {
  Page(38916);
  std::string line = StockLine("IBM", "61", "60", "62", "59", "100");
  // The blanks go in before the newline, which counts towards the 90. StockLine gives 76
  // characters, so 14 are added and the columns stay where they are.
  line.insert(line.size() - 1, 90 - line.size(), ' ');
  ASSERT_EQ(line.size(), 90u);
  EXPECT_TRUE(Line(line));
  line.insert(0, " ");
  // A blank first column would be refused for its own reason, so a letter is put there to leave
  // the length of 91 as the cause.
  line[0] = 'I';
  EXPECT_FALSE(Line(line));
  EXPECT_FALSE(Line(std::string(90, ' ') + Header("11/27/92", "4:15 PM")));
}

TEST_F(ProdigyTest, QuoteLinesNeedAPageKindAndADay) {
  std::string stock = StockLine("IBM", "61", "60", "62", "59", "100");
  EXPECT_FALSE(Line(stock)) << "no page kind";
  conv_.pageKind = 3;
  EXPECT_FALSE(Line(stock)) << "no day known";
  // The day need not come from a Prodigy header; any non-zero date code will do, and the quote
  // takes it over unchanged.
  conv_.currentDateCode = 0x921120;  // a date another parser built
  EXPECT_TRUE(Line(stock));
  EXPECT_EQ(QuoteAt(0)->date, 0x921120);
}

TEST_F(ProdigyTest, FundLines) {
  struct Case {
    std::string line;
    bool accepted;
    const char* symbol;
    float price;
  };
  // The accepted symbols end in X or Z, while ABCDE is refused with the same price, and so is the
  // eight-letter ABCDEFGX. An asterisk before the price is skipped, and the change after it is not
  // stored.
  const Case cases[] = {
      {"ABCDX  12.34   +0.02\n", true, "ABCDX", 12.34f},
      {"ABCDZ *12.34\n", true, "ABCDZ", 12.34f},
      {"ABCDE  12.34\n", false, "", 0},
      {"ABCDX   n/a\n", false, "", 0},
      {"\n", false, "", 0},
      {"ABCDEFGX 12.34\n", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClearQuotes();
    Page(38918);
    EXPECT_EQ(Line(c.line), c.accepted);
    ASSERT_EQ(QuoteCount(), c.accepted ? 1 : 0);
    if (!c.accepted) continue;
    const CapturedQuote& q = *QuoteAt(0);
    EXPECT_STREQ(q.symbol, c.symbol);
    EXPECT_EQ(q.date, 0x921127);
    EXPECT_FLOAT_EQ(q.high, c.price);
    EXPECT_FLOAT_EQ(q.low, c.price);
    EXPECT_FLOAT_EQ(q.close, c.price);
    // Fund quotes store 0 as the open, unlike index lines with one value, which repeat the close
    // there.
    EXPECT_FLOAT_EQ(q.open, 0);
    EXPECT_FLOAT_EQ(q.volume, 0);
  }
}

using Priced = std::vector<std::pair<std::string, float>>;

// Keeps the stored order, so a comparison also checks that an index's parts come before its total.
Priced Collected(const convtest::QuoteList& quotes) {
  Priced out;
  for (int i = 0; i < quotes.Count(); ++i) out.emplace_back(quotes.At(i)->symbol, quotes.At(i)->close);
  return out;
}

TEST_F(ProdigyTest, IndexLinesWithOneValue) {
  struct Case {
    std::string line;
    bool accepted;
    Priced quotes;
    int32_t date;
  };
  // &NYVL and &NYIT carry three more figures, stored under the suffixes A, D and U ahead of the
  // total. &NYVL is divided by 1000, so 180000 becomes 180, while &NYIT stays as shown. For &NYXX
  // only the first figure is used. With some of its figures missing, &NYVL is refused whole. A
  // date after the value replaces the page's day: 11/20/92 gives 0x921120 although the header says
  // the 27th.
  const Case cases[] = {
      {"&NYVL  180000 90000 70000 20000\n", true,
       {{"&NYVLA", 90}, {"&NYVLD", 70}, {"&NYVLU", 20}, {"&NYVL", 180}}, 0x921127},
      {"&NYIT  2000 1000 700 300\n", true,
       {{"&NYITA", 1000}, {"&NYITD", 700}, {"&NYITU", 300}, {"&NYIT", 2000}}, 0x921127},
      {"&NYXX  2000 1000 700 300\n", true, {{"&NYXX", 2000}}, 0x921127},
      {"&TB3M  3.15\n", true, {{"&TB3M", 3.15f}}, 0x921127},
      {"&PRIME 6.00 11/20/92\n", true, {{"&PRIME", 6}}, 0x921120},
      {"&PRIME 6.00 12/21/26\n", true, {{"&PRIME", 6}}, 0x1261221},
      {"&PRIME 6.00 12/21/2026\n", true, {{"&PRIME", 6}}, 0x1261221},
      {"&PRIME 6.00 11/20/1992\n", true, {{"&PRIME", 6}}, 0x921120},
      {"&NYVL  180000 90000\n", false, {}, 0},
      {"NYVL   180000\n", false, {}, 0},
      {"&NYVL  n/a\n", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClearQuotes();
    Page(38976);
    EXPECT_EQ(Line(c.line), c.accepted);
    EXPECT_EQ(Collected(quotes_), c.quotes);
    // Refused lines have no quotes, so their date of 0 is never compared.
    for (int i = 0; i < QuoteCount(); ++i) {
      const CapturedQuote& q = *QuoteAt(i);
      EXPECT_EQ(q.date, c.date);
      EXPECT_EQ(q.high, q.close);
      EXPECT_EQ(q.low, q.close);
      EXPECT_EQ(q.open, q.close);
      EXPECT_EQ(q.volume, 0);
    }
  }
}

TEST_F(ProdigyTest, IndexLinesWithFiveValues) {
  Page(38977);
  // The values are last, change, open, high and low. The change of +12.5 is read past and not
  // stored.
  EXPECT_TRUE(Line("&DJI   3282.20 +12.5 3270.00 3300.50 3250.25\n"));
  EXPECT_FALSE(Line("&DJI   3282.20 +12.5 3270.00 3300.50\n"));
  EXPECT_FALSE(Line("DJI    3282.20 +12.5 3270.00 3300.50 3250.25\n"));
  // The two refused lines, one with a value short and one without the "&", must not have stored
  // anything either.
  ASSERT_EQ(QuoteCount(), 1);
  const CapturedQuote& q = *QuoteAt(0);
  EXPECT_STREQ(q.symbol, "&DJI");
  EXPECT_EQ(q.date, 0x921127);
  EXPECT_FLOAT_EQ(q.close, 3282.2f);
  EXPECT_FLOAT_EQ(q.open, 3270);
  EXPECT_FLOAT_EQ(q.high, 3300.5f);
  EXPECT_FLOAT_EQ(q.low, 3250.25f);
  EXPECT_FLOAT_EQ(q.volume, 0);
}

// Every capture line is offered to the Prodigy pages first: no line of the
// other services' screens may be taken for a header or a marker.
TEST_F(ProdigyTest, OtherServicesLinesAreNotProdigyLines) {
  const char* lines[] = {
      "Basic Quote BASICQUOTE\n",
      "Quick Quote QQUOTE\n",
      "Issue: IBM,DEC\n",
      "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update\n",
      "INTL BUSINESS MACHINES     12345      61.500   60.250   61.000  +0.750 12/21\n",
      " Ticker   Volume      High       Low      Last     Change    Update\n",
      " IBM     12345       61.500    60.250    61.000    +0.500     12/21\n",
      "Tick  Description               TP C         H\n",
      "IBM   INTL BUSINESS MACHINES           11/27 61.5 60.25 61 12345\n",
      "Welcome to GEnie Quotes\n",
      "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n",
      "921127, 12345, 61.5, 60.25, 61\n",
      "STOCK IBM\n",
      "INDUSTRIALS\n",
      " DATE        HIGH        LOW       CLOSE      VOLUME\n",
      "11/27/92    61 1/2      60 1/4     61         12345\n",
      "                            TRADELINE (R)\n",
      "Issue:  IBM\n",
      "11/27/92 12345              61.5            60.25        61\n",
      "NYSE\n",
      "Up Vol 98.5 New Highs 45\n",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // Set back for each line, so that a marker wrongly found is reported for the line that caused
    // it.
    conv_.pageKind = 0;
    // Asks the recogniser directly and not through Line, so a refusal here means that no header or
    // marker was seen, and not that a quote line lacked its page kind or day.
    EXPECT_FALSE(ProdigyRecognise(conv_, line, int(std::strlen(line))));
    EXPECT_EQ(conv_.pageKind, 0);
  }
}

}  // namespace
}  // namespace convert
