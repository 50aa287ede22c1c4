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

TEST_F(ConvertBatch, ConvertsAndStopsWithPlainProgressLines) {
  dir_.Write("GENIE.CAP", kGenieCapture);
  RunResult r = Qrv("-x GENIE.CAP");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(
      "\"IBM\",\"11/25/92\",60.000,59.000,59.500,5000\r\n"
      "\"IBM\",\"11/27/92\",61.500,60.250,61.000,12345\r\n"
      "\"IBM\",\"12/21/26\",150.000,148.000,149.500,100\r\n",
      dir_.Read("QRVASC.PRN"));
  std::string service = core::MessageText(38965);
  std::string expected = core::FormatMessage(38920, 21500) + core::FormatMessage(38927, std::string("GENIE.CAP")) +
                         core::FormatMessage(38930, 4, service, std::string("GENIE.CAP")) + "Sorting 4 quotes\n" +
                         core::FormatMessage(38933, std::string("QRVASC.PRN")) + core::FormatMessage(38934, 3, 1);
  EXPECT_EQ(expected, r.out);
  EXPECT_EQ("", r.err);
}

TEST_F(ConvertBatch, OptionsPickTheFormatTheFileAndTheTranslation) {
  dir_.Write("A.CAP", kGenieCapture);
  dir_.Write("genie.xlt", "IBMX=IBM\r\n");
  RunResult r = Qrv("-f 3 -a OUT.PRN -x '*.cap'");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(
      "IBMX,921125,59.500,60.000,59.000,59.500,5000,0\r\n"
      "IBMX,921127,61.000,61.500,60.250,61.000,12345,0\r\n"
      "IBMX,1261221,149.500,150.000,148.000,149.500,100,0\r\n",
      dir_.Read("OUT.PRN"));
  EXPECT_EQ("", dir_.Read("QRVASC.PRN"));
}

TEST_F(ConvertBatch, ConfigurationFileSettingsApply) {
  dir_.Write("A.CAP", kGenieCapture);
  dir_.Write("qrv.cnf", "ASCII_OUTPUT_FORMAT = 4\r\nASCII_OUTPUT_FILE = DAY.PRN\r\n");
  RunResult r = Qrv("-x A.CAP");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("IBM,59.500\r\nIBM,61.000\r\nIBM,149.500\r\n", dir_.Read("DAY.PRN"));
}

TEST_F(ConvertBatch, AFormatFileWritesTheUsersLayout) {
  dir_.Write("A.CAP", kGenieCapture);
  dir_.Write("MINE.FMT", "TYPE = CSV\r\nSYMBOL = (1)\r\nDATE = (2)\r\nCLOSE = (3)\r\nVOLUME = (4)\r\n");
  RunResult r = Qrv("-f MINE -x A.CAP");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("IBM,921125,59.500,5000\r\nIBM,921127,61.000,12345\r\nIBM,1261221,149.500,100\r\n",
            dir_.Read("QRVASC.PRN"));
}

TEST_F(ConvertBatch, OutputThatCannotBeCreatedEndsWith30) {
  dir_.Write("A.CAP", kGenieCapture);
  RunResult r = Qrv("-a nodir/OUT.PRN -x A.CAP");
  EXPECT_EQ(30, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("nodir/OUT.PRN")) << r.err;
}

TEST_F(ConvertBatch, NoMatchingCaptureSaysSoAndFails) {
  dir_.Write("QRVASC.PRN", "yesterday\r\n");
  RunResult r = Qrv("-x '*.GEN'");
  EXPECT_EQ(255, r.exitCode);  // the status word -1, as its low byte
  EXPECT_NE(std::string::npos, r.err.find("*.GEN")) << r.err;
  EXPECT_EQ("", dir_.Read("QRVASC.PRN"));  // opened for writing, as always
}

TEST_F(ConvertBatch, WithoutConvertOnlyOneLineSaysUpdatingIsNotThereYet) {
  dir_.Write("A.CAP", kGenieCapture);
  RunResult r = Qrv("A.CAP");
  EXPECT_EQ(0, r.exitCode) << r.err;
  size_t last = r.out.rfind('\n', r.out.size() - 2);
  ASSERT_NE(std::string::npos, last) << r.out;
  std::string lastLine = r.out.substr(last + 1);
  EXPECT_NE(std::string::npos, lastLine.find("not available yet")) << r.out;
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
    if (*c.setup) ASSERT_EQ(0, std::system(("cd " + ShellQuote(dir.path()) + " && " + c.setup).c_str()));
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
    if (*c.setup) ASSERT_EQ(0, std::system(("cd " + ShellQuote(dir.path()) + " && " + c.setup).c_str()));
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

TEST_F(ConvertBatch, HelpAndUnknownOptions) {
  RunResult r = Qrv("-h");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("qrv [option ...] [capture file]")) << r.out;
  r = Qrv("-q -x A.CAP");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(0u, r.out.find(core::FormatMessage(36901, 'q'))) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("qrv [option ...] [capture file]")) << r.out;
}

TEST_F(ConvertBatch, BadOptionValuesSayWhatIsUsed) {
  dir_.Write("A.CAP", kGenieCapture);
  RunResult r = Qrv("-N 0 -f 0 -x A.CAP");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(0u, r.out.find(core::FormatMessage(36900, 'N') + core::FormatMessage(36899, 'f'))) << r.out;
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
  EXPECT_EQ(255, s.WaitExit());  // the status word -1, as its low byte
  ::close(fd);
  // The readable capture was still converted and written.
  EXPECT_NE(std::string::npos, dir_.Read("QRVASC.PRN").find("\"IBM\",\"11/27/92\""));
}

}  // namespace
