// Whole-program start-up as a user meets it when something around the
// program is not as it should be: long paths, a settings file with a
// mistake in it, a message file that is empty, a capture whose name holds
// terminal controls, an error shown in a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// qrv.cnf with a list whose ")" was forgotten, a number too large and a key
// misspelt: the settings after the list are still settings, the number is
// not wrapped, and each is said on standard error with the line; a note is
// not.
TEST(StartupMends, MistakesInQrvCnfAreSaidWithTheirLine) {
  TempDir dir;
  InstallMessageFile(dir);
  dir.Write("1221A.CIS", TempDir::ReadFile(kCapture));
  dir.Write("qrv.cnf",
            "DATA_DIR = (data\r\n"
            "ASCII_OUTPUT_FILE = MINE.PRN\r\n"
            "ASCII_OUTPUT_FORMAT = 65538\r\n"
            "; the line speed, NOTED\r\n"
            "CISBAUD = 2400\r\n");
  RunResult r = RunIn(dir.path(), QRV_BINARY, "-x 1221A.CIS");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(Contains(r.err, "qrv: qrv.cnf line 1: the list of DATA_DIR has no closing \")\"; it ends before line 2 "
                              "(ASCII_OUTPUT_FILE)\n"))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "qrv: qrv.cnf line 3: 65538 is out of range for ASCII_OUTPUT_FORMAT")) << r.err;
  EXPECT_TRUE(Contains(r.err, "qrv: qrv.cnf line 5: CISBAUD is not a known setting; the line is not used\n")) << r.err;
  EXPECT_FALSE(Contains(r.err, "NOTED")) << r.err;
  EXPECT_FALSE(Contains(r.out, "qrv.cnf")) << r.out;
  // Format 0 (not 2, which 65538 would have wrapped to) into MINE.PRN.
  std::string converted = dir.Read("MINE.PRN");
  EXPECT_EQ(0u, converted.find("\"AAPL\",\"")) << converted;
}

// An empty QRV.HLP, or a folder of that name, in the current directory is
// passed over for the one beside the program, with one warning.
TEST(StartupMends, AMessageFileWithoutMessagesIsPassedOver) {
  struct Case {
    const char* what;
    std::string warning;
  } cases[] = {
      {"empty", "QRV.HLP holds no messages; "},
      {"comments only", "QRV.HLP holds no messages; "},
      {"folder", "QRV.HLP cannot be read (Is a directory); "},
      {"fifo", "QRV.HLP cannot be read (not a plain file); "},  // and start-up does not hang on it
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (std::string(c.what) == "folder") ::mkdir(dir.File("QRV.HLP").c_str(), 0755);
    else if (std::string(c.what) == "fifo") ::mkfifo(dir.File("QRV.HLP").c_str(), 0644);
    else dir.Write("QRV.HLP", std::string(c.what) == "empty" ? "" : "# nothing here yet\n");
    RunResult r = RunIn(dir.path(), QRV_BINARY, "-x NOPE.CIS");
    EXPECT_EQ(255, r.exitCode) << c.what;
    EXPECT_TRUE(Contains(r.out, c.warning)) << c.what << ": " << r.out;
    EXPECT_TRUE(Contains(r.out, "/QRV.HLP is used instead\n")) << c.what << ": " << r.out;
    // The real messages, and the reason of the failure, are there.
    EXPECT_TRUE(Contains(r.out, "Room for 21500 quotes")) << c.what << ": " << r.out;
    EXPECT_TRUE(Contains(r.err, "NOPE.CIS: No such file or directory")) << c.what << ": " << r.err;
    EXPECT_FALSE(Contains(r.out + r.err, "No Default Message File")) << c.what;
  }
}

// A capture named with terminal controls, matched by a pattern: its name
// is shown with the controls in caret form, on standard output as in the
// lines a terminal gets back, and the terminal keeps its screen and title.
const char kHostileName[] = "A\x1b[2J\x1b]2;PWNED\x07.CIS";

TEST(StartupMends, ControlCharactersInANameAreShownNotSent) {
  TempDir dir;
  InstallMessageFile(dir);
  dir.Write(kHostileName, TempDir::ReadFile(kCapture));
  RunResult r = RunIn(dir.path(), QRV_BINARY, "-x '*.CIS'");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(Contains(r.out, "A^[[2J^[]2;PWNED")) << r.out;
  EXPECT_EQ(std::string::npos, (r.out + r.err).find('\x1b'));
  EXPECT_EQ(std::string::npos, (r.out + r.err).find('\x07'));
}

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

// An error box in a terminal says how to go on, and its reason is still on
// the screen when the program has ended.
TEST(StartupMends, AnErrorBoxSaysHowToGoOnAndItsReasonStays) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  InstallMessageFile(dir);
  TmuxSession s(dir.path(), ShellQuote(QRV_BINARY) + " -x NOPE.CIS");
  ASSERT_TRUE(s.WaitFor("Press any key to continue")) << s.Screen();
  EXPECT_TRUE(Contains(s.Screen(), "Cannot open the capture file NOPE.CIS")) << s.Screen();
  s.Keys("Enter");
  EXPECT_EQ(255, s.WaitExit(20));
  std::string screen = s.Screen();
  EXPECT_TRUE(Contains(screen, "Room for 21500 quotes")) << screen;
  EXPECT_TRUE(Contains(screen, "Cannot open the capture file NOPE.CIS: No such file or directory")) << screen;
  EXPECT_FALSE(Contains(screen, "Press any key")) << screen;
}

}  // namespace
