// Whole-program conversions of captures as an investor saves them: several
// screens per file, prompts and chatter between them, form feeds, trailing
// blanks, CR LF or LF. Every converted line must read back through the
// scan formats of the shipped message file, and every file written must
// have DOS line ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/messages.h"
#include "support/faketime.h"
#include "support/golden.h"
#include "support/run_program.h"

namespace {

using namespace testsupport;

// A screen line with texts at the given columns (counted from 0).
std::string At(std::initializer_list<std::pair<size_t, std::string>> pieces) {
  // The line only ever grows: it is filled with blanks up to the end of a piece, then the piece is
  // written over them. Gaps therefore stay blank, and where pieces overlap the later one wins.
  std::string line;
  for (const auto& p : pieces) {
    if (line.size() < p.first + p.second.size()) line.resize(p.first + p.second.size(), ' ');
    line.replace(p.first, p.second.size(), p.second);
  }
  return line;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  // The end follows the last line too, so every capture built here finishes with a complete line.
  for (const std::string& l : lines) text += l + end;
  return text;
}

// The conversions run on 6 January 2027, the captures saved the day
// before: the screens that show no year are dated in January, so they
// belong to 2027, whose date codes start with 127.
const char* kToday = "2027-01-06 10:00:00";
const char* kSaved = "2027-01-05 16:30";

std::string WithYear(std::string text) {
  // "{Y}0105" becomes "1270105", the code for 5 January 2027. The loop ends because the
  // replacement text never contains the marker.
  for (size_t at; (at = text.find("{Y}")) != std::string::npos;) text.replace(at, 3, "127");
  return text;
}

const std::string kCisHeader =
    "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update";

// Numbers start under "Volume" and the date under "Update". A name over 27 characters or a number
// text over 44 would be partly overwritten by the next piece.
std::string CisRow(const std::string& name, const std::string& numbers, const std::string& update) {
  return At({{0, name}, {27, numbers}, {71, update}});
}

// The id becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct CaptureCase {
  const char* id;
  const char* file;
  std::string bytes;
  std::string format2;  // the expected converted file in line format 2, "{Y}" for this year
};

std::vector<CaptureCase> Cases() {
  std::vector<CaptureCase> cases;
  // The rows show names without symbols; the symbols come from the "Issue:" line before them. XYZ
  // has no row and gives no quote. Expected lines hold symbol, date, high, low, close and volume,
  // sorted by symbol rather than in capture order, so DEC comes before IBM.
  cases.push_back(
      {"CompuServeScreensWithPromptsAndFormFeeds", "0105A.CIS",
       Join({"CompuServe Information Service 16:02 EST Monday 05-Jan   ", "",
             "\fQuick Quote QQUOTE   ", "", "Issue: IBM,DEC,XYZ   ", kCisHeader + "   ",
             "-------------------------- ------- -------- -------- -------- ------- ------",
             CisRow("INTL BUSINESS MACHINES", "1234567   61.500    60.250   61.000  +0.750", "01/05") + "  ",
             CisRow("DIGITAL EQUIPMENT CORP", "45000     40.125    39.000   39.500  -0.250", "01/05"),
             "XYZ not found.", "", "Press <CR> for more !", "", "\fBasic Quote BASICQUOTE", "Issue: GE",
             kCisHeader, CisRow("GENERAL ELECTRIC CO", "300000    72.000    71.250   71.500   0.000", "01/02"),
             "Enter choice !"},
            "\r\n"),
       "DEC,{Y}0105,40.125,39.000,39.500,45000\r\n"
       "GE,{Y}0102,72.000,71.250,71.500,300000\r\n"
       "IBM,{Y}0105,61.500,60.250,61.000,1234567\r\n"});
  // Here the symbol stands in the row itself. The capture ends its lines with LF alone, yet the
  // converted lines must end with CR LF.
  cases.push_back(
      {"TickerTableWithLfEnds", "TICKERS.CAP",
       Join({"Ticker table follows", " Ticker   Volume      High       Low      Last     Change    Update",
             At({{1, "IBM"}, {9, "1234567"}, {20, "61.500"}, {30, "60.250"}, {40, "61.000"}, {51, "+0.750"}, {62, "01/05"}}),
             At({{1, "T"}, {9, "700000"}, {20, "22.000"}, {30, "21.500"}, {40, "21.750"}, {51, "-0.125"}, {62, "01/05"}}),
             "Enter choice !"},
            "\n"),
       "IBM,{Y}0105,61.500,60.250,61.000,1234567\r\n"
       "T,{Y}0105,22.000,21.500,21.750,700000\r\n"});
  std::string genieHeader = "Tick  Description               TP C Date    H  High     Low      Close    Volume";
  std::string genieHeaderB = genieHeader;
  // Position 45 holds the "H" between "Date" and "High". With a "B" there, the rows carry two
  // prices instead of three.
  genieHeaderB[45] = 'B';
  // Rows run newest first but are expected oldest first within a symbol. The letter in column 35
  // joins the symbol: BRK with A gives BRKA, and with a P in column 32 as well, XYZ gives XYZ.A.
  // Under the "B" heading, "400 410 77" becomes low 400, high and close 410, volume 77.
  cases.push_back(
      {"GenieClosingQuoteTables", "0105.GEN",
       Join({"GEnie  Page 1", "Enter #, <P>revious, or <H>elp?", "", genieHeader,
             At({{0, "IBM"}, {6, "INTL BUSINESS MACH"}, {37, "01/05 61.5 60.25 61 12345"}}),
             At({{0, "IBM"}, {6, "INTL BUSINESS MACH"}, {37, "01/02 60.5 59.25 60 10000"}}),
             "Press <RETURN> to continue?", genieHeader,
             At({{0, "XYZ"}, {6, "XYZ CORP PFD"}, {32, "P"}, {35, "A"}, {37, "01/05 10.5 10.25 10.5 500"}}),
             At({{0, "XYZ"}, {6, "XYZ CORP PFD"}, {32, "P"}, {35, "A"}, {37, "01/02 10.4 10.2 10.3 400"}}),
             genieHeaderB, At({{0, "BRK"}, {6, "BERKSHIRE"}, {35, "A"}, {37, "01/05 400 410 77"}}),
             At({{0, "BRK"}, {6, "BERKSHIRE"}, {35, "A"}, {37, "01/02 399 405 70"}})},
            "\r\n"),
       "BRKA,{Y}0102,405.000,399.000,405.000,70\r\n"
       "BRKA,{Y}0105,410.000,400.000,410.000,77\r\n"
       "IBM,{Y}0102,60.500,59.250,60.000,10000\r\n"
       "IBM,{Y}0105,61.500,60.250,61.000,12345\r\n"
       "XYZ.A,{Y}0102,10.400,10.200,10.300,400\r\n"
       "XYZ.A,{Y}0105,10.500,10.250,10.500,500\r\n"});
  // Fields arrive as date, volume, high, low, close. Three date forms must land in the right
  // century: 991231 stays 991231, 000103 becomes 1000103 for the year 2000, and 20261221 becomes
  // 1261221. The lower-case ticker is expected in capitals.
  cases.push_back(
      {"GenieQuotesHistoryAcrossTheCentury", "HIST.GEN",
       Join({"Welcome to GEnie Quotes", "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION",
             "459200101  ibm     INTL BUSINESS MACH     COM", "991231, 5000, 60, 59, 59.5",
             "000103, 6000, 61, 60, 60.5", "20261221, 100, 150, 148, 149.5"},
            "\n"),
       "IBM,991231,60.000,59.000,59.500,5000\r\n"
       "IBM,1000103,61.000,60.000,60.500,6000\r\n"
       "IBM,1261221,150.000,148.000,149.500,100\r\n"});
  auto hqLine = [](const char* date, const char* high, const char* low, const char* close, const char* volume) {
    // The blank at column 54 pads every line to 55 columns. An empty close writes nothing and
    // leaves its column blank.
    return At({{0, date}, {8, high}, {20, low}, {31, close}, {42, volume}, {54, " "}});
  };
  // Fractions become decimals, so "59 7/8" reads 59.875. The row without a close takes its high,
  // 60.750. Under BID and ASKED the lower price comes first, so 39 and 40 give high 40 and low 39.
  // The industrials go out as DJ-30 with their volume times ten: 20000 becomes 200000.
  cases.push_back(
      {"DowJonesHqStocksAndIndustrials", "HQ.DJ",
       Join({"//HQ", "ENTER QUERY", "STOCK IBM", " DATE      HIGH      LOW     CLOSE     VOLUME",
             hqLine("12/21/26", "61 1/2", "60 1/4", "61", "12345"), hqLine("12/18/26", "60 3/4", "59 7/8", "", "9000"),
             "\f", "STOCK DEC", " DATE      BID       ASKED   CLOSE     VOLUME", hqLine("12/21/26", "39", "40", "39 1/2", "4500"),
             "INDUSTRIALS", " DATE      HIGH      LOW     CLOSE     VOLUME",
             hqLine("12/31/99", "11500", "11400", "11497", "20000")},
            "\r\n"),
       "DEC,1261221,40.000,39.000,39.500,4500\r\n"
       "DJ-30,991231,11500.000,11400.000,11497.000,200000\r\n"
       "IBM,1261218,60.750,59.875,60.750,9000\r\n"
       "IBM,1261221,61.500,60.250,61.000,12345\r\n"});
  // The first piece holds date and volume together, since their distance varies with the length of
  // the year.
  auto tlLine = [](const char* start, const char* high, const char* low, const char* close) {
    return At({{0, start}, {28, high}, {44, low}, {57, close}});
  };
  // Volumes come in shares and go out in hundreds: 1234500 becomes 12345 and 500 becomes 5. Years
  // of two and four digits are mixed on purpose, and the second issue has rows without a column
  // heading of its own.
  cases.push_back(
      {"DowJonesTradeline", "TL.DJ",
       Join({"Dow Jones News/Retrieval", "                            TRADELINE (R)", "", "Issue:  ibm   INTL BUS MACH",
             "DATE        VOLUME          HIGH            LOW          CLOSE",
             tlLine("12/21/2026 1234500", "61.5", "60.25", "61"), tlLine("12/18/26 1000000", "60 1/2", "59 1/4", "60"),
             "Issue:  dec", tlLine("12/21/99 500", "40", "39", "39.5")},
            "\r\n"),
       "DEC,991221,40.000,39.000,39.500,5\r\n"
       "IBM,1261218,60.500,59.250,60.000,10000\r\n"
       "IBM,1261221,61.500,60.250,61.000,12345\r\n"});
  // Rows carry no date; the page heading above them supplies it. 19 December 2026 is a Saturday,
  // and its figures are expected under Friday, 1261218. A fund's single price fills high, low and
  // close. The NYSE volume, given in thousands, appears twice: as the volume of NYSE and as the
  // price of NVOL, both 201340000. B.BRK is expected as BRK.
  cases.push_back(
      {"ProdigyPagesAndMarketIndicators", "PRODIGY.TXT",
       Join({"\f PRODIGY(R) interactive personal service   12/21/26   4:15 PM", "Quote Track: Portfolio",
             "SYMBOL    LAST       CHANGE     OPEN       HIGH       LOW        VOLUME",
             At({{0, "IBM"}, {10, "61 1/2"}, {18, "+1/2"}, {29, "61"}, {40, "62"}, {51, "60 1/4"}, {64, "1234500"}}),
             At({{0, "B.BRK"}, {10, "400"}, {29, "399"}, {40, "410"}, {51, "398"}, {64, "7700"}}),
             "Quote Track: Mutual Funds", At({{0, "ABCDX"}, {7, "12.34"}}),
             " PRODIGY(R) interactive personal service   12/19/26   2:00 PM", "NYSE", "  NYSE Comp  229.5",
             "  NYSE Volume 201340", "  Prime rate   6.00", "Copyright 2026 Prodigy Services"},
            "\r\n"),
       "ABCDX,1261221,12.340,12.340,12.340,0\r\n"
       "BRK,1261221,410.000,398.000,400.000,77\r\n"
       "IBM,1261221,62.000,60.250,61.500,12345\r\n"
       "NVOL,1261218,201340000.000,201340000.000,201340000.000,0\r\n"
       "NYSE,1261218,229.500,229.500,229.500,201340000\r\n"
       "PRMR,1261218,6.000,6.000,6.000,0\r\n"});
  return cases;
}

class UserCapture : public ::testing::TestWithParam<CaptureCase> {
 protected:
  void SetUp() override {
    InstallMessageFile(dir_);
    // Loads the message file into the test's own process as well, because FieldsRead takes its
    // scan formats from there and not from the program under test.
    core::LoadMessageFile(dir_.File("QRV.HLP"));
    libFaketime_ = FindLibFaketime();
    // A fatal failure in SetUp keeps the test body from running, so no conversion is tried with
    // the real clock.
    ASSERT_FALSE(libFaketime_.empty()) << "libfaketime is not installed; `make test` installs it";
  }
  // Writes the capture, dated as saved the day before.
  void WriteCapture(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    // The time is set after the write, since writing would move it to the present again.
    std::time_t saved;
    ASSERT_TRUE(golden::ParseDateTime(kSaved, saved));
    ASSERT_TRUE(golden::SetFileTime(dir_.File(name), saved));
  }
  RunResult Qrv(const std::string& args) {
    // The clock stands still at kToday, which fixes the year given to dates that show none.
    return RunIn(dir_.path(), QRV_BINARY, args, FrozenClockWords(libFaketime_, kToday));
  }
  TempDir dir_;
  std::string libFaketime_;
};

// Each line keeps its line end, and a last piece without one is returned too, so the callers' CR
// LF checks also catch an unfinished line. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl + 1 - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// How many fields the line format's scan text of the message file fills.
int FieldsRead(int format, const std::string& line) {
  char symbol[16];
  int m = 0, d = 0, y = 0;
  float f[8];
  // A leading quotation mark picks the scan format for 0 and 1. These read the date as three
  // integers, while format 2 reads it as one float; a code such as 1270105 is below 2^24 and fits
  // a float exactly. The result is sscanf's count of filled fields.
  switch (format) {
    case 0:
    case 1:
      return std::sscanf(line.c_str(), core::MessageText(line[0] == '"' ? 36915 : 36916).c_str(), symbol, &m, &d,
                         &y, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    case 2:
      return std::sscanf(line.c_str(), core::MessageText(36914).c_str(), symbol, &f[0], &f[1], &f[2], &f[3], &f[4]);
    default:
      return std::sscanf(line.c_str(), core::MessageText(36912).c_str(), symbol, &f[0], &f[1], &f[2], &f[3], &f[4],
                         &f[5], &f[6]);
  }
}

// The first run checks the values exactly, in format 2 and the default output file. The loop after
// it converts the same capture in formats 0 to 3 and checks only the number of lines, their ends
// and whether they scan completely.
TEST_P(UserCapture, ConvertsAndEveryLineReadsBack) {
  const CaptureCase& c = GetParam();
  WriteCapture(c.file, c.bytes);
  RunResult r = Qrv(std::string("-f 2 -x ") + c.file);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(WithYear(c.format2), dir_.Read("QRVASC.PRN")) << r.out;

  // Indexed by line format. Format 0, for example, needs 8: the symbol, three date parts and four
  // numbers.
  const int kNeeded[] = {8, 10, 6, 8};
  for (int format = 0; format <= 3; ++format) {
    r = Qrv("-f " + std::to_string(format) + " -a F.PRN -x " + c.file);
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> lines = Lines(dir_.Read("F.PRN"));
    // Every format writes to the same F.PRN, so the count also shows that a run replaces the file
    // instead of adding to it. Only lines are counted here, so the "{Y}" marker can stay.
    EXPECT_EQ(Lines(c.format2).size(), lines.size()) << "format " << format;
    for (const std::string& line : lines) {
      // Must stop the test, because size() - 2 would wrap around on a shorter line.
      ASSERT_GE(line.size(), 2u);
      EXPECT_EQ("\r\n", line.substr(line.size() - 2)) << "format " << format << ": " << line;
      EXPECT_EQ(kNeeded[format], FieldsRead(format, line)) << "format " << format << ": " << line;
    }
  }
  std::string noQuote = dir_.Read("NOQUOTE.SYM");
  for (const std::string& line : Lines(noQuote)) EXPECT_EQ("\r\n", line.substr(line.size() - 2)) << line;
}

INSTANTIATE_TEST_SUITE_P(Services, UserCapture, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.id); });

// These runs use the real clock, unlike those of UserCapture, so their capture has to show its
// year.
class UserRun : public ::testing::Test {
 protected:
  void SetUp() override { InstallMessageFile(dir_); }
  // Runs a shell command line in the directory; its exit code.
  int Shell(const std::string& line) {
    std::string cmd = "cd " + ShellQuote(dir_.path()) + " && " + line;
    int status = std::system(cmd.c_str());
    // A shell ended by a signal, or one that could not be started, gives -1, which no exit code
    // can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDir dir_;
};

const char* kTradeline =
    "                            TRADELINE (R)\r\n"
    "Issue:  ibm\r\n"
    "12/21/26 1234500            61.5            60.25        61\r\n";
// The default line format, with symbol and date in quotation marks; the 1234500 shares appear as
// 12345 hundreds.
const char* kTradelineLine = "\"IBM\",\"12/21/26\",61.500,60.250,61.000,12345\r\n";

// The converted file belongs to its quotes, whatever the standard streams
// of the program were when cron or a script started it.
TEST_F(UserRun, ClosedStandardStreamsNeverWriteIntoTheConvertedFile) {
  dir_.Write("A.DJ", kTradeline);
  struct Case {
    const char* redirections;
    const char* capture;
    std::string converted;
  } cases[] = {{">&- 2>/dev/null", "A.DJ", kTradelineLine},  // progress lines
               {">/dev/null 2>&-", "NONE.DJ", ""}};         // the error that no capture matched
  for (const Case& c : cases) {
    // Removes the file of the case before, so that its line cannot be taken for output of this
    // one. In the first case there is nothing to remove.
    std::remove(dir_.File("QRVASC.PRN").c_str());
    // Standard input stays open on /dev/null, which keeps descriptor 0 taken and leaves the closed
    // stream's number as the lowest free one. The exit code is not checked; only the file's
    // content counts.
    Shell(ShellQuote(QRV_BINARY) + " -x " + c.capture + " </dev/null " + c.redirections);
    EXPECT_EQ(c.converted, dir_.Read("QRVASC.PRN")) << c.redirections;
  }
}

}  // namespace
