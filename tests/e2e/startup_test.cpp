// Whole-program start-up: the two run modes as a user meets them.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/tmux.h"

namespace {

using namespace testsupport;

// Columns taken by a UTF-8 text (every character here is one column wide).
int Utf8Columns(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

TEST(Startup, MenusWithoutATerminalEndAtOnceWithCode1) {
  TempDir dir;
  InstallMessageFile(dir);
  RunResult r = RunIn(dir.path(), QRV_BINARY, "");
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("terminal")) << r.err;
  EXPECT_EQ("", r.out);
}

TEST(Startup, InteractiveModeDrawsTheMainScreenInATerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  InstallMessageFile(dir);
  TmuxSession s(dir.path(), ShellQuote(QRV_BINARY));
  ASSERT_TRUE(s.WaitFor("Quorvane (QRV Version 1.09)")) << s.Screen();
  // The banner sits on row 18 of the screen (its window starts at row 17
  // with a border), the version at column 49 counting the border.
  std::string screen = s.Screen();
  size_t rowStart = 0;
  for (int row = 0; row < 18; ++row) rowStart = screen.find('\n', rowStart) + 1;
  std::string bannerRow = screen.substr(rowStart, screen.find('\n', rowStart) - rowStart);
  size_t at = bannerRow.find("1.09");
  ASSERT_NE(std::string::npos, at) << bannerRow;
  EXPECT_EQ(50, Utf8Columns(bannerRow.substr(0, at))) << bannerRow;
  // The full-block background is drawn as its Unicode form.
  EXPECT_NE(std::string::npos, screen.find("\u2588")) << screen;
  s.Keys("Escape");
  s.Keys("Enter");
  EXPECT_EQ(0, s.WaitExit());
}

// A scan format the user broke is replaced; the warning is drawn under the
// main screen at once, so it is said again when the menus end.
TEST(Startup, AMessageFileWarningIsShownWhenTheMenusEnd) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string help = TempDir::ReadFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP");
  help += "MSG 36913 %s,%f\n";  // the later line of a number wins
  dir.Write("QRV.HLP", help);
  TmuxSession s(dir.path(), ShellQuote(QRV_BINARY));
  ASSERT_TRUE(s.WaitFor("Quorvane (QRV Version 1.09)")) << s.Screen();
  s.Keys("Escape");
  s.Keys("Enter");
  EXPECT_EQ(0, s.WaitExit());
  EXPECT_TRUE(s.WaitFor("scan format 36913")) << s.Screen();
}

}  // namespace

namespace {

// A terminal that cannot place the cursor cannot show the menus: the
// program says so and ends with code 1; a batch run there goes on with
// plain lines instead.
TEST(Startup, ATerminalWithoutCursorAddressingIsRefusedForTheMenus) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir dir;
  testsupport::InstallMessageFile(dir);
  testsupport::TmuxSession menus(dir.path(), "TERM=dumb " + testsupport::ShellQuote(QRV_BINARY));
  EXPECT_EQ(1, menus.WaitExit());
  EXPECT_TRUE(menus.WaitFor("cannot show the menus", 2)) << menus.Screen();

  testsupport::TempDir batchDir;
  testsupport::InstallMessageFile(batchDir);
  testsupport::TmuxSession batch(batchDir.path(), "TERM=dumb " + testsupport::ShellQuote(QRV_BINARY) + " -x NONE.CIS");
  EXPECT_EQ(255, batch.WaitExit());
  EXPECT_TRUE(batch.WaitFor("NONE.CIS", 2)) << batch.Screen();
}

}  // namespace
