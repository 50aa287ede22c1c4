// The heap display: its lines and totals for a walk of the heap, and its
// window, which follows the screen's height and gives back what it covered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/kit/form.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"
#include "ui/heap_display.h"
#include "ui_support.h"

namespace {

using uitest::ShellTest;

// The lines are tested as plain data, from made-up blocks and from a real heap walk, and then the
// window that shows them. Window tests queue their keys first, so the calls that wait for keys
// return by themselves, while a hook run at each wait copies the screen with the window still
// open. Expected addresses are printed with %p, as their width depends on the platform.
std::string Pointer(uintptr_t address) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%p", reinterpret_cast<void*>(address));
  return buf;
}

TEST(HeapDisplayLines, AnEmptyHeapShowsTheHeadingsAndZeroTotals) {
  std::vector<std::string> want = {"", "  HEAP DATA IN USE", "     Addr   Size   ", "   -------- ----   ",
                                   "**Total Used=0**Total Free=0"};
  EXPECT_EQ(want, ui::HeapDisplayLines({}));
}

TEST(HeapDisplayLines, EachBlockShowsItsSizeTwiceAndTheGapBeforeIt) {
  const uintptr_t a = 0x10000;
  const uintptr_t b = a + 0x40 + heap::kBlockOverhead;  // right after the first
  // Each next block is expected at address plus size plus overhead; only what lies beyond that
  // counts as gap, so b shows 0 and c shows 96.
  const uintptr_t c = b + 0x100 + heap::kBlockOverhead + 96;  // 96 bytes further on
  std::vector<heap::BlockInfo> blocks = {{a, 0x40, true}, {b, 0x100, false}, {c, 1000, true}};
  std::vector<std::string> lines = ui::HeapDisplayLines(blocks);
  // Four heading lines, three blocks and the totals. Used is 64 + 1000, free is 256; overhead and
  // gaps count in neither.
  ASSERT_EQ(8u, lines.size());
  EXPECT_EQ(Pointer(a) + "      64      40       0 In Use ", lines[4]);
  EXPECT_EQ(Pointer(b) + "     256     100       0 *Free* ", lines[5]);
  EXPECT_EQ(Pointer(c) + "    1000     3E8      96 In Use ", lines[6]);
  EXPECT_EQ("**Total Used=1064**Total Free=256", lines[7]);
}

TEST(HeapDisplayLines, TwoBlocksAllocatedOneAfterTheOtherShowNoGap) {
  void* first = heap::Alloc(100);
  void* second = heap::Alloc(200);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  std::vector<heap::BlockInfo> blocks = heap::Walk();
  std::vector<std::string> lines = ui::HeapDisplayLines(blocks);
  std::string secondLine;
  for (const std::string& line : lines)
    if (line.rfind(Pointer(reinterpret_cast<uintptr_t>(second)) + " ", 0) == 0) secondLine = line;
  // Both blocks are freed before the assertion on the line, which would leave the test early.
  heap::Free(second);
  heap::Free(first);
  ASSERT_FALSE(secondLine.empty());
  EXPECT_NE(std::string::npos, secondLine.find("       0 In Use ")) << secondLine;
}

class HeapWindowTest : public ShellTest {};

TEST_F(HeapWindowTest, TheWindowReachesTheSecondLastRowAndClosesOnAKeyThatDoesNotScroll) {
  for (auto [rows, cols] : {std::pair{25, 80}, {40, 100}}) {
    SCOPED_TRACE(rows);
    Start(rows, cols);
    std::vector<std::string> shown;
    kit::Cell corner{}, below{};
    // Every wait overwrites these copies, so after ShowHeap they hold the screen from the last
    // wait, when the window was still up.
    kit::testing::SetKeyWaitHook([&] {
      shown = kit::testing::ScreenText();
      corner = kit::CellAt(rows - 2, 60);
      below = kit::CellAt(rows - 1, 60);
    });
    // Gives the display a full-screen window to cover, so the final comparison can tell whether it
    // was put back.
    kit::OpenWindow(0, 0, rows - 1, cols - 1, kit::kNoBorder, 0x07, 0x07);
    std::vector<std::string> before = kit::testing::ScreenText();
    Type({kit::kKeyDown, kit::kKeyEsc});
    ui::ShowHeap();
    ASSERT_FALSE(shown.empty());
    // Rows count from 0: on 25 rows the corner is at row 23 and row 24 stays uncovered.
    EXPECT_EQ(0xD9, corner.ch);  // the bottom right corner, at column 60
    EXPECT_EQ(0x1F, corner.attr);
    EXPECT_NE(0xD9, below.ch);
    EXPECT_EQ(before, kit::testing::ScreenText());
  }
}

TEST_F(HeapWindowTest, AltHInsideAFormOpensTheDisplayAboveItAndLeavesTheFormAsItWas) {
  kit::BindHotKey(kit::AltKey('h'), ui::ShowHeap);
  kit::OpenWindow(3, 0, 20, 79, kit::kSingle, 0x17, 0x1B);
  char text[10] = "ab";
  kit::FormField field{"Field", 0, 1, 0, 29, text, sizeof text, "?????????", 0, nullptr, nullptr, 0, 0, nullptr};
  kit::FormDesc form{&field, 1, 0x1F, 0x70, 0x0E, nullptr};
  std::vector<std::vector<std::string>> waits;
  kit::testing::SetKeyWaitHook([&] { waits.push_back(kit::testing::ScreenText()); });
  // End puts the cursor after "ab", so the c typed once the display has closed gives "abc" only if
  // the cursor was kept.
  Type({kit::kKeyEnd, kit::AltKey('h'), kit::kKeyEsc, 'c', kit::kKeyCtrlEnter});
  EXPECT_EQ(kit::kFormAccepted, kit::RunForm(form));
  EXPECT_STREQ("abc", text);  // the cursor was where it was before
  ASSERT_EQ(5u, waits.size());  // End, Alt-H, the display's Escape, c, Ctrl-Enter
  bool heapShown = false;
  for (const auto& row : waits[2]) heapShown = heapShown || row.find("HEAP DATA IN USE") != std::string::npos;
  EXPECT_TRUE(heapShown);
  // Wait 1 is the form just before Alt-H, wait 3 the form after Escape and before c is typed, so
  // the two must match exactly.
  EXPECT_EQ(waits[1], waits[3]);  // the form as it was
  kit::UnbindHotKey(kit::AltKey('h'));
}

}  // namespace
