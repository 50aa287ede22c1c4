// GEnie screens: the closing-quote table in its three layouts and the
// GEnie Quotes history.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/capture.h"
#include "convert/driver_support.h"
#include "convert/genie.h"
#include "convert/conversion.h"
#include "convert/services.h"
#include "core/messages.h"
#include "platform/dos.h"

namespace convert {
namespace {

// Later cells overwrite earlier ones where they overlap, so a text must end before the next cell's
// column. A ticker of more than six letters would lose its tail to the company name that QuoteLine
// puts at column 6.
std::string Screen(const std::vector<std::pair<int, std::string>>& cells) {
  std::string line;
  for (const auto& [column, text] : cells) {
    if (line.size() < size_t(column)) line.resize(size_t(column), ' ');
    // The replaced length is cut off at the end of the line, so a text reaching past the end makes
    // the line grow instead of failing.
    line.replace(size_t(column), text.size(), text);
  }
  return line + "\n";
}

// The layout letter lands at column 45, where the parser looks for it. It decides how the numbers
// of the lines after the header are read.
std::string Header(char layout) {
  return Screen({{0, "Tick  Description               TP C"}, {39, "Date"}, {45, std::string(1, layout)}});
}

// Ticker at column 0, type at 32, class at 35, the quote from 37.
std::string QuoteLine(const std::string& ticker, const std::string& type, const std::string& cls,
                      const std::string& quote) {
  return Screen({{0, ticker}, {6, "SOME COMPANY INC"}, {32, type}, {35, cls}, {37, quote}});
}

// Same text as kCusip further down, so the two have to change together.
std::string kCusipLine() { return "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n"; }

// The two parsers get their input differently: the table parser is given the header and pulls the
// following lines from conv_.capture itself, while the history parser is given one line per call
// and remembers its place in conv_.genieQuotes. This fixture sets up no screen, message file or
// temporary directory.
class GenieTest : public ::testing::Test, protected convtest::ParserWorld {
 protected:
  void SetUp() override {
    ResetConversion();
    // Table rows carry only month and day, so the expected years hold only while the clock is
    // pinned.
    SetToday(2026, 12, 22);
  }
  void TearDown() override {
    CloseCaptureFile(conv_.capture);
    // The real clock comes back here, so that the pinned day does not reach other tests in the
    // same program.
    dos::SetFakeClock(nullptr);
  }
  void SetToday(int year, int month, int day) {
    dos::DateTime now;
    now.year = year;
    now.month = month;
    now.day = day;
    dos::SetFakeClock(&now);
  }
  // A header line with the lines after it in the capture; the answer for
  // the header.
  bool Table(const std::string& header, const std::string& following) {
    // Only the lines after the header go into the capture, so what Rest() returns later shows
    // exactly how many of them the parser took.
    SetCaptureBytes(conv_.capture, following);
    return GenieTableParse(conv_, header.c_str(), int(header.size()));
  }
  bool Quotes(const std::string& line) {
    return GenieQuotesParse(conv_, line.c_str(), int(line.size()));
  }
  // Reading drains the capture, so a second call in the same case would return nothing.
  std::string Rest() {
    std::string rest, line;
    while (ReadCaptureLine(conv_.capture, line)) rest += line;
    return rest;
  }
};

TEST_F(GenieTest, TableLayoutsReadTheirValues) {
  struct Case {
    const char* what;
    char layout;
    std::string quote;
    float high, low, close, volume;
  };
  const Case cases[] = {
      {"H: high, low, close, volume", 'H', "11/27   61.5   60.25   61   12345", 61.5f, 60.25f, 61, 12345},
      {"B: low, high, volume; the high is the close", 'B', "11/27   60.25  61.5  12345", 61.5f, 60.25f,
       61.5f, 12345},
      {"N: the first price is every price", 'N', "11/27   10.12  10.85", 10.12f, 10.12f, 10.12f, 0},
      {"H with no close: the high is the close", 'H', "11/27   61.5   60.25   0   12345", 61.5f, 60.25f,
       61.5f, 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearQuotes();
    std::string line = QuoteLine("XYZ", " ", " ", c.quote);
    // The parser takes two lines after a header, so the same line is given twice. Both copies are
    // kept as quotes, and the first one is checked.
    EXPECT_TRUE(Table(Header(c.layout), line + line));
    ASSERT_EQ(QuoteCount(), 2);
    const CapturedQuote& q = *QuoteAt(0);
    EXPECT_STREQ(q.symbol, "XYZ");
    // Dates are stored with their decimal digits as hex digits, the year counted from 1900:
    // 0x1261127 is year 126, month 11, day 27, or 27 November 2026.
    EXPECT_EQ(q.date, 0x1261127);
    EXPECT_FLOAT_EQ(q.high, c.high);
    EXPECT_FLOAT_EQ(q.low, c.low);
    EXPECT_FLOAT_EQ(q.close, c.close);
    // None of these layouts has a column for the open, so the close stands in for it, even where
    // the close was itself taken from the high.
    EXPECT_FLOAT_EQ(q.open, c.close);
    EXPECT_FLOAT_EQ(q.volume, c.volume);
  }
}

// A blank type joins the class straight to the ticker, P puts a dot between them, and WS becomes a
// .WS suffix. With the types X and Q the class is dropped as well, so XYZ with X and A stays XYZ.
TEST_F(GenieTest, TypeAndClassExtendTheTicker) {
  struct Case {
    std::string type, cls;
    std::string ticker;
  };
  const Case cases[] = {
      {" ", "A", "XYZA"}, {" ", " ", "XYZ"}, {"P", "A", "XYZ.A"}, {"P", " ", "XYZ."},
      {"WS", " ", "XYZ.WS"}, {"X", "A", "XYZ"}, {"Q", "B", "XYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + "/" + c.cls);
    EXPECT_EQ(GenieTableTicker(QuoteLine("XYZ", c.type, c.cls, "11/27 1 1 1 1")), c.ticker);
  }
  // A line that ends before the type column reads blanks there.
  EXPECT_EQ(GenieTableTicker("XYZ\n"), "XYZ");
}

// The second line's own ticker, OTHER, is ignored, but its date and prices are its own. The line
// left in the capture shows that no third line is taken.
TEST_F(GenieTest, TheSecondLineUsesTheFirstLinesTicker) {
  std::string first = QuoteLine("XYZ", "P", "A", "11/26   61.5   60.25   61   100");
  std::string second = QuoteLine("OTHER", " ", " ", "11/27   62.5   61.25   62   200");
  EXPECT_TRUE(Table(Header('H'), first + second + "next line\n"));
  ASSERT_EQ(QuoteCount(), 2);
  EXPECT_STREQ(QuoteAt(1)->symbol, "XYZ.A");
  EXPECT_EQ(QuoteAt(1)->date, 0x1261127);
  EXPECT_EQ(Rest(), "next line\n");
}

// The answer follows the second line alone. A first line that does not read still leaves the
// header accepted with one quote, and a quote from a good first line stays even when the header is
// then refused. An impossible month or day stops before the second line is taken, which is why
// that line is still in the capture.
TEST_F(GenieTest, TheHeaderIsAcceptedOnlyWhenItsSecondLineReads) {
  struct Case {
    const char* what;
    std::string following;
    bool accepted;
    int quotes;
    std::string rest;  // what the capture still holds afterwards
  };
  std::string good = QuoteLine("XYZ", " ", " ", "11/27   61.5   60.25   61   12345");
  // One price where layout H needs at least high and low.
  std::string unread = QuoteLine("XYZ", " ", " ", "11/27   61.5");
  const Case cases[] = {
      {"both lines read", good + good, true, 2, ""},
      {"the second line does not read", good + unread, false, 1, ""},
      {"the first line does not read", unread + good, true, 1, ""},
      {"the capture ends after the first", good, false, 1, ""},
      // An impossible date ends the header's handling at once.
      {"a month 13", QuoteLine("XYZ", " ", " ", "13/02   61.5   60.25   61   1") + good, false, 0, good},
      {"a day 32", QuoteLine("XYZ", " ", " ", "12/32   61.5   60.25   61   1") + good, false, 0, good},
      {"a line that fails the check", QuoteLine("XYZ", " ", " ", "11/27   60   61   62   1") + good,
       true, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearQuotes();
    EXPECT_EQ(Table(Header('H'), c.following), c.accepted);
    EXPECT_EQ(QuoteCount(), c.quotes);
    EXPECT_EQ(Rest(), c.rest);
  }
}

// The letter is checked before any line is taken, so both rows remain for whoever reads the
// capture next.
TEST_F(GenieTest, AnUnknownLayoutIsToldAndTakesNoLine) {
  std::string good = QuoteLine("XYZ", " ", " ", "11/27   61.5   60.25   61   12345");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Table(Header('Q'), good + good));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kGenieFormatChanged) + "\n");
  EXPECT_EQ(QuoteCount(), 0);
  EXPECT_EQ(Rest(), good + good);
}

// The first header is too short to count as one. Output is captured only from the second on, so
// the message compared belongs to that one alone.
TEST_F(GenieTest, HeadersAreRecognisedByTheirStart) {
  EXPECT_FALSE(Table("Tick  Description\n", ""));
  testing::internal::CaptureStdout();
  // Long enough, but column 45 is no layout letter: a header all the same.
  EXPECT_FALSE(Table("Tick  Description               TP C\n", ""));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kGenieFormatChanged) + "\n");
}

TEST_F(GenieTest, AFormFeedBeforeAHeaderTakesNoColumn) {
  std::string line = QuoteLine("XYZ", "P", "A", "11/27   61.5   60.25   61   12345");
  // Counted as a column, the form feed would move the layout letter from 45 to 46 and the type
  // from 32 to 33, and XYZ.A would not come out.
  EXPECT_TRUE(Table("\f" + Header('H'), "\f" + line + line));
  ASSERT_EQ(QuoteCount(), 2);
  EXPECT_STREQ(QuoteAt(0)->symbol, "XYZ.A");
  EXPECT_TRUE(Quotes("\fWelcome to GEnie Quotes\n"));
  // Phase 1 means the welcome line was seen. Phase 3 means the CUSIP header was seen and the next
  // line is due to name the ticker.
  EXPECT_EQ(conv_.genieQuotes.phase, 1);
  EXPECT_TRUE(Quotes("\fCUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n"));
  EXPECT_EQ(conv_.genieQuotes.phase, 3);
}

// A month after the current one belongs to last year: on 2 January 2027, 12/31 gives year 126 and
// 01/02 gives year 127.
TEST_F(GenieTest, TableYearIsTodaysLessOneForALaterMonth) {
  struct Case {
    int year, month, day;
    std::string date;
    int32_t expected;
  };
  const Case cases[] = {
      {2026, 12, 22, "11/27", 0x1261127},
      {2026, 12, 22, "12/22", 0x1261222},
      // Read on 2 January, a December row is last December's, not a day
      // of the coming December.
      {2027, 1, 2, "12/31", 0x1261231},
      {2027, 1, 2, "01/02", 0x1270102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    ClearQuotes();
    // The clock has to be set before Table, because the year is worked out while the rows are
    // parsed.
    SetToday(c.year, c.month, c.day);
    std::string line = QuoteLine("XYZ", " ", " ", c.date + "   61.5   60.25   61   12345");
    Table(Header('H'), line + line);
    ASSERT_GE(QuoteCount(), 1);
    EXPECT_EQ(QuoteAt(0)->date, c.expected);
  }
}

// A ticker longer than a symbol adds nothing and is said once per capture,
// with the capture's name; so is a day the calendar lacks.
TEST_F(GenieTest, TickersThatCannotBeSymbolsAndImpossibleDaysAreSaid) {
  // The expected texts are built from message numbers, so the message file must be loaded first;
  // the fixture does not do it.
  ASSERT_TRUE(core::LoadMessageFile(QRV_SOURCE_DIR "/data/QRV.HLP"));
  conv_.captureName = "G.CAP";
  // Built by hand because QuoteLine would write the company name over the last letters of this
  // nine-letter ticker, one letter more than the eight a symbol holds.
  std::string line = Screen({{0, "WIDGETCOA"}, {12, "WIDGETS INC"}, {37, "11/27   61.5   60.25   61   12345"}});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Table(Header('H'), line + line));
  // Four rows with the same bad ticker give one message. The header is accepted both times
  // although no quote is added.
  EXPECT_TRUE(Table(Header('H'), line + line));
  EXPECT_EQ(core::FormatMessage(40106, std::string("G.CAP"), std::string("WIDGETCOA"), 8),
            testing::internal::GetCapturedStdout());
  EXPECT_EQ(QuoteCount(), 0);

  testing::internal::CaptureStdout();
  // The history parser is tested the same way. WIDGETCOB is a new ticker, so it gets a message of
  // its own, and its day lines are accepted but add nothing. The second CUSIP header then starts a
  // fresh ticker, IBM, for which 30 February is reported and 29 February is kept.
  EXPECT_TRUE(Quotes(kCusipLine()));
  EXPECT_TRUE(Quotes("459200101  widgetcob INTL WIDGETS\n"));
  EXPECT_TRUE(Quotes("921127, 12345, 61.5, 60.25, 61\n"));
  EXPECT_TRUE(Quotes("921130, 12345, 61.5, 60.25, 61\n"));
  EXPECT_TRUE(Quotes(kCusipLine()));
  EXPECT_TRUE(Quotes("459200101  ibm     INTL BUSINESS MACHINES COM\n"));
  EXPECT_TRUE(Quotes("920230, 12345, 61.5, 60.25, 61\n"));
  EXPECT_TRUE(Quotes("920229, 12345, 61.5, 60.25, 61\n"));  // 1992 was a leap year
  EXPECT_EQ(core::FormatMessage(40106, std::string("G.CAP"), std::string("WIDGETCOB"), 8) +
                core::FormatMessage(40108, std::string("G.CAP"), std::string("IBM"), 2, 30),
            testing::internal::GetCapturedStdout());
  ASSERT_EQ(QuoteCount(), 1);
  EXPECT_EQ(QuoteAt(0)->date, 0x920229);
}

const std::string kWelcome = "Welcome to GEnie Quotes\n";
const std::string kCusip =
    "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n";

// The steps share one parser state, so their order matters. Day lines count only once a ticker
// line has followed a CUSIP header, and a new welcome line forgets that ticker. The refused Date
// line in between does not. Accepted does not mean stored: 921201 has its high below its low and
// 92113A is no date, so ten accepted lines after the ticker's header leave only five quotes.
TEST_F(GenieTest, QuotesDayLinesBelongToTheTickerOfTheirHeader) {
  struct Step {
    std::string line;
    bool accepted;
  };
  const Step steps[] = {
      {"921127, 12345, 61.5, 60.25, 61\n", false},  // before any header
      {kWelcome, true},
      {"921127, 12345, 61.5, 60.25, 61\n", false},
      {kCusip, true},
      {"459200101  ibm     INTL BUSINESS MACHINES COM\n", true},
      {"921127, 12345, 61.5, 60.25, 61\n", true},
      {"921130, 100, 1, 1, 1\n", true},  // a short day line is still a day line
      {"Date    Volume\n", false},
      {"921201, 100, 1, 2, 1\n", true},  // fails the check, still accepted
      {"92113A, 100, 1, 1, 1\n", true},  // a date with a letter in it
      {"261221, 100, 2, 1, 2\n", true},
      {"1261222, 100, 2, 1, 2\n", true},
      {"20261223, 100, 2, 1, 2\n", true},
      {kWelcome, true},
      {"921127, 12345, 61.5, 60.25, 61\n", false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    EXPECT_EQ(Quotes(s.line), s.accepted);
  }
  ASSERT_EQ(QuoteCount(), 5);
  // 261221, 1261222 and 20261223 write the year in two, three and four digits, yet all are stored
  // in the same form with year 126.
  const int32_t dates[] = {0x921127, 0x921130, 0x1261221, 0x1261222, 0x1261223};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(QuoteAt(i)->symbol, "IBM");
    EXPECT_EQ(QuoteAt(i)->date, dates[i]);
  }
  // A day line runs date, volume, high, low, close, so the volume comes before the prices, unlike
  // in the table's layout H.
  EXPECT_FLOAT_EQ(QuoteAt(0)->volume, 12345);
  EXPECT_FLOAT_EQ(QuoteAt(0)->high, 61.5f);
  EXPECT_FLOAT_EQ(QuoteAt(0)->low, 60.25f);
  EXPECT_FLOAT_EQ(QuoteAt(0)->close, 61);
  EXPECT_FLOAT_EQ(QuoteAt(0)->open, 61);
}

TEST_F(GenieTest, ACaptureThatEndedAfterItsCusipHeaderNamesNoTickerForTheNext) {
  const std::string ticker = "459200101  ibm     INTL BUSINESS MACHINES COM\n";
  EXPECT_TRUE(Quotes(kCusip));
  ASSERT_EQ(conv_.genieQuotes.phase, 3);
  // The next capture's lines while its kind is not known.
  const std::string other = "Basic Quote BASICQUOTE       Page 1\n";
  // While the kind of capture is unknown, lines go through GenieQuotesRecognise, which here
  // refuses even a well-formed ticker line and leaves the phase alone. Otherwise a leftover phase
  // 3 would turn the first line of another service's capture into a ticker.
  EXPECT_FALSE(GenieQuotesRecognise(conv_, other.c_str(), int(other.size())));
  EXPECT_FALSE(GenieQuotesRecognise(conv_, ticker.c_str(), int(ticker.size())));
  EXPECT_EQ(conv_.genieQuotes.phase, 3);
  EXPECT_TRUE(GenieQuotesRecognise(conv_, kWelcome.c_str(), int(kWelcome.size())));
  EXPECT_EQ(conv_.genieQuotes.phase, 1);
  // Within a capture the line after the header is the ticker line.
  EXPECT_TRUE(Quotes(kCusip));
  EXPECT_TRUE(Quotes(ticker));
  EXPECT_EQ(conv_.genieQuotes.ticker, "IBM");
}

// Two-digit years below 60 fall in the 2000s, so 0x591231 gives 159 and 0x600101 gives 60.
// Four-digit years lose 1900: 2026 becomes 126. A hex letter, month 13, day 0 or too few digits
// gives no date.
TEST_F(GenieTest, DayCodesAreDatesOrNothing) {
  struct Case {
    unsigned long code;
    bool ok;
    int year, month, day;
  };
  const Case cases[] = {
      {0x921127, true, 92, 11, 27}, {0x591231, true, 159, 12, 31}, {0x600101, true, 60, 1, 1},
      {0x1261222, true, 126, 12, 22}, {0x20261222, true, 126, 12, 22}, {0x19921127, true, 92, 11, 27},
      {0x92112A, false, 0, 0, 0}, {0x921327, false, 0, 0, 0}, {0x921100, false, 0, 0, 0},
      {0x9999, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The trace prints the code in decimal, so a failure for 0x921127 is listed as 9572647.
    SCOPED_TRACE(c.code);
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(GenieDayCode(c.code, y, m, d), c.ok);
    // For a refused code only the answer is checked; what happens to y, m and d is left open.
    if (!c.ok) continue;
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

}  // namespace
}  // namespace convert
