// Pick lists and the file pick list on the memory back end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/kit/picklist.h"
#include "platform/kit/testing.h"

namespace {

// Runs the pick lists on an in-memory 25 by 80 screen with a scripted keyboard. Keys are queued
// before each list opens, because the call returns only once a key chooses or escapes. What the
// list drew is copied by a key-wait hook while it waits, since its window is gone on return. Those
// hooks hold references to a test's locals, so teardown clears the hook before shutting the kit
// down.
class KitPickList : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80)); }
  void TearDown() override {
    kit::testing::SetKeyWaitHook(nullptr);
    kit::Shutdown();
  }
  // Three heading lines come first, so security i is at index 3 + i: odd indexes are IBM, even
  // ones MICROSOFT. Summary(40) gives 43 lines, the last at index 42.
  static std::vector<std::string> Summary(int securities) {
    std::vector<std::string> lines = {
        "                              Start    End         ",
        "COMPANY             SYMBOL    Date     Date    File     Period Fields",
        "----------------    ------    ------   ------  --------  ----  ------"};
    for (int i = 0; i < securities; ++i)
      lines.push_back((i % 2 ? "MICROSOFT CORP      MSFT" : "INTL BUSINESS MACH  IBM") +
                      std::string("  #") + std::to_string(i));
    return lines;
  }
};

TEST_F(KitPickList, StartLineChoosingAndEscape) {
  struct Case {
    int start;
    std::vector<int> keys;
    int result;
  } cases[] = {
      {3, {kit::kKeyEnter}, 3},
      {3, {kit::kKeyDown, kit::kKeyEnter}, 4},
      {3, {kit::kKeyUp, kit::kKeyUp, kit::kKeyEnter}, 1},
      {3, {kit::kKeyEsc}, kit::kPickEscaped},
      {3, {kit::kKeyDown, kit::kKeyEsc}, kit::kPickEscaped},
      {0, {kit::kKeyEnd, kit::kKeyEnter}, 42},
      {0, {kit::kKeyPgDn, kit::kKeyEnter}, 21},  // the window shows 21 lines
      {40, {kit::kKeyHome, kit::kKeyEnter}, 0},
      {99, {kit::kKeyEnter}, 42},
      {3, {'m', kit::kKeyEnter}, 4},  // next line beginning with the letter
      {4, {'I', 'i', kit::kKeyEnter}, 7},
  };
  auto lines = Summary(40);
  for (const auto& c : cases) {
    kit::PushKeys(c.keys);
    EXPECT_EQ(kit::PickList(lines, 2, 3, 24, 77, kit::PickStyle{}, c.start), c.result)
        << "start " << c.start;
    // A key left over would be read by the next case.
    EXPECT_EQ(kit::testing::PendingKeys(), 0);
  }
}

TEST_F(KitPickList, FullScreenListShowsTitleBarAndScrolls) {
  // This window starts at screen row 3, so its row 0 is the row checked after the list closes.
  kit::WindowId under = kit::OpenWindow(3, 0, 24, 79, kit::kNoBorder, 0x0E, 0x0E);
  kit::PrintAt(0, 0, "console line");
  auto lines = Summary(2);
  kit::PickStyle style;
  style.title = "Summary Display for /data/stocks";
  std::vector<std::string> screen;
  std::vector<kit::Cell> bar;
  kit::testing::SetKeyWaitHook([&] {
    screen = kit::testing::ScreenText();
    bar = {kit::CellAt(6, 4), kit::CellAt(6, 75), kit::CellAt(5, 4), kit::CellAt(7, 4)};
  });
  kit::PushKey(kit::kKeyEsc);
  EXPECT_EQ(kit::PickList(lines, 2, 3, kit::ScreenRows() - 1, kit::ScreenCols() - 3, style, 3),
            kit::kPickEscaped);
  EXPECT_NE(screen[2].find("Summary Display for /data/stocks"), std::string::npos);
  EXPECT_EQ(screen[4].substr(4, 7), "COMPANY");
  EXPECT_EQ(screen[6].substr(4, 23), "INTL BUSINESS MACH  IBM");
  EXPECT_EQ(bar[0].attr, 0x70);  // the bar spans the whole row
  EXPECT_EQ(bar[1].attr, 0x70);
  EXPECT_EQ(bar[2].attr, 0x1F);
  EXPECT_EQ(bar[3].attr, 0x1F);
  // Closed again, with the window under it active as before.
  EXPECT_EQ(kit::ActiveWindow(), under);
  EXPECT_EQ(kit::RowText(3).substr(0, 12), "console line");
  EXPECT_EQ(kit::CellAt(2, 3).ch, ' ');

  // The view follows the bar through a long list.
  auto many = Summary(60);
  std::vector<std::string> last;
  kit::testing::SetKeyWaitHook([&] { last = kit::testing::ScreenText(); });
  kit::PushKeys({kit::kKeyEnd, kit::kKeyEsc});
  kit::PickList(many, 2, 3, 24, 77, kit::PickStyle{}, 3);
  // Row 24 is the bottom border, so row 23 holds the last visible line.
  EXPECT_NE(last[23].find("#59"), std::string::npos);
}

TEST_F(KitPickList, EmptyListOnlyLeavesWithEscape) {
  kit::PushKeys({kit::kKeyEnter, kit::kKeyDown, kit::kKeyEsc});
  EXPECT_EQ(kit::PickList({}, 5, 5, 10, 30), kit::kPickEscaped);
  EXPECT_EQ(kit::testing::PendingKeys(), 0);
}

TEST_F(KitPickList, FilePickListOffersMatchingNamesWhateverTheirCase) {
  // A writable array, as mkdtemp fills in the X's in place.
  char dir[] = "/tmp/qrv_kit_pickXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir;
  for (const char* name : {"CIS.SCR", "genie.scr", "notes.txt", "B.SCR"}) {
    FILE* f = std::fopen((d + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::vector<std::string> screen;
  kit::testing::SetKeyWaitHook([&] { screen = kit::testing::ScreenText(); });
  // Three names match; Down moves from B.SCR to CIS.SCR.
  kit::PushKeys({kit::kKeyDown, kit::kKeyEnter});
  EXPECT_EQ(kit::PickFile(d + "/*.SCR", 9, 10, 14, 70), "CIS.SCR");
  EXPECT_NE(screen[10].find("B.SCR"), std::string::npos);
  EXPECT_NE(screen[12].find("genie.scr"), std::string::npos);
  kit::PushKey(kit::kKeyEsc);
  EXPECT_EQ(kit::PickFile(d + "/*.SCR", 9, 10, 14, 70), "");
  int bells = kit::testing::BellCount();
  // No key is queued here: without a match the call returns at once and rings the bell.
  EXPECT_EQ(kit::PickFile(d + "/*.XLT", 9, 10, 14, 70), "");
  EXPECT_EQ(kit::testing::BellCount(), bells + 1);
  // rmdir removes only an empty directory, so this list must name every file created above.
  for (const char* name : {"CIS.SCR", "genie.scr", "notes.txt", "B.SCR"}) unlink((d + "/" + name).c_str());
  rmdir(dir);
}

}  // namespace
