// CompuServe Quick/Basic Quote screens: rows without tickers matched to the
// requested issues by position, after the names reported not found.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/capture.h"
#include "convert/driver_support.h"
#include "convert/compuserve.h"
#include "convert/conversion.h"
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

class CompuServeTest : public ::testing::Test, protected convtest::ParserWorld {
 protected:
  void SetUp() override {
    dir_.Enter();
    ResetConversion();
    conv_.fileMonth = 12;
    conv_.fileDay = 21;
    SetToday(2026, 12, 22);
  }
  void TearDown() override {
    CloseCaptureFile(conv_.capture);
    dos::SetFakeClock(nullptr);
  }

  void SetToday(int year, int month, int day) {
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
    SetCaptureBytes(conv_.capture, capture);
    std::vector<bool> accepted;
    std::string line;
    while (ReadCaptureLine(conv_.capture, line)) {
      accepted.push_back(CompuServeParse(conv_, line.c_str(), int(line.size())));
    }
    return accepted;
  }

  std::vector<std::pair<std::string, float>> Quotes() {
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
    ResetServiceParsers(conv_);
    ClearQuotes();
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
  EXPECT_EQ(conv_.compuServe.phase, 1);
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
  ASSERT_EQ(conv_.compuServe.phase, 2);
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
    conv_.compuServe.phase = 2;
    SetCaptureBytes(conv_.capture, "GE,GEN,GENIE\n");
    EXPECT_EQ(CompuServeRecognise(conv_, c.line.c_str(), int(c.line.size())), c.accepted);
    std::string rest;
    // A refused line leaves the rest of the capture to the other parsers.
    if (!c.accepted) {
      EXPECT_TRUE(ReadCaptureLine(conv_.capture, rest));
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
    ResetServiceParsers(conv_);
    ClearQuotes();
    SetToday(c.todayYear, c.todayMonth, c.todayDay);
    Feed(kHeader + "Issue: IBM\n" +
         Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", c.update));
    ASSERT_EQ(QuoteCount(), 1);
    EXPECT_EQ(QuoteAt(0)->date, c.expected);
    EXPECT_EQ(conv_.currentDateCode, c.expected);
  }
}

// The session header shows the day its screens were shown: a time of day in
// the rows is that day's, whatever date the capture file got from a copy,
// and the year of a date row counts from it.
TEST_F(CompuServeTest, TheSessionHeadersDayWinsOverTheFilesDate) {
  struct Case {
    const char* what;
    std::string header;  // "" for none
    int fileMonth, fileDay;
    int todayYear, todayMonth, todayDay;
    std::string update;
    int32_t expected;
  };
  const std::string dec21 = "CompuServe Information Service 16:02 EST Monday 21-Dec-2026\n";
  const Case cases[] = {
      {"a time of day, the file copied later", dec21, 12, 24, 2026, 12, 24, "15:59", 0x1261221},
      {"a time of day, converted next year", dec21, 1, 3, 2027, 1, 3, "15:59", 0x1261221},
      {"a date row counts its year from the header", dec21, 1, 3, 2028, 1, 3, "12/18", 0x1261218},
      {"a month after the header's is last year's",
       "CompuServe Information Service 09:30 EST Friday 02-Jan-2027\n", 1, 2, 2027, 1, 2, "12/31", 0x1261231},
      {"the month in any case",
       "CompuServe Information Service 16:02 EST Monday 21-DEC-2026\n", 12, 24, 2026, 12, 24, "15:59", 0x1261221},
      {"no header: the file's day", "", 12, 21, 2026, 12, 22, "15:59", 0x1261221},
      {"a header without a day of the calendar is passed over",
       "CompuServe Information Service 16:02 EST Monday 31-Feb-2026\n", 12, 21, 2026, 12, 22, "15:59",
       0x1261221},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetConversion();
    ClearQuotes();
    conv_.fileMonth = c.fileMonth;
    conv_.fileDay = c.fileDay;
    SetToday(c.todayYear, c.todayMonth, c.todayDay);
    std::vector<bool> accepted = Feed(c.header + kHeader + "Issue: IBM\n" +
                                      Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", c.update));
    if (!c.header.empty()) {
      EXPECT_FALSE(accepted[0]);  // the header is no screen of its own
    }
    ASSERT_EQ(QuoteCount(), 1);
    EXPECT_EQ(QuoteAt(0)->date, c.expected);
  }
}

// A row dated 30 February is its issue's row but no quote: it is said, and
// the rows after it keep their names.
TEST_F(CompuServeTest, RowsOnDaysTheCalendarHasNotAreSaidAndKeepTheirPlace) {
  ASSERT_TRUE(core::LoadMessageFile(QRV_SOURCE_DIR "/data/QRV.HLP"));
  conv_.captureName = "0301.CIS";
  struct Case {
    const char* update;
    int todayYear;
    bool kept;
  };
  const Case cases[] = {
      {"02/30", 2027, false}, {"02/31", 2027, false}, {"04/31", 2027, false},
      {"02/29", 2027, false}, {"02/29", 2028, true},  {"02/28", 2027, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.update) + " in " + std::to_string(c.todayYear));
    ResetServiceParsers(conv_);
    ClearQuotes();
    SetToday(c.todayYear, 3, 1);
    testing::internal::CaptureStdout();
    Feed(kHeader + "Issue: IBM,DEC\n" +
         Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", c.update) +
         Row("DIGITAL EQUIPMENT CORP", "5000", "40.000", "39.000", "39.500", "02/27"));
    std::string out = testing::internal::GetCapturedStdout();
    std::string said = core::FormatMessage(40108, std::string("0301.CIS"), std::string("IBM"),
                                           std::stoi(c.update), std::stoi(c.update + 3));
    if (c.kept) {
      EXPECT_EQ(Quotes(), (Named{{"IBM", 61.0f}, {"DEC", 39.5f}}));
      EXPECT_EQ("", out);
    } else {
      EXPECT_EQ(Quotes(), (Named{{"DEC", 39.5f}}));
      EXPECT_EQ(said, out);
    }
  }
}

// A name that cannot be a symbol keeps its row and is said once, with the
// capture's name; one with control characters never reaches NOQUOTE.SYM.
TEST_F(CompuServeTest, NamesThatCannotBeSymbolsAreSaid) {
  ASSERT_TRUE(core::LoadMessageFile(QRV_SOURCE_DIR "/data/QRV.HLP"));
  conv_.captureName = "1221A.CIS";
  const std::string ibm = Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", "12/21");
  const std::string abc = Row("ABC INDUSTRIES", "700", "10.000", "9.500", "9.750", "12/21");
  const std::string dec = Row("DIGITAL EQUIPMENT CORP", "5000", "40.000", "39.000", "39.500", "12/21");
  struct Case {
    const char* what;
    std::string issues;
    std::vector<std::string> body;
    Named expected;
    std::string said;
    std::string noQuote;
  };
  const Case cases[] = {
      {"longer than 8", "IBM,WIDGETCOA,DEC", {ibm, abc, dec}, {{"IBM", 61.0f}, {"DEC", 39.5f}},
       core::FormatMessage(40106, std::string("1221A.CIS"), std::string("WIDGETCOA"), 8), ""},
      {"cut at the name buffer", "IBM," + std::string(50, 'W') + ",DEC", {ibm, abc, dec},
       {{"IBM", 61.0f}, {"DEC", 39.5f}},
       core::FormatMessage(40106, std::string("1221A.CIS"), std::string(45, 'W') + "...", 8), ""},
      {"an escape sequence", "IBM,A\x1b[2J,DEC", {ibm, abc, dec}, {{"IBM", 61.0f}, {"DEC", 39.5f}},
       core::FormatMessage(40107, std::string("1221A.CIS"), std::string("A^[[2J")), ""},
      {"not found, with a bell", "IBM,X\aY,DEC", {ibm, dec, "X\aY not found.\n"},
       {{"IBM", 61.0f}, {"DEC", 39.5f}},
       core::FormatMessage(40107, std::string("1221A.CIS"), std::string("X^GY")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetServiceParsers(conv_);
    ClearQuotes();
    conv_.refusedSymbols.clear();
    std::remove(kNoQuoteFileName);
    std::string capture = kHeader + "Issue: " + c.issues + "\n" + kColumns;
    for (const std::string& line : c.body) capture += line;
    testing::internal::CaptureStdout();
    Feed(capture + capture);  // twice: said once
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Quotes(), (Named{c.expected[0], c.expected[1], c.expected[0], c.expected[1]}));
    EXPECT_EQ(c.said, out);
    EXPECT_EQ(dir_.Read(kNoQuoteFileName), c.noQuote);
  }
}

// The line reader keeps lines whole up to its limit: an issue line of some
// thousand names is matched whole, and one past the limit is said.
TEST_F(CompuServeTest, LongIssueLinesAreReadWholeOrSaid) {
  ASSERT_TRUE(core::LoadMessageFile(QRV_SOURCE_DIR "/data/QRV.HLP"));
  conv_.captureName = "LONG.CIS";
  std::string issues, rows;
  for (int i = 0; i < 600; ++i) {
    issues += (i ? "," : "") + ("S" + std::to_string(i));
    rows += Row("COMPANY " + std::to_string(i), "100", "10.000", "9.000", "9.500", "12/21");
  }
  ASSERT_GT(issues.size(), 511u);
  Feed(kHeader + "Issue: " + issues + "\n" + rows);
  ASSERT_EQ(QuoteCount(), 600);
  EXPECT_STREQ(QuoteAt(599)->symbol, "S599");

  ResetServiceParsers(conv_);
  ClearQuotes();
  testing::internal::CaptureStdout();
  std::string huge = "Issue: " + std::string(kMaxCaptureLine, 'A') + ",IBM\n";
  Feed(kHeader + huge + Row("INTL BUSINESS MACHINES", "12345", "61.500", "60.250", "61.000", "12/21"));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, QuoteCount());
  EXPECT_EQ(core::FormatMessage(40109, std::string("LONG.CIS"), kMaxCaptureLine), out);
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
    ResetServiceParsers(conv_);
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
