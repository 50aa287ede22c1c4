// CompuServe Quick/Basic Quote screens: rows without tickers matched to the
// requested issues by position, after the names reported not found.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/capture.h"
#include "convert/compuserve.h"
#include "convert/services.h"
#include "core/config.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "support/temp_dir.h"

namespace convert {
namespace {

using Cells = std::vector<std::pair<int, std::string>>;

// A screen line with each text at its column, blanks between.
std::string Screen(const Cells& cells) {
  std::string line;
  for (const auto& [column, text] : cells) {
    if (line.size() < size_t(column)) line.resize(size_t(column), ' ');
    line.replace(size_t(column), text.size(), text);
  }
  return line + "\n";
}

std::string Row(const std::string& name, const std::string& volume, const std::string& high,
                const std::string& low, const std::string& last, const std::string& update) {
  return Screen({{0, name}, {27, volume}, {37, high}, {46, low}, {55, last}, {64, "+0.25"},
                 {71, update}});
}

const std::string kHeader = "Basic Quote BASICQUOTE       Page 1\n";
const std::string kColumns =
    "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update\n";

class CompuServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter();
    ResetServiceParsers();
    gConv = ConversionState();
    gConv.fileMonth = 12;
    gConv.fileDay = 21;
    SetToday(2026, 12, 22);
    OpenQuoteTable();
  }
  void TearDown() override {
    CloseQuoteTable();
    CloseCaptureFile();
    dos::SetFakeClock(nullptr);
  }

  static void SetToday(int year, int month, int day) {
    dos::DateTime now;
    now.year = year;
    now.month = month;
    now.day = day;
    now.hour = 16;
    dos::SetFakeClock(&now);
  }

  // Feeds a capture as the driver does once the kind is known: every line
  // to the parser, which may read further lines itself.
  std::vector<bool> Feed(const std::string& capture) {
    SetCaptureBytes(capture);
    std::vector<bool> accepted;
    std::string line;
    while (ReadCaptureLine(line)) {
      gConv.current = CapturedQuote();
      accepted.push_back(CompuServeParse(line.c_str(), int(line.size())));
    }
    return accepted;
  }

  static std::vector<std::pair<std::string, float>> Quotes() {
    std::vector<std::pair<std::string, float>> out;
    for (int i = 0; i < QuoteCount(); ++i) out.emplace_back(QuoteAt(i)->symbol, QuoteAt(i)->close);
    return out;
  }

  testsupport::TempDir dir_;
};

using Named = std::vector<std::pair<std::string, float>>;

TEST_F(CompuServeTest, RowsGoToTheIssuesLeftAfterTheNamesNotFound) {
  struct Case {
    const char* what;
    std::string issues;
    std::vector<std::string> body;  // rows and not-found lines after the column header
    Named expected;
    std::string noQuote;            // what NOQUOTE.SYM holds afterwards
  };
  const std::string ibm = Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", "12/21");
  const std::string dec = Row("DIGITAL EQUIPMENT CORP", "5000", "40.000", "39.000", "39.500", "12/21");
  const std::string abc = Row("ABC INDUSTRIES", "700", "10.000", "9.500", "9.750", "12/21");
  const Case cases[] = {
      {"the last name not found", "IBM,DEC,XYZ", {ibm, dec, "XYZ not found.\n"},
       {{"IBM", 61.0f}, {"DEC", 39.5f}}, "XYZ\r\n"},
      {"a name in the middle not found", "ABC,XYZ,IBM", {abc, ibm, "XYZ not found.\n"},
       {{"ABC", 9.75f}, {"IBM", 61.0f}}, "XYZ\r\n"},
      {"two names not found", "XYZ,IBM,QQQQ", {ibm, "XYZ, QQQQ not found.\n"},
       {{"IBM", 61.0f}}, "XYZ\r\nQQQQ\r\n"},
      {"the capture ends inside the block", "IBM,DEC,XYZ", {ibm, dec}, {{"IBM", 61.0f}, {"DEC", 39.5f}},
       ""},
      // The service answers with the bare name; the request's blanks after
      // the commas must not keep a missing issue in the list, or its
      // neighbour's row would be stored under its name.
      {"blanks after the commas", "ABC, XYZ, IBM", {abc, ibm, "XYZ not found.\n"},
       {{"ABC", 9.75f}, {"IBM", 61.0f}}, "XYZ\r\n"},
      {"not-found names in lower case", "ABC,XYZ,IBM", {abc, ibm, "xyz not found.\n"},
       {{"ABC", 9.75f}, {"IBM", 61.0f}}, "xyz\r\n"},
      {"only the first of two equal issues is taken out", "IBM,IBM,DEC", {ibm, dec, "IBM not found.\n"},
       {{"IBM", 61.0f}, {"DEC", 39.5f}}, "IBM\r\n"},
      // A name too long for a symbol keeps its row, so the rows after it
      // stay with their names.
      {"a name too long to be a symbol", "IBM,VERYLONGNAME,DEC", {ibm, abc, dec},
       {{"IBM", 61.0f}, {"DEC", 39.5f}}, ""},
      {"backspaces in the request", "IBX\bM,DEC", {ibm, dec}, {{"IBM", 61.0f}, {"DEC", 39.5f}}, ""},
      // A row that fails the check is still its issue's row; were it
      // overwritten, the next issue's row would go to this issue.
      {"a row that fails the check keeps its place", "DEC,IBM,ABC",
       {Row("BAD ROW", "100", "1.000", "2.000", "1.500", "12/21"), ibm, abc},
       {{"IBM", 61.0f}, {"ABC", 9.75f}}, ""},
      // Rows missing without a not-found line must not be filled from the
      // next screen.
      {"the next screen ends a short block", "IBM,DEC,XYZ",
       {ibm, dec, kHeader, "Issue: ABC\n", abc}, {{"IBM", 61.0f}, {"DEC", 39.5f}, {"ABC", 9.75f}}, ""},
      {"the next issue line ends a short block", "IBM,DEC,XYZ",
       {ibm, "Issue: ABC\n", abc}, {{"IBM", 61.0f}, {"ABC", 9.75f}}, ""},
      {"short and damaged rows are skipped", "IBM,DEC",
       {"INTL BUSINESS\n", Row("X", "1", "2", "3", "", ""), "INTL BUSINESS MACHINES     12345   61.5\n",
        ibm, Row("X", "100", "1.000", "1.000", "1.000", "13/01"), dec},
       {{"IBM", 61.0f}, {"DEC", 39.5f}}, ""},
      {"a not-found line before the rows ends the block", "IBM,DEC",
       {"IBM not found.\n", ibm, dec}, {}, "IBM\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetServiceParsers();
    OpenQuoteTable();
    std::remove(kNoQuoteFileName);
    std::string capture = kHeader + "Issue: " + c.issues + "\n" + kColumns + "-------- ------\n";
    for (const std::string& line : c.body) capture += line;
    Feed(capture);
    EXPECT_EQ(Quotes(), c.expected);
    EXPECT_EQ(dir_.Read(kNoQuoteFileName), c.noQuote);
  }
}

TEST_F(CompuServeTest, ANotFoundLineBeforeTheRowsLeavesTheRowsUnaccepted) {
  std::string ibm = Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", "12/21");
  std::vector<bool> accepted =
      Feed(kHeader + "Issue: IBM\n" + "IBM not found.\n" + ibm + ibm);
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(gCompuServe.phase, 1);
}

TEST_F(CompuServeTest, RowsAfterAllIssuesGoBackToTheParser) {
  std::string ibm = Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", "12/21");
  std::vector<bool> accepted = Feed(kHeader + "Issue: IBM\n" + ibm + ibm + "Issue: DEC\n" + ibm);
  // The second IBM row is offered to the parser in phase 1 and refused; the
  // next issue line starts a new block.
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, true, true}));
  EXPECT_EQ(Quotes(), (Named{{"IBM", 61.0f}, {"DEC", 61.0f}}));
}

// A capture that ended after its issue line leaves the parser waiting for
// rows. The next capture's lines are offered to it while no kind is known:
// only lines of these screens may carry on, or the block reader would take
// another service's whole capture.
TEST_F(CompuServeTest, ACaptureThatEndedBeforeItsRowsTakesNoOtherServicesLines) {
  Feed(kHeader + "Issue: IBM,DEC\n");
  ASSERT_EQ(gCompuServe.phase, 2);
  const std::string ibm = Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", "12/21");
  struct Case {
    const char* what;
    std::string line;
    bool accepted;
  };
  const Case cases[] = {
      {"a logon line", "CONNECT 2400 ... GEnie logon at 16:02\n", false},
      {"GEnie Quotes", "Welcome to GEnie Quotes\n", false},
      {"a GEnie table line", "IBM   INTL BUSINESS MACHINES           11/27 61.5 60.25 61 12345\n", false},
      {"an issue line", "Issue: ABC\n", true},
      {"a quote row", ibm, true},
      {"a not-found line", "DEC not found.\n", true},
      {"the column header", kColumns, true},
      {"a screen header", kHeader, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCompuServe.phase = 2;
    SetCaptureBytes("GE,GEN,GENIE\n");
    EXPECT_EQ(CompuServeRecognise(c.line.c_str(), int(c.line.size())), c.accepted);
    std::string rest;
    // A refused line leaves the rest of the capture to the other parsers.
    if (!c.accepted) {
      EXPECT_TRUE(ReadCaptureLine(rest));
    }
  }
}

TEST_F(CompuServeTest, RowDatesTakeTheYearFromToday) {
  struct Case {
    const char* what;
    int todayYear, todayMonth, todayDay;
    std::string update;
    int32_t expected;
  };
  const Case cases[] = {
      {"a date of this month", 2026, 12, 22, "12/21", 0x1261221},
      {"a December row read on 2 January is last year's", 2027, 1, 2, "12/31", 0x1261231},
      {"a time of day takes the capture's day", 2026, 12, 22, "15:59", 0x1261221},
      {"a year in the 1990s", 1992, 11, 27, "11/27", 0x921127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetServiceParsers();
    OpenQuoteTable();
    SetToday(c.todayYear, c.todayMonth, c.todayDay);
    Feed(kHeader + "Issue: IBM\n" +
         Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", c.update));
    ASSERT_EQ(QuoteCount(), 1);
    EXPECT_EQ(QuoteAt(0)->date, c.expected);
    EXPECT_EQ(gConv.currentDateCode, c.expected);
  }
}

TEST_F(CompuServeTest, RowValuesAreTakenAsShown) {
  Feed(kHeader + "Issue: IBM\n" +
       Row("INTL BUSINESS MACHINES", "1234567", "61.500", "60.250", "61.000", "12/21"));
  ASSERT_EQ(QuoteCount(), 1);
  const CapturedQuote& q = *QuoteAt(0);
  EXPECT_STREQ(q.symbol, "IBM");
  EXPECT_FLOAT_EQ(q.volume, 1234567);
  EXPECT_FLOAT_EQ(q.high, 61.5f);
  EXPECT_FLOAT_EQ(q.low, 60.25f);
  EXPECT_FLOAT_EQ(q.close, 61.0f);
  EXPECT_FLOAT_EQ(q.open, 61.0f);
}

TEST_F(CompuServeTest, LinesBeforeAHeaderOrIssueLineAreNotAccepted) {
  std::string ibm = Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", "12/21");
  struct Case {
    const char* what;
    std::string capture;
    std::vector<bool> accepted;
  };
  const Case cases[] = {
      {"no header", "Issue: IBM\n" + ibm, {false, false}},
      {"short lines", "Quick\n" + kHeader + "Issue: \n", {false, true, false}},
      {"quick quote header", "Quick Quote QQUOTE\nIssue: IBM\n" + kColumns + ibm,
       {true, true, true, true}},
      {"an issue line of blanks", kHeader + "Issue:     \n" + ibm, {true, false, false}},
      // The service clears the screen with a form feed before its header.
      {"a form feed before the header", "\f" + kHeader + "Issue: IBM\n" + ibm, {true, true, true}},
      // An issue line cut by the line reader lost names at its end.
      {"an issue line without its end", kHeader + "Issue: IBM,DEC", {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetServiceParsers();
    EXPECT_EQ(Feed(c.capture), c.accepted);
  }
}

TEST_F(CompuServeTest, MoreThanFiftyIssuesAreAllMatched) {
  std::string issues, rows;
  for (int i = 0; i < 60; ++i) {
    issues += (i ? "," : "") + ("S" + std::to_string(i));
    rows += Row("COMPANY " + std::to_string(i), "100", "10.000", "9.000", std::to_string(9 + i % 2) + ".000",
                "12/21");
  }
  Feed(kHeader + "Issue: " + issues + "\n" + rows);
  ASSERT_EQ(QuoteCount(), 60);
  EXPECT_STREQ(QuoteAt(59)->symbol, "S59");
}

TEST_F(CompuServeTest, WithTheCpFamilyIssueNamesBecomeFileNames) {
  core::gConfig.dataFormat = 1;
  Feed(kHeader + "Issue: BRK/B,BRK A\n" +
       Row("BERKSHIRE HATHAWAY CL B", "100", "3000.000", "2990.000", "2995.000", "12/21") +
       Row("BERKSHIRE HATHAWAY CL A", "10", "8950.000", "8900.000", "8925.000", "12/21"));
  core::gConfig.dataFormat = 0;
  EXPECT_EQ(Quotes(), (Named{{"BRK-B", 2995.0f}, {"BRK_A", 8925.0f}}));
}

TEST_F(CompuServeTest, TakeIssueNameKeepsBlanksAndHonoursBackspaces) {
  struct Case {
    std::string list;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"IBM,DEC\n", {"IBM", "DEC"}},
      {"IBM, DEC\n", {"IBM", " DEC"}},
      {"\bIBM\b\bX\n", {"IX"}},
      {"IBM,,DEC\n", {"IBM"}},  // an empty name ends the list
      {"IBM", {"IBM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<std::string> got;
    size_t pos = 0;
    for (IssueName n = TakeIssueName(c.list, pos); !n.text.empty(); n = TakeIssueName(c.list, pos))
      got.push_back(n.text);
    EXPECT_EQ(got, c.names);
  }
  std::string longName(50, 'A');
  size_t pos = 0;
  IssueName n = TakeIssueName(longName + "\n", pos);
  EXPECT_EQ(n.text.size(), size_t(kMaxIssueName));
  EXPECT_TRUE(n.tooLong);
  pos = 0;
  n = TakeIssueName(longName + "\b\b\b\b\b\n", pos);
  EXPECT_FALSE(n.tooLong);
}

TEST_F(CompuServeTest, NotFoundNamesThatCannotBeRecordedAreReportedAndTheQuotesStillAdded) {
  ASSERT_TRUE(core::LoadMessageFile(QRV_SOURCE_DIR "/data/QRV.HLP"));
  ASSERT_EQ(::mkdir(kNoQuoteFileName, 0700), 0);
  std::string ibm = Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", "12/21");
  testing::internal::CaptureStdout();
  Feed(kHeader + "Issue: IBM,XYZ\n" + ibm + "XYZ not found.\n");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Quotes(), (Named{{"IBM", 61.0f}}));
  EXPECT_NE(out.find(kNoQuoteFileName), std::string::npos) << out;
}

TEST_F(CompuServeTest, NotFoundNamesAreAppendedToAnExistingFileWhateverItsCase) {
  dir_.Write("noquote.sym", "OLD\r\n");
  Feed(kHeader + "Issue: XYZ\nXYZ not found.\n");
  EXPECT_EQ(dir_.Read("noquote.sym"), "OLD\r\nXYZ\r\n");
}

}  // namespace
}  // namespace convert
