// Whole-program start-up as a user meets it when something around the
// program is not as it should be, where a golden case cannot show it:
// long absolute paths of the test's own directory, and a capture whose
// name holds terminal controls seen by the terminal's title. The rest of
// these (settings with mistakes, a message file without messages, names
// with controls on standard output, an error box) are case folders under
// tests/e2e/cases/startup/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/tmux.h"

namespace {

using namespace testsupport;

const std::string kCapture = std::string(QRV_SOURCE_DIR) + "/examples/1221A.CIS";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A capture under a folder whose path is far longer than DOS names were:
// the whole name is converted, not a file whose name is its first 41
// characters; and a converted-file name longer than 44 characters in
// qrv.cnf is written where it says, not beside it.
TEST(StartupMends, LongPathsAreUsedWhole) {
  TempDir dir;
  InstallMessageFile(dir);
  std::string folder = dir.path() + "/some/long/folder/of/last/month/captures";
  std::filesystem::create_directories(folder);
  std::string capture = folder + "/1221A-OLD.CIS";
  {
    std::ofstream(capture, std::ios::binary) << TempDir::ReadFile(kCapture);
    // What a cut name would have found instead.
    std::string cut = capture.substr(0, 41);
    if (cut.size() < capture.size()) std::ofstream(cut, std::ios::binary) << "not a capture\n";
  }
  std::string outDir = dir.path() + "/converted/quotes/of/every/day/in/one/folder";
  std::filesystem::create_directories(outDir);
  dir.Write("qrv.cnf", "ASCII_OUTPUT_FILE = " + outDir + "/TODAY.PRN\r\n");
  RunResult r = RunIn(dir.path(), QRV_BINARY, "-x " + ShellQuote(capture));
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "5 quotes read")) << r.out;
  std::string converted = TempDir::ReadFile(outDir + "/TODAY.PRN");
  EXPECT_TRUE(Contains(converted, "\"IBM\"")) << converted;
  // Nothing stray anywhere on the way to the intended folder.
  const std::vector<std::string> expected = {"QRV.HLP", "qrv.cnf", "NOQUOTE.SYM", capture.substr(dir.path().size() + 1),
                                             capture.substr(dir.path().size() + 1, 41 - dir.path().size() - 1),
                                             (outDir + "/TODAY.PRN").substr(dir.path().size() + 1)};
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (e.is_directory()) continue;
    std::string name = e.path().string().substr(dir.path().size() + 1);
    EXPECT_NE(expected.end(), std::find(expected.begin(), expected.end(), name)) << "stray file " << name;
  }

  // A name longer than any path is refused, with exit code 255.
  std::string tooLong = dir.path() + "/" + std::string(4100, 'x') + ".CIS";
  r = RunIn(dir.path(), QRV_BINARY, "-x " + ShellQuote(tooLong));
  EXPECT_EQ(255, r.exitCode);
  EXPECT_TRUE(Contains(r.out, "The capture file name is longer than 4095 characters")) << r.out;
}

// A capture named with terminal controls, matched by a pattern: its name
// is shown with the controls in caret form in the lines a terminal gets
// back, and the terminal keeps its screen and title.
const char kHostileName[] = "A\x1b[2J\x1b]2;PWNED\x07.CIS";

TEST(StartupMends, InATerminalAHostileNameNeitherClearsNorRetitles) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  InstallMessageFile(dir);
  dir.Write(kHostileName, TempDir::ReadFile(kCapture));
  TmuxSession s(dir.path(), "echo BEFORE-THE-RUN; " + ShellQuote(QRV_BINARY) + " -x '*.CIS'");
  ASSERT_TRUE(s.WaitFor("lines written")) << s.Screen();
  s.Keys("Enter");  // ends the wait after the run
  EXPECT_EQ(0, s.WaitExit(20));
  std::string screen = s.Screen();
  EXPECT_TRUE(Contains(screen, "BEFORE-THE-RUN")) << screen;  // not cleared
  EXPECT_TRUE(Contains(screen, "A^[[2J^[]2;PWNED")) << screen;
  EXPECT_FALSE(Contains(s.Title(), "PWNED")) << s.Title();
}

}  // namespace
