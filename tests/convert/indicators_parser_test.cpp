// Market indicator sections of Prodigy's market pages and the symbols that
// "ticker.cnf" renames.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/capture.h"
#include "convert/driver_support.h"
#include "convert/indicators.h"
#include "convert/conversion.h"
#include "convert/services.h"
#include "core/messages.h"
#include "support/temp_dir.h"

namespace convert {
namespace {

// Feeds made-up market pages to the indicator section reader and compares the quotes it stores,
// reduced to symbol, price and volume. Section puts the lines in conv_.capture and hands the
// header to IndicatorParse, which reads the following lines from that capture itself; Collected
// then lists the quotes, and Rest shows where the reader stopped. conv_ also carries the current
// date and the state the parsers keep between lines, so the table-driven tests reset the parsers
// and clear the quotes before each case. The last tests load symbol renames from a TICKER.CNF in a
// temporary directory.
struct Emitted {
  std::string symbol;
  float price;
  float volume;
  // Floats are compared exactly, so an expected value must be the very float the parser stores:
  // 98.5 in thousands is exactly 98500, and 3282.2 has to be written 3282.2f.
  bool operator==(const Emitted& o) const {
    return symbol == o.symbol && price == o.price && volume == o.volume;
  }
};
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Emitted. Without it a mismatch would be printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const Emitted& e) {
  return os << e.symbol << "@" << e.price << "/" << e.volume;
}
using Emits = std::vector<Emitted>;

class IndicatorsTest : public ::testing::Test, protected convtest::ParserWorld {
 protected:
  void SetUp() override {
    // LoadIndicatorSymbols is given no path, so the tests have to be inside this directory for the
    // TICKER.CNF they write, or leave out, to be the one looked for.
    dir_.Enter();
    ResetConversion();
    // The hex digits read as the date: 92, 11, 27. It has to be non-zero, since a section emits
    // nothing while the date code is 0, and Collected expects this very day.
    conv_.currentDateCode = 0x921127;
  }
  void TearDown() override {
    CloseCaptureFile(conv_.capture);
    ResetServiceParsers(conv_);
  }
  // A section header and the lines after it; the reader's answer.
  bool Section(const std::string& header, const std::string& lines) {
    SetCaptureBytes(conv_.capture, lines);
    return IndicatorParse(conv_, header.c_str(), int(header.size()));
  }
  // Besides listing the quotes in stored order, this checks that each one carries the day of SetUp
  // and has open, high and low equal to its close. A test that changes the date before emitting
  // quotes cannot use it. The checks are EXPECT_EQ because the ASSERT forms need a function
  // returning void.
  Emits Collected() {
    Emits out;
    for (int i = 0; i < QuoteCount(); ++i) {
      const CapturedQuote& q = *QuoteAt(i);
      EXPECT_EQ(q.date, 0x921127);
      EXPECT_EQ(q.high, q.close);
      EXPECT_EQ(q.low, q.close);
      EXPECT_EQ(q.open, q.close);
      out.push_back({q.symbol, q.close, q.volume});
    }
    return out;
  }
  // Uses the capture up: a second call gives an empty string until Section puts in new lines.
  std::string Rest() {
    std::string rest, line;
    while (ReadCaptureLine(conv_.capture, line)) rest += line;
    return rest;
  }
  testsupport::TempDir dir_;
};

TEST_F(IndicatorsTest, SectionsAndTheirLines) {
  struct Case {
    const char* what;
    std::string header;
    std::string lines;
    Emits expected;
  };
  // Up and down volumes count in thousands, so 98.5 becomes 98500, and highs less lows gives 45 -
  // 12 = 33, which the NYSE section with both volume lines stores twice. The composite waits for a
  // volume: 229.5 is stored only together with 201340 * 1000, and the volume then follows as NVOL.
  // A pair with one bad figure is dropped whole, as 312 is when "n/a" follows it, and 3.4e38
  // thousands exceed a float and give nothing.
  const Case cases[] = {
      {"NYSE up and down volume with new highs and lows", "NYSE\n",
       "Up Vol  98.5 New Highs 45\nDn Vol  76.0 New Lows 12\n",
       {{"SPNU", 98500, 0}, {"NYNH", 45, 0}, {"SPND", 76000, 0}, {"NYNL", 12, 0}, {"NYNHNL", 33, 0},
        {"NYNHNL", 33, 0}}},
      {"up volume alone", "NYSE\n", "Up Vol  98.5\n", {{"SPNU", 98500, 0}}},
      {"up volume with only a word after it", "NYSE\n", "Up Vol  98.5 New Highs\n", {}},
      {"AMEX advances and declines", "AMEX\n", "Advance/Decline\n 312\n 298\n",
       {{"AXAD", 312, 0}, {"AXDE", 298, 0}}},
      {"NASDAQ exchange rows", "NASDAQ\n",
       "Up Vol 120 New Highs 30\nDn Vol 80 New Lows 10\nAdvance/Decline\n1500\n1200\n",
       {{"XSUU", 120000, 0}, {"XSUH", 30, 0}, {"XSUD", 80000, 0}, {"XSUL", 10, 0}, {"XSNHNL", 20, 0},
        {"XSUA", 1500, 0}, {"XSUC", 1200, 0}}},
      {"advances with a figure missing", "AMEX\n", "Advance/Decline\n 312\n n/a\n DJ Indus 3282.2\n",
       {{"DJ-30", 3282.2f, 0}}},
      {"the composite with the volume after it", "US STOCKS\n",
       "NYSE Comp  229.5\nNYSE Volume 201340\n",
       {{"NYSE", 229.5f, 201340000}, {"NVOL", 201340000, 0}}},
      {"the composite without a volume", "US STOCKS\n", "NYSE Comp  229.5\n", {}},
      {"a regular volume gives the pair too", "US STOCKS\n",
       "NYSE Comp  229.5\nNYSE Regular Vol 180000\n",
       {{"NYSE", 229.5f, 180000000}, {"NVOL", 180000000, 0}}},
      {"a volume without any composite", "US STOCKS\n", "NYSE Volume 201340\n",
       {{"NVOL", 201340000, 0}}},
      {"AMEX volume in thousands, NASDAQ's as shown", "US STOCKS\n",
       "AMEX Volume 15000\nNASDAQ Volume 150000\n", {{"AVOL", 15000000, 0}, {"XSUV", 150000, 0}}},
      {"rates keep their trailing blanks", "KEY RATES/BONDS\n",
       "Prime rate    6.00\n3-mo T-bills  3.15\n30-yr T-bonds 7.45\nDJ 20 bonds  101.2\n",
       {{"PRMR  ", 6, 0}, {"TB91  ", 3.15f, 0}, {"SALO  ", 7.45f, 0}, {"DJB ", 101.2f, 0}}},
      {"blanks before a name", "US STOCKS\n", "    S&P 500  412.5\n\tS&P 100 390.25\n",
       {{"SP-500", 412.5f, 0}, {"SP-100", 390.25f, 0}}},
      {"exchange lines outside the exchanges", "KEY RATES/BONDS\n",
       "Up Vol 98.5 New Highs 45\nAdvance/Decline\n312\n298\nPrime rate    6.00\n",
       {{"PRMR  ", 6, 0}}},
      {"new highs and lows anywhere", "US STOCKS\n", "New Highs  45\nNew Lows   12\n",
       {{"NYNH", 45, 0}, {"NYNL", 12, 0}, {"NYNHNL", 33, 0}}},
      {"lines that match no name or read no number", "US STOCKS\n",
       "Market summary\nDJ Indus  n/a\nValue Line   250.1\nRussell 2000 180.5\n",
       {{"VALUL", 250.1f, 0}, {"R2000", 180.5f, 0}}},
      {"a volume in thousands beyond a float", "US STOCKS\n", "NYSE Volume 3.4e38\nDJ Indus 3282.2\n",
       {{"DJ-30", 3282.2f, 0}}},
      {"the page's end ends the section", "US STOCKS\n", "DJ Indus 3282.2\nCopyright 1992\nDJ Trans 1400\n",
       {{"DJ-30", 3282.2f, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A composite or new highs kept by one case could otherwise pair with a figure of a later
    // case.
    ResetServiceParsers(conv_);
    ClearQuotes();
    // The answer tells whether the header started a section, not whether anything was read: it is
    // true for the cases that expect no quotes too.
    EXPECT_TRUE(Section(c.header, c.lines));
    EXPECT_EQ(Collected(), c.expected);
  }
}

TEST_F(IndicatorsTest, OnlySectionNamesStartASection) {
  EXPECT_FALSE(Section("Market summary\n", "DJ Indus 3282.2\n"));
  // A blank before the name is enough to refuse the header, although a form feed there is
  // accepted.
  EXPECT_FALSE(Section(" NYSE\n", "DJ Indus 3282.2\n"));
  EXPECT_EQ(QuoteCount(), 0);
  // A refused header must leave the capture untouched, so that another reader can still get these
  // lines. One copy is expected after two calls, because Section replaces the earlier lines.
  EXPECT_EQ(Rest(), "DJ Indus 3282.2\n");
}

TEST_F(IndicatorsTest, TheSectionStopsAtCopyrightAndLeavesTheRest) {
  EXPECT_TRUE(Section("NYSE\n", "Up Vol 98.5\nCopyright 1992 Prodigy\nPRODIGY(R) next page\n"));
  EXPECT_EQ(Rest(), "PRODIGY(R) next page\n");
  // A page that ends where the advance/decline figures should be: the end
  // is not used up as a figure, and the next page is not read as this one.
  EXPECT_TRUE(Section("NYSE\n", "Advance/Decline\nCopyright 1992\nUp Vol 98.5\n"));
  EXPECT_EQ(Rest(), "Up Vol 98.5\n");
  EXPECT_EQ(Collected(), (Emits{{"SPNU", 98500, 0}}));
}

TEST_F(IndicatorsTest, KeptValuesPairOnlyWithinTheirOwnSectionAndDay) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> sections;  // header and lines, one page
    Emits expected;
  };
  // With NYSE's 45 highs taken for AMEX, the first case would end in an AMNHNL of 45 - 3 = 42. In
  // the second case AMEX has its own highs and gets 7 - 3 = 4. The composite differs: it stays
  // waiting across a section header, so 229.5 still meets the volume in the NYSE section that
  // follows.
  const Case cases[] = {
      // AMEX's up volume line lost its new highs: NYSE's 45 are no part of
      // AMEX's highs less lows.
      {"new highs of another exchange",
       {{"NYSE\n", "Up Vol  98.5 New Highs 45\n"}, {"AMEX\n", "Up Vol  10\nDn Vol  8 New Lows 3\n"}},
       {{"SPNU", 98500, 0}, {"NYNH", 45, 0}, {"SPAU", 10000, 0}, {"SPAD", 8000, 0}, {"AMSL", 3, 0}}},
      {"new highs of the same exchange",
       {{"AMEX\n", "Up Vol  10 New Highs 7\nDn Vol  8 New Lows 3\n"}},
       {{"SPAU", 10000, 0}, {"AMSH", 7, 0}, {"SPAD", 8000, 0}, {"AMSL", 3, 0}, {"AMNHNL", 4, 0}}},
      {"the composite in one section, the volume in the next",
       {{"US STOCKS\n", "NYSE Comp  229.5\n"}, {"NYSE\n", "NYSE Regular Vol 180000\n"}},
       {{"NYSE", 229.5f, 180000000}, {"NVOL", 180000000, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset once for each case and not between its sections, because what survives from one
    // section to the next is the thing under test.
    ResetServiceParsers(conv_);
    ClearQuotes();
    for (const auto& [header, lines] : c.sections) EXPECT_TRUE(Section(header, lines));
    EXPECT_EQ(Collected(), c.expected);
  }
}

TEST_F(IndicatorsTest, AnotherDaysKeptValuesAreNotPairedWithThisDaysFigures) {
  EXPECT_TRUE(Section("US STOCKS\n", "NYSE Comp  229.5\nNew Highs  45\n"));
  // The next day's page lacks the composite and the new highs.
  conv_.currentDateCode = 0x921130;
  // On the same day these lines would have given NYSE at 229.5 and NYNHNL at 45 - 12 = 33. Neither
  // may appear now that the date code has changed.
  EXPECT_TRUE(Section("US STOCKS\n", "NYSE Volume 201340\nNew Lows   12\n"));
  Emits got;
  // Gathered by hand because the quotes carry two different days, which the date check in
  // Collected would report.
  for (int i = 0; i < QuoteCount(); ++i) got.push_back({QuoteAt(i)->symbol, QuoteAt(i)->close, QuoteAt(i)->volume});
  EXPECT_EQ(got, (Emits{{"NYNH", 45, 0}, {"NVOL", 201340000, 0}, {"NYNL", 12, 0}}));
  EXPECT_EQ(QuoteAt(1)->date, 0x921130);
}

TEST_F(IndicatorsTest, ASectionEndsWhereTheNextPageBegins) {
  ASSERT_TRUE(core::LoadMessageFile(QRV_SOURCE_DIR "/data/QRV.HLP"));
  // The section reader can recognise a page header or marker only with these texts in place, and
  // they come from the message file loaded just before.
  LoadProdigyTexts(conv_);
  struct Case {
    const char* what;
    std::string lines;
    Emits expected;
    int32_t date;
    int pageKind;
    std::string rest;
  };
  const std::string header = "PRODIGY(R) interactive personal service   11/30/92   4:30 PM\n";
  // The line that ends the section takes effect as well: the header moves the date code to 30
  // November, and the marker sets page kind 3. Since that line is used up, rest begins after it.
  // In the third case 312 is already read when the header arrives in place of the declines, so
  // neither figure is stored.
  const Case cases[] = {
      {"a page header without the copyright line before it",
       "DJ Indus 3282.2\n" + header + "DJ Trans 1400\n", {{"DJ-30", 3282.2f, 0}}, 0x921130, 0,
       "DJ Trans 1400\n"},
      {"a page marker", "DJ Indus 3282.2\nQuote Track: Portfolio\nIBM  61\n", {{"DJ-30", 3282.2f, 0}},
       0x921127, 3, "IBM  61\n"},
      {"a page header where the advance/decline figures should be",
       "Advance/Decline\n312\n" + header + "DJ Trans 1400\n", {}, 0x921130, 0, "DJ Trans 1400\n"},
      {"a copyright line after a form feed", "DJ Indus 3282.2\n\fCopyright 1992\nDJ Trans 1400\n",
       {{"DJ-30", 3282.2f, 0}}, 0x921127, 0, "DJ Trans 1400\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetServiceParsers(conv_);
    ClearQuotes();
    // The cases with a page header move the date on, so it has to be put back before each case.
    conv_.currentDateCode = 0x921127;
    EXPECT_TRUE(Section("AMEX\n", c.lines));
    // The quote read before the page header must still bear 27 November, which Collected checks,
    // while the date code has already moved on.
    EXPECT_EQ(Collected(), c.expected);
    EXPECT_EQ(conv_.currentDateCode, c.date);
    EXPECT_EQ(conv_.pageKind, c.pageKind);
    EXPECT_EQ(Rest(), c.rest);
  }
  ClearProdigyTexts(conv_);
}

TEST_F(IndicatorsTest, ASectionHeaderAfterAFormFeed) {
  // Form feeds and blanks before an indicator's name are skipped, here both together.
  EXPECT_TRUE(Section("\fNYSE\n", "\f  Up Vol  98.5\n"));
  EXPECT_EQ(Collected(), (Emits{{"SPNU", 98500, 0}}));
}

TEST_F(IndicatorsTest, NothingIsEmittedBeforeAnyDateIsKnown) {
  conv_.currentDateCode = 0;
  // The section is still recognised and its lines are read; just the storing of quotes is held
  // back.
  EXPECT_TRUE(Section("US STOCKS\n", "DJ Indus 3282.2\n"));
  EXPECT_EQ(QuoteCount(), 0);
}

TEST_F(IndicatorsTest, TickerConfigRenamesSlots) {
  // Keys match in either case, and a key has no trailing blanks even where the default symbol
  // does: "prmr" renames the slot that holds "PRMR  ".
  dir_.Write("TICKER.CNF",
             "SP-500 = SPX\r\n"
             "prmr = PRIME\r\n"
             "DJ-30 = TOOLONGSYM\r\n"  // refused whole, not cut into another symbol
             "AMEX = AMX\r\n"          // no key for this slot
             "NYNH = HIGHS\r\n");
  LoadIndicatorSymbols(conv_.indicators);
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kSp500), "SPX");
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kPrmr), "PRIME");
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kDj30), "DJ-30");
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kAmex), "AMEX");
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kNynh), "HIGHS");
  EXPECT_TRUE(Section("US STOCKS\n", "S&P 500  412.5\nNew Highs 45\nNew Lows  12\n"));
  // The renamed NYNH slot keeps its rule: NYNHNL still follows the lows.
  EXPECT_EQ(Collected(), (Emits{{"SPX", 412.5f, 0}, {"HIGHS", 45, 0}, {"NYNL", 12, 0}, {"NYNHNL", 33, 0}}));

  // A key left out later does not bring the default back.
  dir_.Write("TICKER.CNF", "SP-100 = OEX\r\n");
  // Loading again changes the slots named in the file and nothing else, so renames add up over
  // several loads.
  LoadIndicatorSymbols(conv_.indicators);
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kSp500), "SPX");
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kSp100), "OEX");
}

TEST_F(IndicatorsTest, AMissingTickerConfigLeavesTheSymbols) {
  LoadIndicatorSymbols(conv_.indicators);
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kSp500), "SP-500");
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kDjb), "DJB ");
  EXPECT_EQ(IndicatorSymbol(conv_.indicators, kR2000), "R2000");
}

TEST_F(IndicatorsTest, EveryKeyRenamesItsOwnSlot) {
  const std::pair<const char*, int> keys[] = {
      {"SP-500", kSp500}, {"SP-100", kSp100}, {"DJ-30", kDj30},   {"DJUA", kDjua},
      {"DJTA", kDjta},    {"AVOL", kAvol},    {"NVOL", kNvol},    {"NYAD", kNyad},
      {"NYDE", kNyde},    {"NYSE", kNyse},    {"SPNU", kSpnu},    {"SPND", kSpnd},
      {"NYNH", kNynh},    {"NYNL", kNynl},    {"XMI", kXmi},      {"XOI", kXoi},
      {"XII", kXii},      {"XCI", kXci},      {"NYNHNL", kNynhnl}, {"COMP", kComp},
      {"INSR", kInsr},    {"BANK", kBank},    {"FINL", kFinl},    {"TRAN", kTran},
      {"XSUV", kXsuv},    {"PRMR", kPrmr},    {"TB91", kTb91},    {"T182", kT182},
      {"USTB-C", kUstbC}, {"SP-15", kSp15},   {"SALO", kSalo},    {"DJB", kDjb},
      {"DJPU", kDjpu},    {"DJIL", kDjil},    {"XSUU", kXsuu},    {"XSUD", kXsud},
      {"XSUH", kXsuh},    {"XSUL", kXsul},    {"XSUA", kXsua},    {"XSUC", kXsuc},
      {"XSNHNL", kXsnhnl}, {"SPAU", kSpau},   {"SPAD", kSpad},    {"AMSH", kAmsh},
      {"AMSL", kAmsl},    {"AXAD", kAxad},    {"AXDE", kAxde},    {"AMNHNL", kAmnhnl},
  };
  std::string file;
  // Each slot is given its own number as its name, for example "Z5" for slot 5. Two keys leading
  // to one slot would show up, as the later would overwrite the earlier and another slot would
  // keep its default.
  for (const auto& [key, slot] : keys) file += std::string(key) + " = Z" + std::to_string(slot) + "\n";
  dir_.Write("ticker.cnf", file);
  LoadIndicatorSymbols(conv_.indicators);
  // Slots count from 1, and kIndicatorSlots is itself a valid slot.
  for (int slot = 1; slot <= kIndicatorSlots; ++slot) {
    SCOPED_TRACE(slot);
    // These three slots have no key in the table above, so the check is that they still begin with
    // the letter of their default symbol.
    if (slot == kAmex || slot == kValul || slot == kR2000) {
      EXPECT_EQ(IndicatorSymbol(conv_.indicators, slot).substr(0, 1), std::string(slot == kAmex ? "A" : slot == kValul ? "V" : "R"));
    } else {
      EXPECT_EQ(IndicatorSymbol(conv_.indicators, slot), "Z" + std::to_string(slot));
    }
  }
}

}  // namespace
}  // namespace convert
