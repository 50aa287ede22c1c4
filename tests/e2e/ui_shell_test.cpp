// The interactive shell as a user meets it in a real terminal (tmux): the
// colours of its cells and a form saved while the session goes on, which a
// golden case's screen text does not show. The failed run from the menu,
// the terminal sizes, the heap display and the directory summary are case
// folders under tests/e2e/cases/ui/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/tmux.h"
#include "support/tmux_cells.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The source tree's own copy serves as the untouched reference. Tests work on a copy of it, and
// the reports-only check compares that copy with this one byte for byte.
const std::string kFixture = std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/bbfinance";

// A user's directory: the message file, settings naming one MetaStock
// data directory, and that directory.
void MakeUserDirectory(const TempDir& dir) {
  InstallMessageFile(dir);
  // The data directory is given relative to the user's directory, so it resolves only when the
  // program is started there. As the only entry in the list, it is also what "-p 1" selects.
  dir.Write("qrv.cnf", "DATA_FORMAT = 0\r\nRAW_QUOTE_FILE = *.CIS\r\nDATA_DIR = (data)\r\n");
  fs::copy(kFixture, dir.File("data"), fs::copy_options::recursive);
  // Copied files can carry over read-only modes from the source tree. Write permission is added to
  // everything below "data"; the directory itself is not visited.
  for (auto& p : fs::recursive_directory_iterator(dir.File("data")))
    fs::permissions(p.path(), fs::perms::owner_write, fs::perm_options::add);
}

// Keys with a pause after them: Escape and a key too soon after it would
// read as Alt with that key.
void Press(TmuxSession& s, const std::string& keys) {
  s.Keys(keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST(UiShell, MenusFormsAndAReportsOnlyRunInATerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::is_directory(kFixture)) << "the shared fixtures are missing";
  TempDir dir;
  MakeUserDirectory(dir);
  TmuxSession s(dir.path(), ShellQuote(QRV_BINARY));
  ASSERT_TRUE(s.WaitFor("Quorvane (QRV Version 1.09)")) << s.Screen();
  ASSERT_TRUE(s.WaitFor("Main Menu")) << s.Screen();

  // The colours the screen shows, once it is drawn whole.
  std::vector<std::vector<ShownCell>> cells;
  for (int i = 0; i < 50; ++i) {
    cells = DecodeCapture(s.ScreenWithColours());
    if (cells.size() >= 25 && cells[18].size() >= 80 && cells[1].size() >= 80 && cells[1][2].attr == 0x70 &&
        cells[18][50].ch == U'1')
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(cells.size(), 25u);
  ASSERT_GE(cells[18].size(), 80u);
  ASSERT_GE(cells[1].size(), 80u);
  EXPECT_EQ(U'1', cells[18][50].ch);      // the version at column 48 of the banner
  EXPECT_EQ(0x3F, cells[18][50].attr);    // bright white on cyan
  EXPECT_EQ(U'\u2588', cells[5][0].ch);   // the full-block background
  EXPECT_EQ(0x09, cells[5][0].attr);
  EXPECT_EQ(0x70, cells[1][2].attr);      // the bar on "Update"
  EXPECT_EQ(U'D', cells[1][12].ch);
  EXPECT_EQ(0x1D, cells[1][12].attr);     // a quick letter
  EXPECT_EQ(0x1F, cells[1][13].attr);

  // Each pull-down.
  Press(s, "M-u");
  EXPECT_TRUE(s.WaitFor("Report on Current Activity")) << s.Screen();
  Press(s, "Escape");
  Press(s, "M-d");
  EXPECT_TRUE(s.WaitFor("Initiate Quote Download")) << s.Screen();
  EXPECT_TRUE(s.WaitFor("Dow Jones //TRADELINE")) << s.Screen();
  Press(s, "Escape");
  Press(s, "s");
  EXPECT_TRUE(s.WaitFor("Program Setup")) << s.Screen();
  EXPECT_TRUE(s.WaitFor("Dow Jones Setup")) << s.Screen();

  // Update Options: the volume days, then Ctrl-Enter and Yes to the
  // question.
  Press(s, "u");
  ASSERT_TRUE(s.WaitFor("Setup Process/Update Options")) << s.Screen();
  for (int i = 0; i < 6; ++i) Press(s, "Tab");
  Press(s, "3 0");
  Press(s, "C-j");
  ASSERT_TRUE(s.WaitFor("Save these settings? (Y/N)")) << s.Screen();
  Press(s, "y");
  ASSERT_TRUE(s.WaitGone("Setup Process/Update Options")) << s.Screen();
  std::string cnf;
  for (int i = 0; i < 100 && cnf.find("AVERAGE_VOLUME_DAYS = 30 ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cnf = dir.Read("qrv.cnf");
  }
  EXPECT_NE(std::string::npos, cnf.find("AVERAGE_VOLUME_DAYS = 30 \r\n")) << cnf;
  EXPECT_NE(std::string::npos, cnf.find("DATA_DIR = (")) << cnf;
  struct stat st;
  ASSERT_EQ(0, ::stat(dir.File("qrv.cnf").c_str(), &st));
  EXPECT_EQ(0600, int(st.st_mode & 0777));

  // A reports-only run from the Update pull-down; a key after its closing
  // messages gives the menu back.
  Press(s, "Escape");
  Press(s, "u");
  Press(s, "r");
  ASSERT_TRUE(s.WaitFor("The run is over.", 20)) << s.Screen();
  EXPECT_TRUE(s.WaitFor("Press any key to return to the menu.")) << s.Screen();
  Press(s, "Space");
  EXPECT_TRUE(s.WaitGone("The run is over.")) << s.Screen();
  EXPECT_TRUE(s.WaitFor("Report on Current Activity")) << s.Screen();
  // Reports only: not one byte of the data directory changed.
  for (const auto& entry : fs::directory_iterator(kFixture)) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(TempDir::ReadFile(entry.path().string()), dir.Read("data/" + name)) << name;
  }

  // Quit from the bar.
  Press(s, "Escape");
  Press(s, "q");
  EXPECT_EQ(0, s.WaitExit());
}

}  // namespace
