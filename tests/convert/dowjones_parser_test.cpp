// Dow Jones //HQ and //TRADELINE screens.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/capture.h"
#include "convert/driver_support.h"
#include "convert/dowjones.h"
#include "convert/conversion.h"
#include "convert/services.h"
#include "core/messages.h"

namespace convert {
namespace {

// Builds a screen line by laying each text at its column over a blank-padded line. A later cell
// overwrites whatever an earlier one left from its column on, so cells are listed left to right.
std::string Screen(const std::vector<std::pair<int, std::string>>& cells) {
  std::string line;
  for (const auto& [column, text] : cells) {
    // The line must reach the column first, because std::string::replace throws when its position
    // lies past the end. An empty text still pads the line up to its column, which is how blank
    // fields are made.
    if (line.size() < size_t(column)) line.resize(size_t(column), ' ');
    line.replace(size_t(column), text.size(), text);
  }
  return line + "\n";
}

// //HQ: the date at column 0, prices in 12-column fields from 8, 20, 31 and
// the volume from 42.
std::string HqLine(const std::string& date, const std::string& at8, const std::string& at20,
                   const std::string& close, const std::string& volume) {
  std::string line = Screen({{0, date}, {8, at8}, {20, at20}, {31, close}, {42, volume}});
  // HQ refuses lines shorter than 49 characters. A volume of "100" at column 42 gives 45
  // characters and the line feed, 46 in all, so blanks go in before the line feed to make 55.
  // Without them, cases meant to test a field would fail on length instead.
  if (line.size() < 55) line.insert(line.size() - 1, 55 - line.size(), ' ');
  return line;
}

// Drives the two parsers a line at a time over one conversion, conv_. Parser state carries over
// from line to line within a test, so the order of the calls matters, and loops over unrelated
// cases reset it themselves.
class DowJonesTest : public ::testing::Test, protected convtest::ParserWorld {
 protected:
  void SetUp() override {
    ResetConversion();
  }
  // True means the line was taken: an issue line that names an issue, or a quote that was stored.
  // Column titles return false even though they change the state.
  bool Hq(const std::string& s) { return HqParse(conv_, s.c_str(), int(s.size())); }
  bool Trade(const std::string& s) { return TradelineParse(conv_, s.c_str(), int(s.size())); }
};

// Feeds the issue and title lines of a case, then one quote line, and compares the stored quote.
// Under BID and ASKED titles the first price is the low and the second the high, so 60 1/4 then 61
// 1/2 gives the same quote as 61 1/2 then 60 1/4 under HIGH and LOW.
TEST_F(DowJonesTest, HqReadsEachLayout) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // issue and column lines
    std::string quote;
    const char* symbol;
    // The hex digits spell the date, with the year counted from 1900: 12/21/26 is year 126, hence
    // 0x1261221, while 11/27/92 is 0x921127.
    int32_t date;
    float high, low, close, volume;
  };
  const Case cases[] = {
      {"high and low", {"STOCK IBM\n", " DATE        HIGH        LOW       CLOSE      VOLUME\n"},
       HqLine("11/27/92", "61 1/2", "60 1/4", "61", "12345"), "IBM", 0x921127, 61.5f, 60.25f, 61,
       12345},
      {"bid and asked", {"STOCK IBM\n", " DATE         BID      ASKED       CLOSE      VOLUME\n"},
       HqLine("11/27/92", "60 1/4", "61 1/2", "61", "12345"), "IBM", 0x921127, 61.5f, 60.25f, 61,
       12345},
      {"the industrials: ten times the volume", {"INDUSTRIALS   \t\n"},
       HqLine("11/27/92", "3300.5", "3250.25", "3282.2", "1234"), "DJ-30", 0x921127, 3300.5f,
       3250.25f, 3282.2f, 12340},
      {"a blank close is the high", {"STOCK IBM\n"}, HqLine("11/27/92", "61 1/2", "60 1/4", "", "12345"),
       "IBM", 0x921127, 61.5f, 60.25f, 61.5f, 12345},
      {"a year after 1999", {"STOCK IBM\n"}, HqLine("12/21/26", "61", "60", "60.5", "100"), "IBM",
       0x1261221, 61, 60, 60.5f, 100},
      {"a word after the symbol", {"STOCK IBM INTL BUSINESS MACHINES\n"},
       HqLine("12/21/26", "61", "60", "60.5", "100"), "IBM", 0x1261221, 61, 60, 60.5f, 100},
      // The screen's "STOCK %7s": a longer word keeps its first seven
      // characters (the user's DOWJONES.XLT can map them), and the issue
      // before it never gets its quotes.
      {"a longer word is cut to seven", {"STOCK IBM\n", "STOCK ABCDEFGH\n"},
       HqLine("11/27/92", "61", "60", "61", "100"), "ABCDEFG", 0x921127, 61, 60, 61, 100},
      {"a cut word is no QUOTE", {"STOCK QUOTESX\n"}, HqLine("11/27/92", "61", "60", "61", "100"), "QUOTESX",
       0x921127, 61, 60, 61, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The issue and the column layout outlive a line, so without this a case would inherit them
    // from the one before.
    ResetServiceParsers(conv_);
    ClearQuotes();
    // The results are not checked here, since issue lines return true and title lines false.
    for (const std::string& line : c.before) Hq(line);
    EXPECT_TRUE(Hq(c.quote));
    // Must stop the test on failure, because the next line dereferences the first quote.
    ASSERT_EQ(QuoteCount(), 1);
    const CapturedQuote& q = *QuoteAt(0);
    EXPECT_STREQ(q.symbol, c.symbol);
    EXPECT_EQ(q.date, c.date);
    EXPECT_FLOAT_EQ(q.high, c.high);
    EXPECT_FLOAT_EQ(q.low, c.low);
    EXPECT_FLOAT_EQ(q.close, c.close);
    // The screen has no opening price, so the close stands in for it, also where the close itself
    // was taken from the high.
    EXPECT_FLOAT_EQ(q.open, c.close);
    EXPECT_FLOAT_EQ(q.volume, c.volume);
  }
}

// Every line here must be refused without leaving a quote behind. Apart from the fault named, the
// lines are built to be readable, so that the refusal has a single cause.
TEST_F(DowJonesTest, HqLinesThatAddNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::string line;
  };
  const Case cases[] = {
      {"before any issue", {}, HqLine("11/27/92", "61", "60", "61", "100")},
      {"STOCK QUOTE names no issue", {"STOCK QUOTE\n"}, HqLine("11/27/92", "61", "60", "61", "100")},
      {"a blank high", {"STOCK IBM\n"}, HqLine("11/27/92", "", "60", "61", "100")},
      {"a blank volume", {"STOCK IBM\n"}, HqLine("11/27/92", "61", "60", "61", "")},
      // Read over 12 columns, the low's field would take the close's first
      // digit for a low.
      {"a blank low before a close", {"STOCK IBM\n"}, HqLine("11/27/92", "61", "", "61", "100")},
      {"an improper fraction", {"STOCK IBM\n"}, HqLine("11/27/92", "61 9/8", "60", "61", "100")},
      {"a line shorter than 49", {"STOCK IBM\n"}, "11/27/92      61          60       61\n"},
      {"letters in the date", {"STOCK IBM\n"}, HqLine("11/2X/92", "61", "60", "61", "100")},
      {"a month 13", {"STOCK IBM\n"}, HqLine("13/27/92", "61", "60", "61", "100")},
      {"a day the calendar lacks", {"STOCK IBM\n"}, HqLine("02/30/92", "61", "60", "61", "100")},
      {"29 February of a common year", {"STOCK IBM\n"}, HqLine("02/29/93", "61", "60", "61", "100")},
      {"STOCK QUOTE cut to seven is still QUOTE", {"STOCK QUOTE\n"}, HqLine("11/27/92", "61", "60", "61", "100")},
      {"INDUSTRIALS with more on the line", {"INDUSTRIALS AVERAGE\n"},
       HqLine("11/27/92", "61", "60", "61", "100")},
      {"STOCKS is not STOCK", {"STOCKS\n"}, HqLine("11/27/92", "61", "60", "61", "100")},
      {"ten times an industrials volume beyond a float", {"INDUSTRIALS\n"},
       HqLine("11/27/92", "61", "60", "61", "3.4e38")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetServiceParsers(conv_);
    ClearQuotes();
    // In some cases these lines are themselves the fault: they name no issue, so the sound quote
    // line after them has nowhere to go.
    for (const std::string& line : c.before) Hq(line);
    EXPECT_FALSE(Hq(c.line));
    EXPECT_EQ(QuoteCount(), 0);
  }
}

// Titles with BID and ASKED set kind 2, those with HIGH and LOW kind 3. A title line with neither
// pair leaves 3 standing.
TEST_F(DowJonesTest, HqColumnTitlesSetTheSharedPageKind) {
  EXPECT_TRUE(Hq("STOCK IBM\n"));
  EXPECT_FALSE(Hq(" DATE  BID  ASKED  CLOSE\n"));
  EXPECT_EQ(conv_.pageKind, 2);
  EXPECT_FALSE(Hq(" DATE  HIGH  LOW  CLOSE\n"));
  EXPECT_EQ(conv_.pageKind, 3);
  EXPECT_FALSE(Hq(" DATE  OPEN  LOW  CLOSE\n"));
  EXPECT_EQ(conv_.pageKind, 3);
  // A Prodigy page marker sets the same variable, and ends the bid/asked
  // layout with it.
  conv_.pageKind = 4;
  EXPECT_TRUE(Hq(HqLine("11/27/92", "61", "60", "61", "100")));
  // The first price is the high again under kind 4. Read as bid and asked, the line would give a
  // high of 60, below its close of 61.
  EXPECT_FLOAT_EQ(QuoteAt(0)->high, 61);
}

// Switches from a stock to the industrials and back without a reset. The tenfold volume must end
// with the industrials: the same 100 is stored as 1000 for them and as 100 for DEC.
TEST_F(DowJonesTest, HqIssuesAreKeptAcrossCaptures) {
  EXPECT_TRUE(Hq("STOCK IBM\n"));
  EXPECT_TRUE(Hq(HqLine("11/27/92", "61", "60", "61", "100")));
  EXPECT_TRUE(Hq("INDUSTRIALS\n"));
  EXPECT_TRUE(Hq(HqLine("11/27/92", "61", "60", "61", "100")));
  EXPECT_TRUE(Hq("STOCK DEC\n"));
  EXPECT_TRUE(Hq(HqLine("11/27/92", "61", "60", "61", "100")));
  ASSERT_EQ(QuoteCount(), 3);
  EXPECT_FLOAT_EQ(QuoteAt(1)->volume, 1000);
  EXPECT_STREQ(QuoteAt(2)->symbol, "DEC");
  EXPECT_FLOAT_EQ(QuoteAt(2)->volume, 100);
}

// The leading blanks are part of what the parser matches; the same words further left are refused.
const std::string kBanner = "                            TRADELINE (R)\n";

// //TRADELINE: date and volume from the start, prices from column 28 (in
// fractions at 28, 44 and 57).
std::string TradeLine(const std::string& dateAndVolume, const std::string& high, const std::string& low,
                      const std::string& close) {
  // An empty close leaves the line padded with blanks to column 57, which makes the case with two
  // prices only.
  return Screen({{0, dateAndVolume}, {28, high}, {44, low}, {57, close}});
}

// The steps run in order on one parser state, so each result depends on the lines before it.
// Quotes are refused until both the banner and a named issue have been taken, and a lower-case
// issue is stored in capitals.
TEST_F(DowJonesTest, TradelineNeedsItsBannerAndAnIssue) {
  struct Step {
    std::string line;
    bool accepted;
  };
  const std::string quote = TradeLine("11/27/92   12345", "61.5", "60.25", "61");
  const Step steps[] = {
      {"Issue:  IBM\n", false},
      {quote, false},
      {"  TRADELINE (R)\n", false},
      {kBanner, true},
      {quote, false},
      {"Issue:  \n", false},
      {"Issue:  ibm   INTL BUSINESS MACHINES\n", true},
      {quote, true},
      {"Issue:  \n", false},
      {"Date        Volume      High   Low   Close\n", false},
      {"Issue:  dec\n", true},
      {quote, true},
      {kBanner, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    EXPECT_EQ(Trade(s.line), s.accepted);
  }
  ASSERT_EQ(QuoteCount(), 2);
  EXPECT_STREQ(QuoteAt(0)->symbol, "IBM");
  EXPECT_STREQ(QuoteAt(1)->symbol, "DEC");
  // Phase 3 means an issue has been taken. A banner arriving now is refused and does not move the
  // phase back.
  EXPECT_EQ(conv_.tradeline.phase, 3);
}

// Blanks, a CR or a missing line end after the banner do no harm, and neither does a form feed
// before it. Other text after it, or a shifted start, does.
TEST_F(DowJonesTest, TradelineBannerAsScreensSendIt) {
  struct Case {
    const char* what;
    std::string line;
    bool accepted;
  };
  const Case cases[] = {
      {"as it stands", kBanner, true},
      {"padded with blanks", "                            TRADELINE (R)          \n", true},
      {"padded, with a CR before the line feed", "                            TRADELINE (R)   \r\n", true},
      {"the capture's last line, without its end", "                            TRADELINE (R)", true},
      {"after a form feed", "\f" + kBanner, true},
      {"one blank fewer", "                           TRADELINE (R)\n", false},
      {"more after the banner", "                            TRADELINE (R) NEWS\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetServiceParsers(conv_);
    EXPECT_EQ(Trade(c.line), c.accepted);
    // Phase 2 is the banner taken and an issue awaited; 0 is the state after a reset, which a
    // refused line must leave alone.
    EXPECT_EQ(conv_.tradeline.phase, c.accepted ? 2 : 0);
  }
}

TEST_F(DowJonesTest, HqIssueLinesAfterAFormFeed) {
  EXPECT_TRUE(Hq("\fSTOCK IBM\n"));
  EXPECT_TRUE(Hq(HqLine("11/27/92", "61", "60", "61", "100")));
  EXPECT_TRUE(Hq("\fINDUSTRIALS\n"));
  // No quote follows the second issue line, so the parser's own symbol is checked to show that the
  // form feed was passed over.
  EXPECT_EQ(conv_.hq.symbol, "DJ-30");
}

// Volumes are divided by 100 here, unlike on //HQ: 12345 is stored as 123.45 and 500 as 5.
// Two-digit and four-digit years give the same date code.
TEST_F(DowJonesTest, TradelineQuoteLines) {
  struct Case {
    const char* what;
    std::string line;
    bool accepted;
    int32_t date;
    float high, low, close, volume;
  };
  const Case cases[] = {
      {"decimals: the volume in hundreds", TradeLine("11/27/92 12345", "61.5", "60.25", "61"), true,
       0x921127, 61.5f, 60.25f, 61, 123.45f},
      {"fractions", TradeLine("11/27/92 12345", "61 1/2", "60 1/4", "61"), true, 0x921127, 61.5f,
       60.25f, 61, 123.45f},
      {"a year after 1999", TradeLine("12/21/26 500", "10", "9", "9.5"), true, 0x1261221, 10, 9, 9.5f,
       5},
      {"a four-digit year", TradeLine("12/21/2026 500", "10", "9", "9.5"), true, 0x1261221, 10, 9,
       9.5f, 5},
      {"two prices only", TradeLine("11/27/92 12345", "61.5", "60.25", ""), false, 0, 0, 0, 0, 0},
      {"no volume", "11/27/92\n", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetServiceParsers(conv_);
    ClearQuotes();
    // The reset put the parser back before its banner, so both lines are needed again or the quote
    // would be refused for the wrong reason.
    ASSERT_TRUE(Trade(kBanner));
    ASSERT_TRUE(Trade("Issue:  IBM\n"));
    EXPECT_EQ(Trade(c.line), c.accepted);
    ASSERT_EQ(QuoteCount(), c.accepted ? 1 : 0);
    // The zeros in the refused cases are placeholders; there is no quote to compare them with.
    if (!c.accepted) continue;
    const CapturedQuote& q = *QuoteAt(0);
    EXPECT_EQ(q.date, c.date);
    // An accepted quote also leaves its date in the conversion's current date, beside the copy in
    // the quote.
    EXPECT_EQ(conv_.currentDateCode, c.date);
    EXPECT_FLOAT_EQ(q.high, c.high);
    EXPECT_FLOAT_EQ(q.low, c.low);
    EXPECT_FLOAT_EQ(q.close, c.close);
    EXPECT_FLOAT_EQ(q.open, c.close);
    EXPECT_FLOAT_EQ(q.volume, c.volume);
  }
}

// A refused quote does not end the issue, so the cases follow one another without a reset and each
// must print its own report.
TEST_F(DowJonesTest, TradelineQuotesThatFailTheCheckAreReported) {
  ASSERT_TRUE(Trade(kBanner));
  ASSERT_TRUE(Trade("Issue:  IBM\n"));
  struct Case {
    const char* what;
    std::string line;
    std::string shown;  // the line as reported ("" when as it came)
  };
  std::string escaped = TradeLine("11/27/92 12345", "60.5", "60.25", "61");
  // Goes in before the line feed, so the sequence is still part of the line.
  escaped.insert(escaped.size() - 1, "\x1b[2J");
  std::string shown = escaped;
  // The line now ends in ESC, [, 2, J and the line feed, so ESC is the fifth character from the
  // end. It is shown as the two characters ^[ and the rest is unchanged.
  shown.replace(shown.size() - 5, 1, "^[");
  const Case cases[] = {
      {"high below close", TradeLine("11/27/92 12345", "60.5", "60.25", "61"), ""},
      {"a blank fraction field", TradeLine("11/27/92 12345", "61 1/2", "", "61"), ""},
      {"a month 13", TradeLine("13/27/92 12345", "61.5", "60.25", "61"), ""},
      // The line is shown, never acted on by the terminal.
      {"an escape sequence in the line", escaped, shown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Trade(c.line));
    // Compares the whole output, so an extra message would fail too. The reported line brings its
    // own line feed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "QRV: check following //TRADELINE quote\n" + (c.shown.empty() ? c.line : c.shown));
  }
  EXPECT_EQ(QuoteCount(), 0);
}

// An issue longer than a symbol is said once, with the capture's name, and
// its quotes left out: never cut into what may be another issue's symbol.
TEST_F(DowJonesTest, TradelineIssueTooLongForASymbolIsSaidNotCut) {
  // The expected texts below are formatted from this file's messages, so it has to be loaded
  // before the parser reports anything.
  ASSERT_TRUE(core::LoadMessageFile(QRV_SOURCE_DIR "/data/QRV.HLP"));
  conv_.captureName = "DJ.TXT";
  ASSERT_TRUE(Trade(kBanner));
  // The issue line itself is accepted; the refusal comes with its quotes.
  ASSERT_TRUE(Trade("Issue:  VERYLONGISSUE\n"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Trade(TradeLine("11/27/92 12345", "61.5", "60.25", "61")));
  EXPECT_FALSE(Trade(TradeLine("11/30/92 12345", "61.5", "60.25", "61")));
  // Two quotes were refused, yet the output must equal a single message, which shows that the
  // second one was silent.
  EXPECT_EQ(core::FormatMessage(40106, std::string("DJ.TXT"), std::string("VERYLONGISSUE"), 8),
            testing::internal::GetCapturedStdout());
  EXPECT_EQ(QuoteCount(), 0);
  // A day the calendar lacks is said as well.
  ASSERT_TRUE(Trade("Issue:  IBM\n"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Trade(TradeLine("02/30/92 12345", "61.5", "60.25", "61")));
  EXPECT_EQ(core::FormatMessage(40108, std::string("DJ.TXT"), std::string("IBM"), 2, 30),
            testing::internal::GetCapturedStdout());
  EXPECT_EQ(QuoteCount(), 0);
}

}  // namespace
}  // namespace convert
