// The golden harness itself: a harness that passes what it should refuse
// would make every case worthless, so its readers and comparisons are
// tried on cases made to fail, and its runner on a small shell script that
// reports the clock, the file dates and the environment it was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/golden.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace golden;

// Keys ahead of the first run line are defaults for the runs that follow, and keys below a run
// line change that run alone. So run 1 ends up with exit code 3 from the defaults, while run 2
// puts its own date and exit code 0 in their place.
TEST(GoldenCaseFile, DefaultsRunKeysAndDates) {
  Case c;
  // An empty string from ParseCase means success; otherwise it is the message. The text also mixes
  // in forms that must be tolerated: a # line, a date without seconds, one line ending in \r\n,
  // and a line with spaces around it.
  ASSERT_EQ("", ParseCase("# two days\n"
                          "now = 2026-12-21 18:00\n"
                          "mtime = 2026-12-21 17:05\n"
                          "mtime DATA1/F1.DAT = 2026-12-20 09:00:30\n"
                          "env QRV_COM1 = /dev/null\n"
                          "input DATA2 = tests/fixtures/metastock/bbfinance\n"
                          "exit = 3\r\n"
                          "run = -f 3 -a 'MY FILE.PRN' -x \"*.cap\"\n"
                          "run =\n"
                          "  now = 2026-12-22 18:00  \n"
                          "exit = 0\n"
                          "fresh = yes\n"
                          "absent = A.CAP DATA2\n",
                          c));
  ASSERT_EQ(2u, c.runs.size());
  // Quotes of either kind group words and are then dropped: 'MY FILE.PRN' stays one argument, and
  // *.cap arrives as written, not expanded to file names.
  EXPECT_EQ((std::vector<std::string>{"-f", "3", "-a", "MY FILE.PRN", "-x", "*.cap"}), c.runs[0].args);
  EXPECT_EQ("2026-12-21 18:00:00", FormatDateTime(c.runs[0].now));
  EXPECT_EQ(3, c.runs[0].exitCode);
  EXPECT_FALSE(c.runs[0].fresh);
  EXPECT_EQ("/dev/null", c.runs[0].env.at("QRV_COM1"));
  // The absent line stands below the second run line, so nothing of it may reach back into run 1.
  EXPECT_TRUE(c.runs[0].absent.empty());
  // A run line with nothing after the equals sign is a run without arguments, not a mistake.
  EXPECT_TRUE(c.runs[1].args.empty());
  EXPECT_EQ("2026-12-22 18:00:00", FormatDateTime(c.runs[1].now));
  EXPECT_EQ(0, c.runs[1].exitCode);
  EXPECT_TRUE(c.runs[1].fresh);
  EXPECT_EQ("/dev/null", c.runs[1].env.at("QRV_COM1"));  // the defaults reach every run
  EXPECT_EQ((std::vector<std::string>{"A.CAP", "DATA2"}), c.runs[1].absent);
  EXPECT_EQ("2026-12-21 17:05:00", FormatDateTime(c.mtime));
  EXPECT_EQ("2026-12-20 09:00:30", FormatDateTime(c.mtimeOf.at("DATA1/F1.DAT")));
  EXPECT_EQ("tests/fixtures/metastock/bbfinance", c.inputFrom.at("DATA2"));

  // The same Case is parsed into again, so the mtime of 17:05 from the first text must not
  // survive. Here now stands below the run line, so the default for mtime can be settled only
  // after the run's own keys have been read.
  ASSERT_EQ("", ParseCase("run = -x A.CAP\nnow = 2026-12-22 10:00\n", c));
  EXPECT_EQ(c.runs[0].now, c.mtime) << "input files are dated as run 1 when no mtime is given";
}

// Where a set-up line stands decides whose it is: above the first run line it goes to the case,
// below a run line to that run. The keys for the user follow the rule for defaults, so run 2 needs
// user = self to undo the nobody it would inherit.
TEST(GoldenCaseFile, SetUpAndTerminalKeys) {
  Case c;
  ASSERT_EQ("", ParseCase("now = 2026-12-21 18:00\n"
                          "make sub = folder\n"
                          "mode caps = 0300\n"
                          "input A\\x1b[2J.CIS = examples/1221A.CIS\n"
                          "user = nobody\n"
                          "run = -x A.CIS\n"
                          "append qrv.cnf = DATA_DIR = (D1)\\x0D\n"
                          "run = -x\n"
                          "fresh = yes\n"
                          "user = self\n"
                          "link SOFT.PRN = A.CIS\n"
                          "hardlink HARD.PRN = A.CIS\n"
                          "terminal = 100x32\n"
                          "wait = Main Menu\n"
                          "keys = M-u Escape\n"
                          "screen = menu.screen\n"
                          "gone = Main Menu\n"
                          "end = Space\n",
                          c));
  ASSERT_EQ(2u, c.setUp.size()) << "before the first run: made at every laying out";
  EXPECT_EQ("make", c.setUp[0].what);
  EXPECT_EQ("sub", c.setUp[0].name);
  EXPECT_EQ("folder", c.setUp[0].value);
  EXPECT_EQ("0300", c.setUp[1].value);
  // An escape in a name is turned into its byte: the four characters \x1b become the single byte
  // ESC, and the map is keyed by the decoded name.
  EXPECT_EQ("examples/1221A.CIS", c.inputFrom.at("A\x1b[2J.CIS"));
  ASSERT_EQ(2u, c.runs.size());
  EXPECT_TRUE(c.runs[0].asNobody);
  ASSERT_EQ(1u, c.runs[0].setUp.size());
  // Only the first equals sign parts key from value, so the second stays in the text to append.
  // The escaped \x0D at the end survives as a carriage return, unlike the bare one that ends a
  // line in the test above.
  EXPECT_EQ("DATA_DIR = (D1)\r", c.runs[0].setUp[0].value);
  // Zero columns mark a run without a terminal; the size given to run 2 must not touch run 1.
  EXPECT_EQ(0, c.runs[0].cols);
  EXPECT_FALSE(c.runs[1].asNobody);
  ASSERT_EQ(2u, c.runs[1].setUp.size());
  EXPECT_EQ("link", c.runs[1].setUp[0].what);
  EXPECT_EQ("hardlink", c.runs[1].setUp[1].what);
  EXPECT_EQ(100, c.runs[1].cols);
  EXPECT_EQ(32, c.runs[1].rows);
  // Steps of all kinds share one list in the order of the file, since each acts on the screen the
  // one before it left: wait is 0, keys 1, screen 2, gone 3 and end 4.
  ASSERT_EQ(5u, c.runs[1].steps.size());
  EXPECT_EQ("keys", c.runs[1].steps[1].what);
  EXPECT_EQ("M-u Escape", c.runs[1].steps[1].value);
  EXPECT_EQ("menu.screen", c.runs[1].steps[2].value);
  EXPECT_EQ("end", c.runs[1].steps[4].what);
}

// Mistakes in one line are reported with its number, counted from 1. Those that show only once the
// text has been read, such as a run without a date or terminal steps without a terminal, name the
// run or the case instead.
TEST(GoldenCaseFile, MistakesAreRefusedWithTheirLine) {
  struct Row {
    // Each text holds one mistake in an otherwise plain case. Some have the right form and a wrong
    // value: 2026-02-30 is no day of the calendar, 256 is one above the highest exit code, 99 has
    // no octal digits, and 10x5 is refused for its size.
    const char* text;
    // A piece of the message that is enough to tell this mistake from others; the rest of the
    // wording is free to change. In the last row the set-up is refused because run 2 goes on in
    // the directory of run 1; with fresh = yes, as in the test above, it is allowed.
    const char* says;
  } rows[] = {
      {"now = 2026-12-22 10:00\n", "no run line"},
      {"run = -x A\n", "run 1 has no date"},
      {"now = 2026-12-22\nrun = -x A\n", "line 1: not a date"},
      {"now = 2026-02-30 10:00\nrun = -x A\n", "line 1: not a date"},
      {"now = 2026-12-22 24:00\nrun = -x A\n", "line 1: not a date"},
      {"now = 2026-12-22 10:00 PM\nrun = -x A\n", "line 1: not a date"},
      {"now = 2026-12-22 10:00:5\nrun = -x A\n", "line 1: not a date"},
      {"now = 2026-1-22 10:00\nrun = -x A\n", "line 1: not a date"},
      {"now = 2026-12-22 10:00\nrun = -x 'A\n", "line 2: unclosed quote"},
      {"now = 2026-12-22 10:00\nrun = -x A\nexit = -1\n", "line 3: not an exit code"},
      {"now = 2026-12-22 10:00\nrun = -x A\nexit = 256\n", "line 3: not an exit code"},
      {"now = 2026-12-22 10:00\nrun = -x A\nmtime = 2026-12-22 10:00\n", "line 3: mtime belongs before"},
      {"now = 2026-12-22 10:00\nstatus = 1\nrun = -x A\n", "line 2: unknown key: status"},
      {"now = 2026-12-22 10:00\nexit 1\nrun = -x A\n", "line 2: no '='"},
      {"now = 2026-12-22 10:00\nfresh = 1\nrun = -x A\n", "line 2: fresh is yes or no"},
      {"now = 2026-12-22 10:00\nenv = X\nrun = -x A\n", "line 2: env needs a name"},
      {"now = 2026-12-22 10:00\nexit X = 1\nrun = -x A\n", "line 2: unknown key: exit X"},
      {"now = 2026-12-22 10:00\ninput = tests/fixtures\nrun = -x A\n", "line 2: input needs a name and a path"},
      {"now = 2026-12-22 10:00\ninput D = ../shared/fixtures\nrun = -x A\n", "line 2: input names and paths stay"},
      {"now = 2026-12-22 10:00\ninput ../D = tests/fixtures\nrun = -x A\n", "line 2: input names and paths stay"},
      {"now = 2026-12-22 10:00\nrun = -x A\ninput D = tests/fixtures\n", "line 3: input belongs before"},
      {"now = 2026-12-22 10:00\nmake D = pipe\nrun = -x A\n", "line 2: make is folder, fifo, socket or empty"},
      {"now = 2026-12-22 10:00\nmake = folder\nrun = -x A\n", "line 2: make needs a name"},
      {"now = 2026-12-22 10:00\nmake ../D = folder\nrun = -x A\n", "line 2: set-up names stay inside"},
      {"now = 2026-12-22 10:00\nmake D\\q = folder\nrun = -x A\n", "line 2: a \\ in a name"},
      {"now = 2026-12-22 10:00\nlink L = /etc/passwd\nrun = -x A\n", "line 2: link needs a target inside"},
      {"now = 2026-12-22 10:00\nhardlink H = ../A\nrun = -x A\n", "line 2: hardlink needs an input file"},
      {"now = 2026-12-22 10:00\nmode D = rwx\nrun = -x A\n", "line 2: mode is octal"},
      {"now = 2026-12-22 10:00\nmode D = 99\nrun = -x A\n", "line 2: mode is octal"},
      {"now = 2026-12-22 10:00\nuser = root\nrun = -x A\n", "line 2: user is nobody or self"},
      {"now = 2026-12-22 10:00\nterminal = 80\nrun = -x A\n", "line 2: terminal is COLUMNSxROWS"},
      {"now = 2026-12-22 10:00\nterminal = 10x5\nrun = -x A\n", "line 2: terminal is COLUMNSxROWS"},
      {"now = 2026-12-22 10:00\nwait = Menu\nrun = -x A\n", "line 2: wait belongs to a run"},
      {"now = 2026-12-22 10:00\nrun = -x A\nkeys = Enter\n", "run 1 has terminal steps but no terminal"},
      {"now = 2026-12-22 10:00\nterminal = 80x25\nrun = -x A\nkeys =\n", "line 4: keys needs a value"},
      {"now = 2026-12-22 10:00\nterminal = 80x25\nrun = -x A\nscreen = stdout.2\n", "line 4: a screen file is"},
      {"now = 2026-12-22 10:00\nterminal = 80x25\nrun = -x A\nscreen = a/b\n", "line 4: a screen file is"},
      {"now = 2026-12-22 10:00\nterminal = 80x25\nuser = nobody\nrun = -x A\n", "user = nobody is for runs without"},
      {"now = 2026-12-22 10:00\nrun = -x A\nrun = -x B\nmake D = folder\n", "run 2 has a set-up of its own"},
  };
  // Each row gets a new Case, so nothing carries over. A text that is wrongly accepted gives an
  // empty message, in which no piece can be found, and so fails too.
  for (const Row& row : rows) {
    Case c;
    std::string error = ParseCase(row.text, c);
    EXPECT_NE(std::string::npos, error.find(row.says)) << row.text << "gave: " << error;
  }
}

// The mark {{*}} stands for any text within one line, even none. Everything outside it must match
// byte for byte, carriage returns and the last line end included.
TEST(GoldenConsole, IgnoredTextStaysWithinItsLine) {
  struct Row {
    // The side that may hold marks. In "{{*}} read from {{*}}.CAP" the first mark takes "4 quotes"
    // and the second "A"; against A.CIS the fixed ending .CAP finds no match, so the line differs.
    const char* expected;
    const char* actual;
    bool same;
  } rows[] = {
      {"a\nb\n", "a\nb\n", true},
      {"a\nb\n", "a\nb", false},  // the last line end counts
      {"a\nb\n", "a\nb\nc\n", false},
      {"a\nb\nc\n", "a\nb\n", false},
      {"a\r\n", "a\n", false},
      {"Elapsed time {{*}}\n", "Elapsed time 0:00:01\n", true},
      {"Elapsed time {{*}}\n", "Elapsed time \n", true},
      {"Elapsed time {{*}}\n", "Elapsed: 0:00:01\n", false},
      {"{{*}} read from {{*}}.CAP\n", "4 quotes read from A.CAP\n", true},
      {"{{*}} read from {{*}}.CAP\n", "4 quotes read from A.CIS\n", false},
      {"{{*}}\nend\n", "anything at all\nend\n", true},
      {"{{*}}\nend\n", "one\ntwo\nend\n", false},  // one line, never two
      {"{{*}}end\n", "one\nend\n", false},
  };
  // CompareConsole returns an empty string for a match, so only whether it found a difference is
  // tested here, not how it words it.
  for (const Row& row : rows)
    EXPECT_EQ(row.same, CompareConsole(row.expected, row.actual).empty())
        << Visible(row.expected) << " against " << Visible(row.actual);
}

TEST(GoldenConsole, RegeneratingKeepsTheIgnoredLinesThatStillMatch) {
  EXPECT_EQ("Start\nElapsed time {{*}}\nDone 3\n",
            MergeConsole("Start\nElapsed time {{*}}\nDone 2\n", "Start\nElapsed time 0:01\nDone 3\n"));
  // A pattern that no longer fits is given up, and the output is stored literally. Keeping it
  // would leave an expectation that the very next comparison refuses.
  EXPECT_EQ("Begin\nTook 0:01\n", MergeConsole("Start\nElapsed time {{*}}\n", "Begin\nTook 0:01\n"));
}

// CompareState judges the files after a run by three lists: those given, those expected to differ
// or be new, and those said to be gone. A file in none of the lists of exceptions must still be
// there with its input bytes.
TEST(GoldenState, EveryFileIsExpectedOrAsGiven) {
  const Tree input = {{"A.CAP", "capture"}, {"DATA1/MASTER", "m1"}, {"DATA1/F1.DAT", "d1"}, {"QRV.HLP", "h"}};
  struct Row {
    const char* what;
    // Holds only what should differ from the input, so an empty tree means that the run changes
    // nothing.
    Tree expected;
    Tree actual;
    // A name here may be a file or a folder: DATA1 accounts for both DATA1/MASTER and
    // DATA1/F1.DAT. It is also a demand, so a named file that is still there is a problem.
    std::vector<std::string> absent;
    // Bytes are counted from 0 in these messages: "q\r\n" against "q\n" is 3 bytes to 2, alike at
    // byte 0 and different at byte 1.
    std::vector<std::string> problems;  // a text each problem must hold, in order
  } rows[] = {
      {"nothing changed", {}, input, {}, {}},
      {"as expected",
       {{"QRVASC.PRN", "q"}, {"DATA1/F1.DAT", "d2"}},
       {{"A.CAP", "capture"}, {"DATA1/MASTER", "m1"}, {"DATA1/F1.DAT", "d2"}, {"QRV.HLP", "h"}, {"QRVASC.PRN", "q"}},
       {},
       {}},
      {"a data file changed that nothing expects",
       {},
       {{"A.CAP", "capture"}, {"DATA1/MASTER", "m1"}, {"DATA1/F1.DAT", "dX"}, {"QRV.HLP", "h"}},
       {},
       {"DATA1/F1.DAT: changed"}},
      {"a file written that nothing expects",
       {},
       {{"A.CAP", "capture"}, {"DATA1/MASTER", "m1"}, {"DATA1/F1.DAT", "d1"}, {"DATA1/F2.DAT", "x"}, {"QRV.HLP", "h"}},
       {},
       {"DATA1/F2.DAT: written"}},
      {"an expected file with other bytes",
       {{"QRVASC.PRN", "q\r\n"}},
       {{"A.CAP", "capture"}, {"DATA1/MASTER", "m1"}, {"DATA1/F1.DAT", "d1"}, {"QRV.HLP", "h"}, {"QRVASC.PRN", "q\n"}},
       {},
       {"QRVASC.PRN: 3 bytes expected, 2 written; first difference at byte 1"}},
      {"an expected file not written",
       {{"QRVASC.PRN", "q"}},
       input,
       {},
       {"QRVASC.PRN: expected, but the run left no such file"}},
      {"an input file removed",
       {},
       {{"DATA1/MASTER", "m1"}, {"DATA1/F1.DAT", "d1"}, {"QRV.HLP", "h"}},
       {},
       {"A.CAP: given as input, and the run removed it"}},
      {"an input file and a folder removed, as said", {}, {{"QRV.HLP", "h"}}, {"A.CAP", "DATA1"}, {}},
      {"said to be removed, but still there", {}, input, {"A.CAP"}, {"A.CAP: should be absent"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> problems = CompareState(input, row.expected, row.actual, row.absent);
    // The counts must agree before the loop below, which uses one index for both lists. That is
    // why this check ends the test instead of going on.
    ASSERT_EQ(row.problems.size(), problems.size()) << row.what << (problems.empty() ? "" : ": " + problems[0]);
    for (size_t i = 0; i < problems.size(); ++i)
      EXPECT_NE(std::string::npos, problems[i].find(row.problems[i])) << row.what << ": " << problems[i];
  }
}

// A whole case run by a shell script standing in for the program: it
// prints the clock it sees, the date of its input and an environment
// variable, writes one file, changes another, and ends with code 3.
class GoldenRunner : public ::testing::Test {
 protected:
  // Builds a complete case before each test: the script, the message file and a case folder with
  // its input and two runs. The expectations are left to the tests, which may also replace the
  // script or the CASE file before they call Run.
  void SetUp() override {
    settings_.libFaketime = FindLibFaketime();
    ASSERT_FALSE(settings_.libFaketime.empty()) << "libfaketime is not installed; `make test` installs it";
    settings_.program = (fs::path(tools_.path()) / "prog.sh").string();
    // OUT.PRN is dated only if it is already there, so a third line on stdout shows that a run
    // found the file of an earlier one. It is appended to, not replaced, so its lines tell which
    // runs shared the directory.
    WriteBytes(settings_.program,
               "#!/bin/sh\n"
               "date '+%Y-%m-%d %H:%M:%S'\n"
               "date -r IN.CAP '+%Y-%m-%d %H:%M'\n"
               "echo \"$GREETING $1\" >&2\n"
               "[ -f OUT.PRN ] && date -r OUT.PRN '+%Y-%m-%d %H:%M'\n"
               "echo \"$1\" >> OUT.PRN\n"
               "printf 'changed' > DATA1/F1.DAT\n"
               "exit 3\n");
    // The runner starts the script as a program, so it needs the execute permission as well as the
    // read one.
    fs::permissions(settings_.program, fs::perms::owner_all);
    settings_.messageFile = (fs::path(tools_.path()) / "QRV.HLP").string();
    WriteBytes(settings_.messageFile, "MSG 1 x\n");
    folder_ = fs::path(tools_.path()) / "case";
    WriteBytes(folder_ / "input/IN.CAP", "capture");
    WriteBytes(folder_ / "input/DATA1/F1.DAT", "old");
    // The exit code and GREETING are defaults for both runs. The quotes make "second day" one
    // argument, which the script sees whole as $1, and the last date belongs to run 2 alone.
    WriteBytes(folder_ / "CASE",
               "now = 2026-12-22 10:00:00\n"
               "mtime = 2026-12-21 16:05\n"
               "exit = 3\n"
               "env GREETING = hello\n"
               "run = first\n"
               "run = 'second day'\n"
               "now = 2027-01-04 09:30\n");
  }
  // Each call works in a new scratch directory, so a test can change the case and call again
  // without meeting files from the call before. An empty list means that the case passed.
  std::vector<std::string> Run() {
    testsupport::TempDir scratch;
    return RunCase(folder_, settings_, scratch.path());
  }
  // No problems give an empty string, so comparing with "" both tests for a pass and prints every
  // problem when it fails.
  static std::string Joined(const std::vector<std::string>& problems) {
    std::string s;
    for (const std::string& p : problems) s += p + "\n";
    return s;
  }

  testsupport::TempDir tools_;
  // Tests change these between calls of Run: update to regenerate, sourceDir for fixtures,
  // stepSeconds for the time-out of a terminal step.
  Settings settings_;
  fs::path folder_;
};

TEST_F(GoldenRunner, PinsTheClockDatesTheFilesAndComparesEverything) {
  // The expectations, as written by hand.
  WriteBytes(folder_ / "stdout.1", "2026-12-22 10:00:00\n2026-12-21 16:05\n");
  WriteBytes(folder_ / "stderr.1", "hello first\n");
  WriteBytes(folder_ / "expected.1/OUT.PRN", "first\n");
  WriteBytes(folder_ / "expected.1/DATA1/F1.DAT", "changed");
  // Run 2 goes on in the same directory the next year: OUT.PRN carries the
  // date of run 1, which wrote it.
  WriteBytes(folder_ / "stdout.2", "2027-01-04 09:30:00\n2026-12-21 16:05\n2026-12-22 10:00\n");
  WriteBytes(folder_ / "stderr.2", "hello second day\n");
  // Run 2 starts with the OUT.PRN that run 1 left and appends to it, so both lines are expected.
  WriteBytes(folder_ / "expected.2/OUT.PRN", "first\nsecond day\n");
  WriteBytes(folder_ / "expected.2/DATA1/F1.DAT", "changed");
  EXPECT_EQ("", Joined(Run()));

  // Every kind of difference is found and named with its run.
  WriteBytes(folder_ / "stdout.2", "2027-01-04 09:30:00\n2026-12-21 16:05\n2026-12-22 10:01\n");
  // Takes away the expectation of run 1 only. With the wrong minute in stdout.2 this makes one
  // problem in each run, which also shows that a problem in run 1 does not keep run 2 from being
  // compared.
  fs::remove(folder_ / "expected.1/DATA1/F1.DAT");
  std::vector<std::string> problems = Run();
  ASSERT_EQ(2u, problems.size()) << Joined(problems);
  // Position 0 means the message must begin with this text, so the run number and its arguments
  // come first.
  EXPECT_EQ(0u, problems[0].find("run 1 (qrv first): DATA1/F1.DAT: changed")) << problems[0];
  EXPECT_EQ(0u, problems[1].find("run 2 (qrv second day): stdout.2: line 3 differs")) << problems[1];

  // Added at the end of the file, the key falls to the last run. The script still ends with 3,
  // which now contradicts the 0 expected of run 2, while run 1 keeps its default.
  WriteBytes(folder_ / "CASE", ReadBytes(folder_ / "CASE") + "exit = 0\n");
  problems = Run();
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(std::string::npos, Joined(problems).find("run 2 (qrv second day): exit code 3, expected 0"));
}

TEST_F(GoldenRunner, RegeneratingWritesWhatTheRunsLeftAndThenPasses) {
  // The added key applies to run 2, which then starts from the input again and not from what run 1
  // left.
  WriteBytes(folder_ / "CASE", ReadBytes(folder_ / "CASE") + "fresh = yes\n");
  // The clock line is a pattern that regenerating has to keep. There is no stdout.2 to begin with,
  // so that file is written with the literal time.
  WriteBytes(folder_ / "stdout.1", "{{*}}\n2026-12-21 16:05\n");
  // Run 2 leaves no such file. If regenerating kept it, the comparison at the end of this test
  // would report it as expected but not written.
  WriteBytes(folder_ / "expected.2/STALE.PRN", "from an older program");
  settings_.update = true;
  EXPECT_EQ("", Joined(Run()));
  EXPECT_EQ("{{*}}\n2026-12-21 16:05\n", ReadBytes(folder_ / "stdout.1"));
  EXPECT_EQ("2027-01-04 09:30:00\n2026-12-21 16:05\n", ReadBytes(folder_ / "stdout.2"));  // fresh: no OUT.PRN yet
  // One line only, since run 2 was fresh; without that the line of run 1 would come first.
  EXPECT_EQ("second day\n", ReadBytes(folder_ / "expected.2/OUT.PRN"));
  EXPECT_EQ("changed", ReadBytes(folder_ / "expected.2/DATA1/F1.DAT"));
  EXPECT_FALSE(fs::exists(folder_ / "expected.2/STALE.PRN"));
  EXPECT_FALSE(fs::exists(folder_ / "expected.2/IN.CAP")) << "an unchanged input is not an expectation";
  // With update off again, the same case is compared with the files just written, so writing and
  // reading must agree.
  settings_.update = false;
  EXPECT_EQ("", Joined(Run()));
}

// A case of two runs uses the endings .1 and .2, and the plain names belong to a case of one run.
// A file with any other name would be compared with nothing, so it is reported instead of passed
// over. Other expectations are left out here, so the two messages are searched for among whatever
// else is reported.
TEST_F(GoldenRunner, AnExpectationNamedForAnotherRunIsAMistake) {
  WriteBytes(folder_ / "stdout.1", "2026-12-22 10:00:00\n2026-12-21 16:05\n");
  WriteBytes(folder_ / "stdout", "for a case of one run");
  WriteBytes(folder_ / "expected.3/OUT.PRN", "first\n");
  std::string problems = Joined(Run());
  EXPECT_NE(std::string::npos, problems.find("expected.3: not a file of this case (2 runs")) << problems;
  EXPECT_NE(std::string::npos, problems.find("stdout: not a file of this case")) << problems;
}

// A data directory taken from the project's fixtures instead of input/:
// it counts as input (a file the run changes must be expected), and a
// folder's mtime dates every file in it.
TEST_F(GoldenRunner, InputTakenFromTheProjectIsInputLikeAnyOther) {
  // Paths on input lines are looked up from this directory, so fixtures/dir means the folder made
  // just below.
  settings_.sourceDir = tools_.path();
  WriteBytes(fs::path(tools_.path()) / "fixtures/dir/MASTER", "master");
  WriteBytes(fs::path(tools_.path()) / "fixtures/dir/F1.DAT", "old");
  // Removes the folder from input/, so DATA1 can come only from the fixture.
  fs::remove_all(folder_ / "input/DATA1");
  // With a single run the expectations lose their numbers: stdout and expected/ instead of
  // stdout.1 and expected.1/. The date for DATA1 goes before the general one, so MASTER must show
  // 2020 and not 2026.
  WriteBytes(folder_ / "CASE",
             "now = 2026-12-22 10:00\n"
             "mtime = 2026-12-21 16:05\n"
             "mtime DATA1 = 2020-01-01 00:00\n"
             "input DATA1 = fixtures/dir\n"
             "exit = 3\n"
             "run = first\n");
  WriteBytes(settings_.program, "#!/bin/sh\ndate -r DATA1/MASTER '+%Y-%m-%d %H:%M'\nprintf 'new' > DATA1/F1.DAT\nexit 3\n");
  WriteBytes(folder_ / "stdout", "2020-01-01 00:00\n");
  std::string problems = Joined(Run());
  EXPECT_NE(std::string::npos, problems.find("DATA1/F1.DAT: changed, and no expected file says so")) << problems;
  // MASTER was not touched, so it must not be reported; nor must stdout, which shows that the date
  // of the folder reached the file inside it.
  EXPECT_EQ(std::string::npos, problems.find("MASTER")) << problems;
  EXPECT_EQ(std::string::npos, problems.find("stdout")) << problems;
  WriteBytes(folder_ / "expected/DATA1/F1.DAT", "new");
  EXPECT_EQ("", Joined(Run()));

  WriteBytes(folder_ / "CASE", "now = 2026-12-22 10:00\ninput DATA1 = fixtures/none\nrun = first\n");
  EXPECT_NE(std::string::npos, Joined(Run()).find("input DATA1: ")) << "a missing fixture fails the case";
}

// The set-up makes what input/ cannot hold, and the program finds it so:
// a script reports each kind of entry, the permissions and the user it
// runs as. What the set-up made is input: a hard link the run leaves alone
// passes, one it changes fails.
TEST_F(GoldenRunner, TheSetUpMakesWhatInputCannotHold) {
  // The name with \033 in octal is the same byte as \x1b in the CASE file. The test of $1 makes
  // only a run with an argument write to HARD. The closing exit 0 is needed because a run without
  // one would otherwise end with the status 1 of that failed test.
  WriteBytes(settings_.program,
             "#!/bin/sh\n"
             "[ -d EMPTY ] && echo folder\n"
             "[ -p PIPE ] && echo fifo\n"
             "[ -S SOCK ] && echo socket\n"
             "[ -f NONE ] && [ ! -s NONE ] && echo empty\n"
             "readlink SOFT\n"
             "stat -c '%h %a' IN.CAP SHUT\n"
             "cat \"$(printf 'A\\033.CAP')\"\n"
             "date -r EMPTY '+%Y-%m-%d %H:%M'\n"
             "id -u\n"
             "[ -n \"$1\" ] && echo more >> HARD\n"
             "exit 0\n");
  // As root the run is nobody's, who must be able to reach and read it.
  fs::permissions(tools_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // The execute permission alone is not enough for a script: the shell that runs it must also be
  // able to read it as the other user.
  fs::permissions(settings_.program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  WriteBytes(folder_ / "input/SHUT/x", "");
  // The order counts: the hard links are made first, so the text appended under one name shows up
  // under all three. IN.CAP therefore has a link count of 3, and the script reads "capturemore"
  // and a carriage return.
  WriteBytes(folder_ / "CASE",
             "now = 2026-12-22 10:00\n"
             "mtime = 2026-12-21 16:05\n"
             "make EMPTY = folder\n"
             "make PIPE = fifo\n"
             "make SOCK = socket\n"
             "make NONE = empty\n"
             "link SOFT = IN.CAP\n"
             "hardlink HARD = IN.CAP\n"
             "hardlink A\\x1b.CAP = IN.CAP\n"
             "append A\\x1b.CAP = more\\x0D\n"
             "mode SHUT = 0500\n"
             "user = nobody\n"
             "run =\n");
  // Only root can change to another user. Any other account runs the script as itself, so the
  // expected number depends on who runs the tests.
  const std::string uid = std::to_string(::geteuid() == 0 ? kNobody : ::geteuid());
  WriteBytes(folder_ / "stdout",
             "folder\nfifo\nsocket\nempty\nIN.CAP\n3 644\n2 500\ncapturemore\r\n2026-12-21 16:05\n" + uid + "\n");
  EXPECT_EQ("", Joined(Run()));

  // The second run gets an argument, so the script appends to HARD. It makes the case one of two
  // runs, which is why stdout is renamed to stdout.1 next.
  WriteBytes(folder_ / "CASE", ReadBytes(folder_ / "CASE") + "run = change\nnow = 2026-12-22 11:00\n");
  fs::rename(folder_ / "stdout", folder_ / "stdout.1");
  // Both runs print the same, because the script reads the shared file before it appends to it.
  WriteBytes(folder_ / "stdout.2", ReadBytes(folder_ / "stdout.1"));
  std::string problems = Joined(Run());
  // The three names of one file all changed, and none was said to change.
  EXPECT_NE(std::string::npos, problems.find("run 2 (qrv change): HARD: changed")) << problems;
  EXPECT_NE(std::string::npos, problems.find("run 2 (qrv change): IN.CAP: changed")) << problems;
  // Run 1 saw IN.CAP already longer than the file in input/, yet reports nothing: the state after
  // the set-up is what counts as given.
  EXPECT_EQ(std::string::npos, problems.find("run 1")) << problems;
}

// A terminal run: the program in a tmux session, the steps in order, the
// screens compared; a step that never comes true fails with the screen.
TEST_F(GoldenRunner, ATerminalRunFollowsItsStepsAndComparesItsScreens) {
  // Without tmux there is no terminal to run in, so the test is skipped and not failed.
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  WriteBytes(settings_.program,
             "#!/bin/sh\n"
             "echo \"$TERM $1\"\n"
             "printf 'ready\\n'\n"
             "read answer\n"
             "echo \"got $answer\"\n"
             "exit 4\n");
  fs::remove_all(folder_ / "input/DATA1");
  // The script stops at read until Enter arrives, so asked.screen is taken while it waits. The
  // wait for "ready" comes first, or the screen might be compared before the script had printed.
  // The keys are given one by one, parted by spaces.
  WriteBytes(folder_ / "CASE",
             "now = 2026-12-22 10:00\n"
             "terminal = 40x10\n"
             "run = first\n"
             "exit = 4\n"
             "wait = ready\n"
             "screen = asked.screen\n"
             "keys = y e s Enter\n");
  WriteBytes(folder_ / "asked.screen", "xterm-256color first\nready\n");
  // The file named screen is compared with what is shown after the last step. The line "yes" is
  // the terminal's echo of the typed keys, and {{*}} works in screens as it does in console
  // output.
  WriteBytes(folder_ / "screen", "xterm-256color first\nready\nyes\ngot {{*}}\n");
  EXPECT_EQ("", Joined(Run()));

  WriteBytes(folder_ / "screen", "xterm-256color first\nready\nyes\ngot no\n");
  std::string problems = Joined(Run());
  EXPECT_NE(std::string::npos, problems.find("run 1 (qrv first): screen: line 4 differs")) << problems;

  // A step that cannot come true fails at its time-out, made short here.
  settings_.stepSeconds = 1;
  // Both steps are added to the only run, after the keys. The text "never" does not appear on the
  // screen, so the first of them has to run into its time-out.
  WriteBytes(folder_ / "CASE", ReadBytes(folder_ / "CASE") + "wait = never\nend = Enter\n");
  // A stdout file beside a terminal run could not be compared with anything, so it is to be
  // reported as a mistake too.
  WriteBytes(folder_ / "stdout", "a terminal run has no stdout");
  problems = Joined(Run());
  EXPECT_NE(std::string::npos, problems.find("wait = never: never shown")) << problems;
  EXPECT_NE(std::string::npos, problems.find("stdout: a run in a terminal prints to its screen")) << problems;
}

TEST_F(GoldenRunner, AProgramThatHangsIsKilled) {
  // The exec puts sleep in the place of the shell, so the process that is killed is the sleeping
  // one itself and no child is left behind.
  WriteBytes(settings_.program, "#!/bin/sh\nexec sleep 30\n");
  testsupport::TempDir scratch;
  // Calls RunProgram directly to give it a limit of 0.2, far below the 30 seconds of the sleep.
  // The kill must come back as a problem in the outcome, not as an ordinary end.
  Outcome o = RunProgram(settings_.program, {}, scratch.path(), scratch.path(), 0, settings_.libFaketime, {}, 0.2);
  EXPECT_NE(std::string::npos, o.problem.find("killed")) << o.problem;
}

}  // namespace
