// Whole-program conversion runs, as a script starts them: `qrv -x CAPTURE`
// and its options in a directory of its own, plain progress lines on
// standard output, the converted file's bytes and the exit code.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"
#include "support/run_program.h"
#include "support/tmux.h"

namespace {

using namespace testsupport;

const char* kGenieCapture =
    "Welcome to GEnie Quotes\r\n"
    "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\r\n"
    "459200101  ibm     INTL BUSINESS MACH     COM\r\n"
    "921127, 12345, 61.5, 60.25, 61\r\n"
    "921125, 5000, 60, 59, 59.5\r\n"
    "261221, 100, 150, 148, 149.5\r\n"
    "921127, 99, 61, 60, 61\r\n";

// A CompuServe capture as the service shows it: the session's header with
// its date, then a Basic Quote screen with a time of day in its rows.
const char* kCisCapture =
    "CompuServe Information Service 16:02 EST Monday 21-Dec-2026\r\n"
    "\r\n"
    "Basic Quote BASICQUOTE\r\n"
    "\r\n"
    "Issue: IBM,DEC\r\n"
    "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update\r\n"
    "-------------------------- ------- -------- -------- -------- ------- ------\r\n"
    "INTL BUSINESS MACHINES     1234567   61.500    60.250   61.000  +0.750 12/21\r\n"
    "DIGITAL EQUIPMENT CORP     45000     40.125    39.000   39.500  -0.250 15:59\r\n";

std::string ErrorText(int err) { return std::strerror(err); }

class ConvertBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageFile(dir_);
    core::LoadMessageFile(dir_.File("QRV.HLP"));
  }
  RunResult Qrv(const std::string& args) { return RunIn(dir_.path(), QRV_BINARY, args); }
  TempDir dir_;
};

TEST_F(ConvertBatch, WithoutConvertOnlyAndNoDataDirectoryTheRunSaysSoAfterConverting) {
  dir_.Write("A.CAP", kGenieCapture);
  RunResult r = Qrv("A.CAP");
  EXPECT_EQ(104, r.exitCode) << r.err;  // its quotes are in no data file
  EXPECT_NE(std::string::npos, (r.out + r.err).find(core::MessageText(36896))) << r.out << r.err;
  EXPECT_NE("", dir_.Read("QRVASC.PRN"));
}

// Runs that would lose a file end before anything is written, with exit
// code 30: the converted file named as one of the captures, however it is
// named, and a format file that cannot be read.
struct RefusedCase {
  const char* what;
  const char* args;
  const char* setup;  // shell commands run first in the directory
  int message;        // the error box, with...
  const char* first;  // ...its first value
  const char* second; // ...and its second (a system reason: "errno:N")
};

TEST_F(ConvertBatch, RunsThatWouldLoseAFileAreRefusedBeforeWriting) {
  const std::string enoent = "errno:" + std::to_string(ENOENT);
  const std::string eisdir = "errno:" + std::to_string(EISDIR);
  const RefusedCase cases[] = {
      {"output is the capture", "-a 1221A.CIS -x 1221A.CIS", "", 40100, "1221A.CIS", "1221A.CIS"},
      {"another case, a pattern", "-a 1221a.cis -x '*.CIS'", "", 40100, "1221a.cis", "1221A.CIS"},
      {"appending to it", "-A 1221A.CIS -x 1221A.CIS", "", 40100, "1221A.CIS", "1221A.CIS"},
      {"yesterday's converted file", "-x QRVASC.PRN", "", 40100, "QRVASC.PRN", "QRVASC.PRN"},
      {"another path", "-a sub/../1221A.CIS -x 1221A.CIS", "mkdir sub", 40100, "sub/../1221A.CIS",
       "1221A.CIS"},
      {"a hard link", "-a HARD.PRN -x 1221A.CIS", "ln 1221A.CIS HARD.PRN", 40100, "HARD.PRN", "1221A.CIS"},
      {"a symbolic link", "-a SOFT.PRN -x 1221A.CIS", "ln -s 1221A.CIS SOFT.PRN", 40100, "SOFT.PRN",
       "1221A.CIS"},
      {"the configured output", "-x 1221A.CIS", "printf 'ASCII_OUTPUT_FILE = 1221a.cis\\r\\n' > qrv.cnf", 40100,
       "1221a.cis", "1221A.CIS"},
      {"no format file", "-f MINE -x 1221A.CIS", "", 40101, "MINE.FMT", enoent.c_str()},
      {"a format file that is a folder", "-f MINE -x 1221A.CIS", "mkdir MINE.FMT", 40101, "MINE.FMT",
       eisdir.c_str()},
      {"the configured format file", "-x 1221A.CIS", "printf 'FORMAT_FILE = GONE.FMT\\r\\n' > qrv.cnf", 40101,
       "GONE.FMT", enoent.c_str()},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    InstallMessageFile(dir);
    dir.Write("1221A.CIS", kCisCapture);
    dir.Write("QRVASC.PRN", "yesterday\r\n");
    if (*c.setup) {
      ASSERT_EQ(0, std::system(("cd " + ShellQuote(dir.path()) + " && " + c.setup).c_str()));
    }
    RunResult r = RunIn(dir.path(), QRV_BINARY, c.args);
    EXPECT_EQ(30, r.exitCode) << r.out << r.err;
    std::string second = c.second;
    if (second.rfind("errno:", 0) == 0) second = ErrorText(std::stoi(second.substr(6)));
    EXPECT_NE(std::string::npos, r.err.find(core::FormatMessage(c.message, std::string(c.first), second))) << r.err;
    EXPECT_EQ(kCisCapture, dir.Read("1221A.CIS"));
    EXPECT_EQ("yesterday\r\n", dir.Read("QRVASC.PRN"));
    EXPECT_EQ(std::string::npos, r.out.find("Converting")) << r.out;
  }
}

// A run that converted nothing is no good run: exit code 255, as for a
// capture that matched nothing, with the system's own reason.
struct FailedCase {
  const char* what;
  const char* args;
  const char* setup;
  const char* said;  // in the output or the errors ("errno:N" as the system words it)
};

TEST_F(ConvertBatch, RunsThatConvertNothingEndWith255) {
  const std::string enotdir = "errno:" + std::to_string(ENOTDIR);
  const std::string eisdir = "errno:" + std::to_string(EISDIR);
  const std::string nothing = core::MessageText(36954);
  const std::string unknown =
      core::FormatMessage(40111, std::string("QRVASC.PRN"), std::string("NOTES.TXT"));
  const FailedCase cases[] = {
      {"-x without a capture", "-x", "", nothing.c_str()},
      {"no known screen", "-x NOTES.TXT", "printf 'Dear diary\\r\\n' > NOTES.TXT", unknown.c_str()},
      {"an empty capture", "-x NOTES.TXT", ": > NOTES.TXT", unknown.c_str()},
      {"a folder that is a file", "-x FILE/A.CIS", ": > FILE", enotdir.c_str()},
      {"a folder that is a file, a pattern", "-x 'FILE/*.CIS'", ": > FILE", enotdir.c_str()},
      {"a capture that is a folder", "-x DIR.CIS", "mkdir DIR.CIS", eisdir.c_str()},
  };
  for (const FailedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    InstallMessageFile(dir);
    if (*c.setup) {
      ASSERT_EQ(0, std::system(("cd " + ShellQuote(dir.path()) + " && " + c.setup).c_str()));
    }
    RunResult r = RunIn(dir.path(), QRV_BINARY, c.args);
    EXPECT_EQ(255, r.exitCode) << r.out << r.err;
    std::string said = c.said;
    if (said.rfind("errno:", 0) == 0) said = ": " + ErrorText(std::stoi(said.substr(6)));
    EXPECT_NE(std::string::npos, (r.out + r.err).find(said)) << r.out << r.err;
  }
}

// A folder the user may not read: the system's reason, never "No such
// file". Root reads every folder, so as root the program runs as nobody.
TEST_F(ConvertBatch, AFolderWithoutReadPermissionSaysSo) {
  InstallMessageFile(dir_);
  std::filesystem::create_directory(dir_.File("caps"));
  dir_.Write("caps/a.cis", kCisCapture);
  ASSERT_EQ(0, ::chmod(dir_.path().c_str(), 0777));
  ASSERT_EQ(0, ::chmod(dir_.File("caps").c_str(), 0300));  // may be passed, not listed
  std::string program = ShellQuote(QRV_BINARY);
  if (::geteuid() == 0) program = "setpriv --reuid=65534 --regid=65534 --clear-groups " + program;
  for (const char* pattern : {"caps/A.CIS", "'caps/*.CIS'"}) {
    SCOPED_TRACE(pattern);
    RunResult r = RunIn(dir_.path(), "/bin/sh", "-c " + ShellQuote(program + " -x " + pattern));
    ::chmod(dir_.File("caps").c_str(), 0300);
    EXPECT_EQ(255, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.err.find(": " + ErrorText(EACCES))) << r.err;
  }
  ::chmod(dir_.File("caps").c_str(), 0755);
}

// Quotes the conversion refuses are said, one console line each with the
// capture's name, and the rest is converted: nothing goes missing in
// silence, and nothing from outside reaches a file or the screen raw.
struct SaidCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  const char* args;
  std::vector<std::string> said;  // lines the output must hold
  std::string converted;          // QRVASC.PRN afterwards
  std::string noQuote;            // NOQUOTE.SYM afterwards
};

TEST_F(ConvertBatch, RefusedQuotesAreSaidAndTheRestConverted) {
  using namespace std::string_literals;
  const std::string genieHead =
      "Welcome to GEnie Quotes\r\nCUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\r\n";
  // Rows show no year: the session header's day gives it, whenever the test runs.
  const std::string cisHeader = "CompuServe Information Service 16:02 EST Monday 21-Dec-2026\r\n";
  const std::string cisScreen =
      "Basic Quote BASICQUOTE\r\n"
      "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update\r\n";
  auto cisRow = [](const std::string& name, const std::string& update) {
    std::string line = name;
    line.resize(27, ' ');
    line += "1000      2.000     1.000     1.500   +0.000";
    line.resize(71, ' ');
    return line + update + "\r\n";
  };
  auto tickerRow = [](const std::string& symbol) {
    std::string line = " " + symbol;
    line.resize(9, ' ');
    line += "       100     2.000     1.000     1.500     +0.000";
    line.resize(62, ' ');
    return line + "12/21\r\n";
  };
  auto hqLine = [](const std::string& date, const std::string& high, const std::string& low,
                   const std::string& close, const std::string& volume) {
    std::string line(55, ' ');
    line.replace(0, date.size(), date);
    line.replace(8, high.size(), high);
    line.replace(20, low.size(), low);
    line.replace(31, close.size(), close);
    line.replace(42, volume.size(), volume);
    return line + "\r\n";
  };
  // An issue line of 630 characters: every name keeps its row.
  std::string longIssues, longRows, longConverted;
  for (int i = 0; i < 70; ++i) {
    std::string name = "SYMB" + std::to_string(1000 + i).substr(1);
    longIssues += (i ? "," : "") + name;
    longRows += cisRow("COMPANY " + name, "12/21");
    longConverted += name + ",1261221,2.000,1.000,1.500,1000\r\n";
  }
  const SaidCase cases[] = {
      {"an issue line longer than 511 characters",
       {{"C.CIS", cisHeader + cisScreen + "Issue: " + longIssues + "\r\n" + longRows}},
       "-f 2 -x C.CIS",
       {},
       longConverted, ""},
      {"a day after today",
       {{"G.CAP", genieHead + "459200101  IBM     INTL BUSINESS MACH     COM\r\n"
                  "921127, 100, 2, 1, 1.5\r\n591231, 100, 2, 1, 1.5\r\n"}},
       "-f 2 -x G.CAP",
       {core::FormatMessage(40105, "G.CAP"s, "IBM"s, 12, 31, 2059)},
       "IBM,921127,2.000,1.000,1.500,100\r\n", ""},
      {"NUL bytes in the capture",
       {{"G.CAP", genieHead + "459200101  IBM     INTL BUSINESS MACH     COM\r\n"
                  "921127, 100, 2, 1, 1.5\r\n\0\r\n\0\0"s + "921130, 100, 2, 1, 1.5\r\n"}},
       "-f 2 -x G.CAP",
       {},
       "IBM,921127,2.000,1.000,1.500,100\r\nIBM,921130,2.000,1.000,1.500,100\r\n", ""},
      {"a ticker with an escape sequence",
       {{"G.CAP", genieHead + "459200101  a\x1b]2;X  INTL BUSINESS MACH     COM\r\n921127, 100, 2, 1, 1.5\r\n" +
                  genieHead + "459200101  ibm     INTL BUSINESS MACH     COM\r\n921127, 100, 2, 1, 1.5\r\n"}},
       "-f 2 -x G.CAP",
       {core::FormatMessage(40107, "G.CAP"s, "A^[]2;X"s)},
       "IBM,921127,2.000,1.000,1.500,100\r\n", ""},
      {"a ticker-table symbol with an escape sequence, in the debug lines",
       {{"T.CIS", " Ticker   Volume      High       Low      Last     Change    Update\r\n" +
                  tickerRow("A\x1b[2J") + tickerRow("IBM")}},
       "-! -f 4 -x T.CIS",  // the table shows no year: a format without the date
       {core::FormatMessage(40107, "T.CIS"s, "A^[[2J"s), "\nA^[[2J,"},
       "IBM,1.500\r\n", ""},
      {"a ticker longer than a symbol",
       {{"G.CAP", genieHead + "459200101  widgetcoa  WIDGETS              COM\r\n921127, 100, 2, 1, 1.5\r\n" +
                      "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\r\n"
                      "459200101  IBM     INTL BUSINESS MACH     COM\r\n921127, 100, 2, 1, 1.5\r\n"}},
       "-f 2 -x G.CAP",
       {core::FormatMessage(40106, "G.CAP"s, "WIDGETCOA"s, 8)},
       "IBM,921127,2.000,1.000,1.500,100\r\n", ""},
      {"a CompuServe name with control characters, not found",
       {{"C.CIS", cisHeader + cisScreen + "Issue: IBM,X\x1b[2J,DEC\r\n" + cisRow("INTL BUSINESS MACHINES", "12/21") +
                  cisRow("DIGITAL EQUIPMENT", "12/21") + "X\x1b[2J not found.\r\n"}},
       "-f 2 -x C.CIS",
       {core::FormatMessage(40107, "C.CIS"s, "X^[[2J"s)},
       "DEC,1261221,2.000,1.000,1.500,1000\r\nIBM,1261221,2.000,1.000,1.500,1000\r\n", ""},
      {"a CompuServe row on 30 February",
       {{"C.CIS", "CompuServe Information Service 16:02 EST Sunday 01-Mar-2026\r\n" + cisScreen +
                  "Issue: IBM,DEC\r\n" + cisRow("INTL BUSINESS MACHINES", "02/30") + cisRow("DIGITAL EQUIPMENT", "02/26")}},
       "-f 2 -x C.CIS",
       {core::FormatMessage(40108, "C.CIS"s, "IBM"s, 2, 30)},
       "DEC,1260226,2.000,1.000,1.500,1000\r\n", ""},
      {"a //HQ word longer than seven is cut",
       {{"HQ.TXT", "STOCK ABCDEFGHIJ\r\n" + hqLine("11/27/92", "61 1/2", "60 1/4", "61", "12345")}},
       "-f 2 -x HQ.TXT",
       {},
       "ABCDEFG,921127,61.500,60.250,61.000,12345\r\n", ""},
      {"a translation file that is a folder",
       {{"C.CIS", cisHeader + cisScreen + "Issue: IBM\r\n" + cisRow("INTL BUSINESS MACHINES", "12/21")}, {"CIS.XLT/x", ""}},
       "-f 2 -x C.CIS",
       {core::FormatMessage(40103, "CIS.XLT"s, ErrorText(EISDIR))},
       "IBM,1261221,2.000,1.000,1.500,1000\r\n", ""},
      {"two translations cut to one",
       {{"C.CIS", cisHeader + cisScreen + "Issue: AAA,BBB\r\n" + cisRow("A CO", "12/21") + cisRow("B CO", "12/21")},
        {"CIS.XLT", "WIDGETCOA=AAA\r\nWIDGETCOB=BBB\r\n"}},
       "-f 2 -x C.CIS",
       {core::FormatMessage(40104, "CIS.XLT"s, "WIDGETCOA"s, "WIDGETCOB"s, "WIDGETCO"s)},
       "BBB,1261221,2.000,1.000,1.500,1000\r\nWIDGETCO,1261221,2.000,1.000,1.500,1000\r\n", ""},
      {"a format file of an unknown TYPE",
       {{"G.CAP", genieHead + "459200101  IBM     INTL BUSINESS MACH     COM\r\n921127, 100, 2, 1, 1.5\r\n"},
        {"MINE.FMT", "TYPE = CVS\r\nSYMBOL = (1)\r\nCLOSE = (2)\r\n"}},
       "-f MINE -x G.CAP",
       {core::FormatMessage(40102, "MINE.FMT"s, "CVS"s)},
       "IBM,1.500\r\n", ""},
  };
  for (const SaidCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    InstallMessageFile(dir);
    for (const auto& [name, bytes] : c.files) {
      std::filesystem::path path(dir.File(name));
      std::filesystem::create_directories(path.parent_path());
      dir.Write(name, bytes);
    }
    RunResult r = RunIn(dir.path(), QRV_BINARY, c.args);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    for (const std::string& line : c.said) EXPECT_NE(std::string::npos, r.out.find(line)) << r.out;
    EXPECT_EQ(c.converted, dir.Read("QRVASC.PRN"));
    EXPECT_EQ(c.noQuote, dir.Read("NOQUOTE.SYM"));
    EXPECT_EQ(std::string::npos, (r.out + r.err).find('\x1b')) << "an escape reached the console";
  }
}

// The session header dates a capture's times of day: a copy made days
// later (the file's date) changes nothing.
TEST_F(ConvertBatch, TheSessionHeadersDayDatesTheTimesOfDay) {
  dir_.Write("1221A.CIS", kCisCapture);
  ASSERT_EQ(0, std::system(("touch -d '2026-12-23 09:00' " + ShellQuote(dir_.File("1221A.CIS"))).c_str()));
  RunResult r = Qrv("-f 2 -x 1221A.CIS");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("DEC,1261221,40.125,39.000,39.500,45000\r\nIBM,1261221,61.500,60.250,61.000,1234567\r\n",
            dir_.Read("QRVASC.PRN"));
}

TEST_F(ConvertBatch, HelpAndUnknownOptions) {
  RunResult r = Qrv("-h");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("qrv [option ...] [capture file]")) << r.out;
  r = Qrv("-q -x A.CAP");
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ(0u, r.out.find(core::FormatMessage(36901, 'q'))) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("qrv [option ...] [capture file]")) << r.out;
}

TEST_F(ConvertBatch, AFullQuoteTableEndsTheProgramWith255) {
  std::string capture = "Welcome to GEnie Quotes\n"
                        "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n"
                        "459200101  IBM     INTL BUSINESS MACH     COM\n";
  for (int i = 0; i < 21500; ++i) capture += "921127, " + std::to_string(i) + ", 2, 1, 1.5\n";
  dir_.Write("BIG.CAP", capture);
  RunResult r = Qrv("-x BIG.CAP");
  EXPECT_EQ(255, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find(core::FormatMessage(38928, 21500, std::string("BIG.CAP")))) << r.out;
}

// In a terminal the conversion shows its console above a status window.
// The error pop-up of a capture that cannot be read waits for a key: the
// moment to look at the screen.
TEST_F(ConvertBatch, InATerminalTheStatusWindowNamesTheService) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  dir_.Write("A.CAP", kGenieCapture);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", dir_.File("B.CAP").c_str());
  ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  TmuxSession s(dir_.path(), ShellQuote(QRV_BINARY) + " -x '*.CAP'");
  ASSERT_TRUE(s.WaitFor("Cannot open the capture file B.CAP")) << s.Screen();
  std::string screen = s.Screen();
  EXPECT_NE(std::string::npos, screen.find(core::MessageText(38919))) << screen;
  EXPECT_NE(std::string::npos, screen.find(core::FormatMessage(38926, core::MessageText(38965)))) << screen;
  EXPECT_NE(std::string::npos, screen.find("Converting capture file A.CAP")) << screen;
  s.Keys("Enter");
  // The conversion's window closes, and the run ends at a key (or after
  // five seconds).
  ASSERT_TRUE(s.WaitGone(core::MessageText(38919))) << s.Screen();
  EXPECT_EQ(255, s.PressUntilExit("Space", 4));  // the status word -1, as its low byte
  ::close(fd);
  // The readable capture was still converted and written.
  EXPECT_NE(std::string::npos, dir_.Read("QRVASC.PRN").find("\"IBM\",\"11/27/92\""));
}

}  // namespace
