// A run started from the menu, and the memory display of Alt-M, on the
// memory screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"
#include "ui/memory_display.h"
#include "ui/menus.h"
#include "update/update_stages.h"

namespace {

const std::string kHelpFile = std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP";

// The two windows of a run, handed over as the update run hands its own.
class RunWindows final : public core::RunScreen {
 public:
  RunWindows(kit::WindowId header, kit::WindowId console) : header_(header), console_(console) {}
  void ShowHeader(const std::string&, const std::string&) override {}
  bool ActivateConsole() override {
    kit::Activate(console_);
    return true;
  }
  void Close() override {
    kit::CloseWindow(header_);
    kit::CloseWindow(console_);
  }

 private:
  kit::WindowId header_, console_;
};

// A run that opens its two windows as the update run does and records
// what it was handed.
class FakeRun final : public ui::MenuActions {
 public:
  int16_t UpdateRun(int argc, char** argv) override {
    ++calls;
    args.assign(argv, argv + argc);
    if (argc < 3) pastTheEnd = argv[argc] ? argv[argc] : "(null)";
    header = kit::OpenWindow(0, 0, 2, 79, kit::kSingle, 0x07, 0x07);
    console = kit::OpenWindow(3, 0, 24, 79, kit::kSingle, 0x07, 0x07);
    update::HoldRunWindows(std::make_unique<RunWindows>(header, console));
    // Something else is active when the run returns.
    popup = kit::OpenWindow(15, 40, 18, 70, kit::kSingle, 0x07, 0x07);
    return result;
  }
  void Download(int) override {}

  int calls = 0;
  std::vector<std::string> args;  // argv[0] .. argv[argc - 1]
  std::string pastTheEnd;         // argv[argc] where the list has one
  int16_t result = 0;
  kit::WindowId header = kit::kNoWindow, console = kit::kNoWindow, popup = kit::kNoWindow;
};

class MenuRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
    ASSERT_TRUE(core::LoadMessageFile(kHelpFile));
  }
  void TearDown() override {
    kit::testing::SetKeyWaitHook(nullptr);
    core::SetRunConsole(nullptr);
    update::HoldRunWindows(nullptr);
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
    FakeRun run;
    run.result = 0x0166;
    int bellsBefore = kit::testing::BellCount();
    int waits = 0, bellsAtWait = 0;
    kit::WindowId activeAtWait = kit::kNoWindow;
    std::vector<std::string> screen;
    kit::testing::SetKeyWaitHook([&] {
      ++waits;
      bellsAtWait = kit::testing::BellCount();
      activeAtWait = kit::ActiveWindow();
      screen = kit::testing::ScreenText();
      kit::testing::TypeKeys({' '});
    });
    EXPECT_EQ(0x0166, ui::RunFromMenu(run, c.text));
    EXPECT_EQ(1, run.calls);
    EXPECT_EQ(c.args, run.args);
    EXPECT_EQ("", run.pastTheEnd);  // the list always has its third, empty element
    // One wait, after the bell, with both messages in the console window.
    EXPECT_EQ(1, waits);
    EXPECT_EQ(bellsBefore + 1, bellsAtWait);
    EXPECT_EQ(run.console, activeAtWait);
    std::string shown;
    for (int row = 4; row < 15 && row < int(screen.size()); ++row) shown += screen[row] + "\n";
    EXPECT_NE(std::string::npos, shown.find("The run is over.")) << shown;
    EXPECT_NE(std::string::npos, shown.find(core::MessageText(37899))) << shown;
    // The run's two windows are gone, the rest stays.
    EXPECT_FALSE(kit::IsOpen(run.header));
    EXPECT_FALSE(kit::IsOpen(run.console));
    EXPECT_TRUE(kit::IsOpen(run.popup));
    EXPECT_EQ(nullptr, core::RunConsole());
    EXPECT_EQ(nullptr, update::HeldRunWindows());
    kit::CloseWindow(run.popup);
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
    bottomRight = kit::CellAt(8, 50);
    outside = kit::CellAt(9, 51);
    kit::testing::TypeKeys({'x'});
  });
  ui::ShowMemory();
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

}  // namespace
