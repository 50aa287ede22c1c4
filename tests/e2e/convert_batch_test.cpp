// Whole-program conversion runs, as a script starts them: `qrv -x CAPTURE`
// and its options in a directory of its own, plain progress lines on
// standard output, the converted file's bytes and the exit code.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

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
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, (r.out + r.err).find(core::MessageText(36896))) << r.out << r.err;
  EXPECT_NE("", dir_.Read("QRVASC.PRN"));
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
