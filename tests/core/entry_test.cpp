/*
 * Tests a run started from the menu, the memory display and batch start-up, with the update run
 * and the format driver replaced by fakes. The tests and the fakes talk through the global gSeen:
 * a test puts in the result to return, and the fakes leave in it what they were called with, so
 * counts from an earlier case must be cleared first. The menu tests draw on a 25 by 80 screen in
 * memory and answer key waits from a hook. The batch tests write a configuration into a temporary
 * directory and go through core::ProgramMain.
 */
#include "core/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

const std::string kHelpFile = std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP";

// What the fake update run saw when it was called.
struct SeenRun {
  int calls = 0;
  std::vector<std::string> args;  // argv[0] .. argv[argc - 1]
  std::string pastTheEnd;         // argv[argc] where the list has one
  // Starts at -1 so that a run that never took place cannot pass for the 0 the batch test expects.
  int16_t onlyCreateRpts = -1;
  int16_t result = 0;
  int selectCalls = 0;
  int16_t selectedFormat = -1;
  int16_t daysWhenSelected = -1;  // shows the configuration was read first
  // Set by MenuRunTest, which has a screen to draw on; the batch tests leave it off, so the fake
  // opens no windows there.
  bool opensWindows = false;
  kit::WindowId header = kit::kNoWindow, console = kit::kNoWindow, popup = kit::kNoWindow;
};
SeenRun gSeen;

int16_t FakeUpdateRun(int argc, char** argv) {
  ++gSeen.calls;
  // Copied into strings, because the caller's argument list need not outlive the call.
  gSeen.args.assign(argv, argv + argc);
  // For the menu, argv[argc] is still inside the three-element list when argc is 1 or 2. A null
  // pointer there is recorded as "(null)", since a std::string cannot be assigned from one.
  if (argc < 3) gSeen.pastTheEnd = argv[argc] ? argv[argc] : "(null)";
  gSeen.onlyCreateRpts = core::gConfig.onlyCreateRpts;
  if (gSeen.opensWindows) {
    gSeen.header = kit::OpenWindow(0, 0, 2, 79, kit::kSingle, 0x07, 0x07);
    gSeen.console = kit::OpenWindow(3, 0, 24, 79, kit::kSingle, 0x07, 0x07);
    // Registering both windows is what ties them to the run: the menu test expects these two
    // closed afterwards, while the popup, which is not registered, stays open.
    core::SetRunHeaderWindow(gSeen.header);
    core::SetRunConsoleWindow(gSeen.console);
    // Something else is active when the run returns.
    gSeen.popup = kit::OpenWindow(15, 40, 18, 70, kit::kSingle, 0x07, 0x07);
  }
  return gSeen.result;
}

int FakeSelectFormat(int16_t type) {
  ++gSeen.selectCalls;
  gSeen.selectedFormat = type;
  gSeen.daysWhenSelected = core::gConfig.averageVolumeDays;
  return 1;
}

core::ProgramHooks FakeHooks() {
  core::ProgramHooks h;
  h.updateRun = FakeUpdateRun;
  h.selectFormat = FakeSelectFormat;
  return h;
}

// Screen, hooks, messages and run windows are state shared by the whole process, so whatever SetUp
// or a test puts in place is taken back in TearDown.
class MenuRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen = SeenRun();
    gSeen.opensWindows = true;
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
    ASSERT_TRUE(core::LoadMessageFile(kHelpFile));
    core::SetProgramHooks(FakeHooks());
  }
  void TearDown() override {
    // The hooks capture local variables of the test body by reference. Those are gone by now, so a
    // later key wait must not reach the hook.
    kit::testing::SetKeyWaitHook(nullptr);
    core::SetProgramHooks(core::ProgramHooks());
    core::SetRunConsoleWindow(kit::kNoWindow);
    core::SetRunHeaderWindow(kit::kNoWindow);
    core::LoadMessageFile("");
    kit::Shutdown();
  }
};

TEST_F(MenuRunTest, RunFromMenuHandsOverItsTextThenWaitsForAKeyAndClosesTheRunWindows) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"TODAY.CAP", {"", "TODAY.CAP"}},
      {"-r", {"", "-r"}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Only the call count and the result are set anew; replacing gSeen as a whole would also clear
    // opensWindows, and the fake would open no windows.
    gSeen.calls = 0;
    // Larger than a byte on purpose: 0x0166 must come back whole from RunFromMenu, whereas batch
    // start-up would cut it to 0x66.
    gSeen.result = 0x0166;
    int bellsBefore = kit::testing::BellCount();
    int waits = 0, bellsAtWait = 0;
    kit::WindowId activeAtWait = kit::kNoWindow;
    std::vector<std::string> screen;
    // Runs while the program waits for a key. It takes its snapshot with the run's windows still
    // open, then types the space that ends the wait.
    kit::testing::SetKeyWaitHook([&] {
      ++waits;
      bellsAtWait = kit::testing::BellCount();
      activeAtWait = kit::ActiveWindow();
      screen = kit::testing::ScreenText();
      kit::testing::TypeKeys({' '});
    });
    EXPECT_EQ(0x0166, core::RunFromMenu(c.text));
    EXPECT_EQ(1, gSeen.calls);
    EXPECT_EQ(c.args, gSeen.args);
    EXPECT_EQ("", gSeen.pastTheEnd);  // the list always has its third, empty element
    // One wait, after the bell, with both messages in the console window.
    EXPECT_EQ(1, waits);
    EXPECT_EQ(bellsBefore + 1, bellsAtWait);
    EXPECT_EQ(gSeen.console, activeAtWait);
    std::string shown;
    // The console's frame is on row 3 and the popup begins on row 15, so rows 4 to 14 are the part
    // of the console's interior that nothing covers.
    for (int row = 4; row < 15 && row < int(screen.size()); ++row) shown += screen[row] + "\n";
    EXPECT_NE(std::string::npos, shown.find("The run is over.")) << shown;
    EXPECT_NE(std::string::npos, shown.find(core::MessageText(37899))) << shown;
    // The run's two windows are gone, the rest stays.
    EXPECT_FALSE(kit::IsOpen(gSeen.header));
    EXPECT_FALSE(kit::IsOpen(gSeen.console));
    EXPECT_TRUE(kit::IsOpen(gSeen.popup));
    EXPECT_EQ(kit::kNoWindow, core::RunConsoleWindow());
    EXPECT_EQ(kit::kNoWindow, core::RunHeaderWindow());
    // The next case opens a popup of its own, so this one must not pile up.
    kit::CloseWindow(gSeen.popup);
  }
}

TEST_F(MenuRunTest, MemoryDisplayShowsItsFourLinesAndGivesTheScreenBack) {
  kit::WindowId menu = kit::OpenWindow(10, 10, 20, 70, kit::kSingle, 0x70, 0x70);
  kit::PrintAt(0, 0, "menu text");
  std::vector<std::string> before = kit::testing::ScreenText();
  std::vector<std::string> seen;
  kit::Cell topLeft{}, bottomRight{}, outside{};
  kit::testing::SetKeyWaitHook([&] {
    seen = kit::testing::ScreenText();
    topLeft = kit::CellAt(0, 0);
    // The box spans rows 0 to 8 and columns 0 to 50. Cell (9, 51) lies just beyond its corner and
    // above the menu window, which starts on row 10, so it must be blank.
    bottomRight = kit::CellAt(8, 50);
    outside = kit::CellAt(9, 51);
    kit::testing::TypeKeys({'x'});
  });
  core::ShowMemory();
  // Stops the test if the hook never ran, since the lines below index rows 0 to 8 of the snapshot.
  ASSERT_GE(seen.size(), 9u);
  EXPECT_NE(std::string::npos, seen[0].substr(0, 51).find(core::MessageText(37916))) << seen[0];
  EXPECT_NE(' ', topLeft.ch);      // the border's corners
  EXPECT_NE(' ', bottomRight.ch);
  EXPECT_EQ(' ', outside.ch);
  std::string inside;
  for (int row = 1; row <= 7; ++row) inside += seen[row].substr(0, 51) + "\n";
  EXPECT_NE(std::string::npos, inside.find("Free heap:")) << inside;
  EXPECT_NE(std::string::npos, inside.find("Memory in use:")) << inside;
  EXPECT_NE(std::string::npos, inside.find("Largest free block:")) << inside;
  EXPECT_NE(std::string::npos, inside.find("80 columns, 25 rows")) << inside;
  EXPECT_EQ(before, kit::testing::ScreenText());
  EXPECT_EQ(menu, kit::ActiveWindow());
}

// Start-up in batch mode, with the run and the format driver replaced.
class BatchStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Batch mode in a terminal takes the screen over; only headless here.
    if (::isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
    gSeen = SeenRun();
    core::ResetConfig();
    dir_.Enter();
  }
  // GoogleTest calls this even when SetUp skipped the test, so nothing here may rely on the
  // directory having been entered.
  void TearDown() override {
    core::ResetConfig();
    core::LoadMessageFile("");
    core::SetProgramHooks(core::ProgramHooks());
  }
  TempDir dir_;
};

TEST_F(BatchStartupTest, ReadsTheConfigurationSelectsTheFormatAndEndsWithTheRunsLowByte) {
  // DATA_FORMAT 7 is read without complaint; ONLY_CREATE_RPTS is reset.
  dir_.Write("qrv.cnf", "DATA_FORMAT = 7\r\nONLY_CREATE_RPTS = 1\r\nAVERAGE_VOLUME_DAYS = 20\r\n");
  struct Case {
    int16_t result;
    // The low byte of the result: 102 fits and stays, -1 is 0xFFFF and gives 255, and 0x0167 loses
    // its high byte and gives 0x67, or 103.
    int exitCode;
  } cases[] = {{0, 0}, {102, 102}, {-1, 255}, {0x0167, 0x67}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    gSeen = SeenRun();
    gSeen.result = c.result;
    char name[] = "qrv", option[] = "-rUN";
    char* argv[] = {name, option, nullptr};
    EXPECT_EQ(c.exitCode, core::ProgramMain(2, argv, FakeHooks()));
    EXPECT_EQ(1, gSeen.selectCalls);
    EXPECT_EQ(7, gSeen.selectedFormat);
    // The default is 50, as the refused file in the last test shows, so 20 proves the file was
    // read before the format was selected.
    EXPECT_EQ(20, gSeen.daysWhenSelected);
    EXPECT_EQ(1, gSeen.calls);
    EXPECT_EQ((std::vector<std::string>{"qrv", "-rUN"}), gSeen.args);  // handed on unchanged
    // The file asks for 1, so 0 shows that start-up cleared the setting before the run began.
    EXPECT_EQ(0, gSeen.onlyCreateRpts);
  }
}

// On a case-sensitive file system there is no qrv.cnf in the directory, so start-up has to find
// the file under its upper-case name.
TEST_F(BatchStartupTest, AConfigurationNamedInUpperCaseIsRead) {
  dir_.Write("QRV.CNF", "DATA_FORMAT = 2\r\n");
  char name[] = "qrv", option[] = "-r";
  char* argv[] = {name, option, nullptr};
  EXPECT_EQ(0, core::ProgramMain(2, argv, FakeHooks()));
  EXPECT_EQ(2, gSeen.selectedFormat);
}

// A qrv.cnf that cannot be read, or holds a line longer than any setting:
// start-up says so on standard error with the file and the reason, and
// the run goes on with what could be read.
TEST_F(BatchStartupTest, AConfigurationThatCannotBeReadIsSaidAndTheRunGoesOn) {
  using FaultEnv = platform::FaultInjectingEnv;
  struct Case {
    const char* what;
    // "CISPWD = " is 9 characters, and 9991 more make the 10000 named in the message; the line end
    // is not counted.
    std::string text;
    int refused;  // errno of the open, 0 for none
    // 50 is the default left when the whole file is refused. With only the long line dropped, the
    // setting on the line after it still counts and gives 20.
    int16_t days;
    std::string said;
  } cases[] = {
      {"no permission", "AVERAGE_VOLUME_DAYS = 20\r\n", EACCES, 50,
       "qrv: qrv.cnf cannot be read (" + dos::ErrorText(EACCES) + "); the settings in it are not used\n"},
      {"a line of 10,000 characters", "CISPWD = " + std::string(9991, 'p') + "\r\nAVERAGE_VOLUME_DAYS = 20\r\n", 0, 20,
       "qrv: qrv.cnf line 1 is 10000 characters long, longer than any setting; it is not used\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::ResetConfig();
    gSeen = SeenRun();
    dir_.Write("qrv.cnf", c.text);
    // Declared before the ScopedEnv that points to it, so it is destroyed after it and the pointer
    // never outlives its target.
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    if (c.refused != 0) faults.Refuse(FaultEnv::kOpen, "qrv.cnf", c.refused);
    char name[] = "qrv", option[] = "-r";
    char* argv[] = {name, option, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, core::ProgramMain(2, argv, FakeHooks()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find(c.said)) << err;
    EXPECT_EQ(1, gSeen.calls);
    EXPECT_EQ(c.days, gSeen.daysWhenSelected);
    // An overlong password must be dropped altogether, not cut to the length of its field.
    EXPECT_STREQ("", core::gConfig.cisPwd);
  }
}

}  // namespace
