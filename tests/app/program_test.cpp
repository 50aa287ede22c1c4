#include "app/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/program_end.h"
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/kit/kit.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

// What the fake update run saw when it was called.
struct SeenRun {
  int calls = 0;
  std::vector<std::string> args;  // argv[0] .. argv[argc - 1]
  int16_t onlyCreateRpts = -1;
  int16_t result = 0;
  int16_t selectedFormat = -1;
  const io::DataFamily* family = nullptr;  // the family chosen when the run began
  int16_t daysWhenSelected = -1;  // shows the configuration was read first
  // Not 0: the run ends the program with this code (and farewell).
  int endCode = 0;
  std::string farewell;
};
SeenRun gSeen;

int16_t FakeUpdateRun(int argc, char** argv) {
  ++gSeen.calls;
  gSeen.args.assign(argv, argv + argc);
  gSeen.onlyCreateRpts = core::gConfig.onlyCreateRpts;
  gSeen.selectedFormat = core::gConfig.dataFormat;
  gSeen.family = &io::SelectedFamily();
  gSeen.daysWhenSelected = core::gConfig.averageVolumeDays;
  if (gSeen.endCode != 0) core::EndProgram(gSeen.endCode, gSeen.farewell);
  return gSeen.result;
}

// Start-up in batch mode, with the run replaced.
class BatchStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Batch mode in a terminal takes the screen over; only headless here.
    if (::isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
    gSeen = SeenRun();
    core::ResetConfig();
    // A family chosen before start-up, which a number naming none leaves.
    io::SelectFormat(0);
    dir_.Enter();
  }
  void TearDown() override {
    core::ResetConfig();
    core::LoadMessageFile("");
  }
  TempDir dir_;
};

TEST_F(BatchStartupTest, ReadsTheConfigurationSelectsTheFormatAndEndsWithTheRunsLowByte) {
  // DATA_FORMAT 7 is read without complaint; ONLY_CREATE_RPTS is reset.
  dir_.Write("qrv.cnf", "DATA_FORMAT = 7\r\nONLY_CREATE_RPTS = 1\r\nAVERAGE_VOLUME_DAYS = 20\r\n");
  struct Case {
    int16_t result;
    int exitCode;
  } cases[] = {{0, 0}, {102, 102}, {-1, 255}, {0x0167, 0x67}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    gSeen = SeenRun();
    gSeen.result = c.result;
    char name[] = "qrv", option[] = "-rUN";
    char* argv[] = {name, option, nullptr};
    EXPECT_EQ(c.exitCode, app::RunProgram(2, argv, FakeUpdateRun));
    EXPECT_EQ(7, gSeen.selectedFormat);
    EXPECT_EQ(io::FamilyFor(0), gSeen.family);  // no family has the number 7
    EXPECT_EQ(20, gSeen.daysWhenSelected);
    EXPECT_EQ(1, gSeen.calls);
    EXPECT_EQ((std::vector<std::string>{"qrv", "-rUN"}), gSeen.args);  // handed on unchanged
    EXPECT_EQ(0, gSeen.onlyCreateRpts);
  }
}

TEST_F(BatchStartupTest, AConfigurationNamedInUpperCaseIsRead) {
  dir_.Write("QRV.CNF", "DATA_FORMAT = 2\r\n");
  char name[] = "qrv", option[] = "-r";
  char* argv[] = {name, option, nullptr};
  EXPECT_EQ(0, app::RunProgram(2, argv, FakeUpdateRun));
  EXPECT_EQ(2, gSeen.selectedFormat);
  EXPECT_EQ(io::FamilyFor(2), gSeen.family);
}

// A stop below the top (help, the conversion's limits, a report or index
// that became unusable, a fault of a data file) ends the program with its
// code; a fault of a data file says its reason again on standard error
// once the screen is gone, and no other stop says anything there.
TEST_F(BatchStartupTest, AStopBelowEndsTheProgramWithItsCode) {
  struct Case {
    int code;
    std::string farewell;
    int exitCode;
  } cases[] = {{2, "", 2}, {103, "", 103}, {255, "MSP_FILE_SEEK - error in direction\n", 255}, {-1, "", 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    gSeen = SeenRun();
    gSeen.endCode = c.code;
    gSeen.farewell = c.farewell;
    char name[] = "qrv", option[] = "-h";
    char* argv[] = {name, option, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.exitCode, app::RunProgram(2, argv, FakeUpdateRun));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, gSeen.calls);
    if (c.farewell.empty()) EXPECT_EQ(std::string::npos, err.find("error in direction")) << err;
    else EXPECT_NE(std::string::npos, err.find(c.farewell)) << err;
  }
}

// A qrv.cnf that cannot be read, or holds a line longer than any setting:
// start-up says so on standard error with the file and the reason, and
// the run goes on with what could be read.
TEST_F(BatchStartupTest, AConfigurationThatCannotBeReadIsSaidAndTheRunGoesOn) {
  using FaultEnv = platform::FaultInjectingEnv;
  struct Case {
    const char* what;
    std::string text;
    int refused;  // errno of the open, 0 for none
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
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    if (c.refused != 0) faults.Refuse(FaultEnv::kOpen, "qrv.cnf", c.refused);
    char name[] = "qrv", option[] = "-r";
    char* argv[] = {name, option, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, app::RunProgram(2, argv, FakeUpdateRun));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find(c.said)) << err;
    EXPECT_EQ(1, gSeen.calls);
    EXPECT_EQ(c.days, gSeen.daysWhenSelected);
    EXPECT_STREQ("", core::gConfig.cisPwd);
  }
}

}  // namespace
