// The kit's core on the memory back end: windows, cells, teletype, keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/kit/boxes.h"
#include "platform/kit/cp437.h"
#include "platform/kit/help.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"

namespace {

// Runs each test on a 25 by 80 memory screen with the clock held at a fake 1000 ticks, so cells
// can be read back and waits measured to the tick. Tests queue their keys first, then call the
// kit, and compare the screen either cell by cell or as whole snapshots from Grid().
class KitCore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test draws on a kit that
    // did not start.
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
    dos::SetFakeTicks(1000);
  }
  void TearDown() override {
    // The hooks set by these tests capture locals of the test body by reference. Those locals are
    // gone when TearDown runs, so the hook goes before the kit is shut down.
    kit::testing::SetKeyWaitHook(nullptr);
    kit::Shutdown();
    dos::SetFakeTicks(-1);
  }

  // Copies the screen row by row, so cell (r, c) lands at index r * columns + c. The shadow test
  // depends on that layout when it indexes a snapshot itself.
  static std::vector<kit::Cell> Grid() {
    std::vector<kit::Cell> g;
    for (int r = 0; r < kit::ScreenRows(); ++r)
      for (int c = 0; c < kit::ScreenCols(); ++c) g.push_back(kit::CellAt(r, c));
    return g;
  }
  static bool Same(const std::vector<kit::Cell>& a, const std::vector<kit::Cell>& b) {
    // Snapshots of different sizes count as unequal, which also keeps the loop from reading past
    // the end of the shorter one.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return false;
    return true;
  }
  // Fills the desktop with a pattern, so that anything left behind shows.
  static void Pattern() {
    // Row 3 becomes 80 'D's in 0x13 and row 8 becomes 'I's in 0x11. Neighbouring rows differ in
    // letter and in colour, so a row restored one line off is noticed. The colours stay within
    // 0x10 to 0x16 and so cannot be mistaken for the shadow's 0x08.
    for (int r = 0; r < kit::ScreenRows(); ++r)
      kit::PrintAt(r, 0, uint8_t(0x10 + r % 7), std::string(80, char('A' + r % 26)));
  }
};

// The two windows share rows 6 to 10, columns 20 to 40. Pasting back the cells saved when a window
// was opened would not pass here: closing the lower one would damage the upper, and closing the
// upper would then bring back pieces of the lower.
TEST_F(KitCore, ClosingWindowsInAnyOrderRestoresWhatTheyCovered) {
  Pattern();
  auto before = Grid();
  kit::WindowId a = kit::OpenWindow(2, 5, 10, 40, kit::kSingle, 0x1E, 0x1F, true);
  kit::PrintAt(0, 0, "first window");
  auto withA = Grid();
  kit::WindowId b = kit::OpenWindow(6, 20, 15, 60, kit::kDouble, 0x4F, 0x4F);
  kit::PrintAt(1, 1, "second");
  // Closing the covered window first leaves the upper one whole.
  kit::CloseWindow(a);
  // Row 7, column 20 is b's left side inside a's former rectangle. Row 8, column 22 is b's
  // interior origin (7, 21) plus the print position (1, 1). Row 3 was covered by a alone, so its
  // pattern must be back already.
  EXPECT_EQ(kit::RowText(7).substr(20, 1), "\xBA");
  EXPECT_EQ(kit::RowText(8).substr(22, 6), "second");
  EXPECT_EQ(kit::RowText(3).substr(0, 80), std::string(80, 'D'));
  kit::CloseWindow(b);
  EXPECT_TRUE(Same(Grid(), before));
  // And in the usual order too.
  a = kit::OpenWindow(2, 5, 10, 40, kit::kSingle, 0x1E, 0x1F, true);
  kit::PrintAt(0, 0, "first window");
  EXPECT_TRUE(Same(Grid(), withA));
  b = kit::OpenWindow(6, 20, 15, 60, kit::kDouble, 0x4F, 0x4F);
  kit::CloseWindow(b);
  EXPECT_TRUE(Same(Grid(), withA));
  kit::CloseWindow(a);
  EXPECT_TRUE(Same(Grid(), before));
}

TEST_F(KitCore, BordersOfEachStyle) {
  struct Case {
    int style;
    uint8_t tl, top, tr, side, bl, br;
  } cases[] = {
      {kit::kSingle, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
      {kit::kDouble, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
      {kit::kSingleTopDouble, 0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},
      {kit::kDoubleTopSingle, 0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},
      {kit::kSolid, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // Both corners belong to the window, and the border takes one cell on each side: rows 3 to 6
    // leave 6 - 3 - 1 = 2 interior rows, and columns 10 to 20 leave 9 columns.
    kit::WindowId w = kit::OpenWindow(3, 10, 6, 20, c.style, 0x1E, 0x1F);
    EXPECT_EQ(kit::CellAt(3, 10).ch, c.tl);
    EXPECT_EQ(kit::CellAt(3, 15).ch, c.top);
    EXPECT_EQ(kit::CellAt(3, 20).ch, c.tr);
    EXPECT_EQ(kit::CellAt(4, 10).ch, c.side);
    EXPECT_EQ(kit::CellAt(5, 20).ch, c.side);
    EXPECT_EQ(kit::CellAt(6, 10).ch, c.bl);
    EXPECT_EQ(kit::CellAt(6, 20).ch, c.br);
    EXPECT_EQ(kit::CellAt(3, 10).attr, 0x1E);
    EXPECT_EQ(kit::CellAt(4, 11).attr, 0x1F);
    EXPECT_EQ(kit::WindowRows(), 2);
    EXPECT_EQ(kit::WindowCols(), 9);
    kit::CloseWindow(w);
  }
  // Without a border the interior is the whole rectangle.
  kit::OpenWindow(0, 0, 24, 79, kit::kNoBorder, 0x09, 0x09);
  // Reaching both (0, 0) and (24, 79) shows that no row or column is held back for a border.
  kit::Fill(0xDB, 0x09);
  EXPECT_EQ(kit::CellAt(0, 0).ch, 0xDB);
  EXPECT_EQ(kit::CellAt(24, 79).attr, 0x09);
}

TEST_F(KitCore, TitleIsCentredOnTheTopBorderInItsColour) {
  kit::WindowId w = kit::OpenWindow(0, 0, 2, 79, kit::kSingle, 0x1E, 0x1F);
  kit::SetTitle(w, "Main Menu", 0x1F);
  std::string top = kit::RowText(0);
  size_t at = top.find("Main Menu");
  ASSERT_NE(at, std::string::npos);
  // Between the corners lie 78 columns and the title takes 9. Half of the remaining 69 rounds down
  // to 34, and the corner adds 1, so the title starts in column 35 and the odd column falls to its
  // right.
  EXPECT_EQ(at, 1 + (78 - 9) / 2);
  EXPECT_EQ(kit::CellAt(0, int(at)).attr, 0x1F);
  EXPECT_EQ(kit::CellAt(0, int(at) - 1).attr, 0x1E);
  // A title wider than the border is cut, never drawn over the corners.
  kit::WindowId n = kit::OpenWindow(5, 5, 7, 10, kit::kSingle, 0x1E, 0x1F);
  // Columns 5 to 10 leave four cells between the corners, so the title is cut to "far ", its blank
  // included.
  kit::SetTitle(n, "far too long a title", 0x1A);
  EXPECT_EQ(kit::CellAt(5, 5).ch, 0xDA);
  EXPECT_EQ(kit::CellAt(5, 10).ch, 0xBF);
  EXPECT_EQ(kit::RowText(5).substr(6, 4), "far ");
}

TEST_F(KitCore, ShadowDarkensTwoColumnsRightAndOneRowBelowAndGoesAway) {
  Pattern();
  auto before = Grid();
  kit::WindowId w = kit::OpenWindow(4, 10, 8, 30, kit::kSingle, 0x1E, 0x1F, true);
  for (int r = 5; r <= 9; ++r) {
    EXPECT_EQ(kit::CellAt(r, 31).attr, 0x08) << r;
    EXPECT_EQ(kit::CellAt(r, 32).attr, 0x08) << r;
    // The shadow changes the colour and keeps the character beneath it.
    EXPECT_EQ(kit::CellAt(r, 31).ch, before[size_t(r) * 80 + 31].ch);
  }
  for (int c = 12; c <= 32; ++c) EXPECT_EQ(kit::CellAt(9, c).attr, 0x08) << c;
  EXPECT_NE(kit::CellAt(4, 31).attr, 0x08);  // the row of the top border casts none
  EXPECT_NE(kit::CellAt(9, 11).attr, 0x08);  // nor the first two columns below
  EXPECT_NE(kit::CellAt(10, 20).attr, 0x08);
  kit::CloseWindow(w);
  EXPECT_TRUE(Same(Grid(), before));
}

TEST_F(KitCore, PositionedTextKeepsItsAttributesAndIsCutAtTheEdge) {
  // The interior is rows 11 to 13 and columns 11 to 28, that is 3 rows of 18 columns. The
  // positions given to the print calls below count from (11, 11).
  kit::OpenWindow(10, 10, 14, 29, kit::kSingle, 0x07, 0x1F);
  kit::PrintAt(0, 0, "plain");
  kit::PrintAt(1, 2, 0x4E, "red");
  kit::PrintAt(2, 15, 0x70, "cut off here");
  // Three characters in 18 columns leave 15, and half of that rounds down to 7, so the text starts
  // in screen column 11 + 7 = 18.
  kit::PrintCentred(2, 0x1A, "mid");
  EXPECT_EQ(kit::RowText(11).substr(11, 5), "plain");
  EXPECT_EQ(kit::CellAt(11, 11).attr, 0x1F);
  EXPECT_EQ(kit::CellAt(12, 13).attr, 0x4E);
  EXPECT_EQ(kit::CellAt(12, 15).ch, 'd');
  EXPECT_EQ(kit::RowText(13).substr(26, 4), "cut\xB3");  // three fit, then the border
  EXPECT_EQ(kit::RowText(13).substr(18, 3), "mid");
  EXPECT_EQ(kit::CellAt(13, 18).attr, 0x1A);
  // Nothing lands outside the window.
  kit::PrintAt(-1, 0, "x");
  // Starting two columns left of the interior drops 'a' and 'b', and 'c' lands in the first
  // interior column. The text is cut on the left, neither shifted nor refused.
  kit::PrintAt(1, -2, "abcdef");
  kit::PrintAt(9, 0, "x");
  EXPECT_EQ(kit::RowText(12).substr(11, 4), "cdef");
  EXPECT_EQ(kit::CellAt(10, 11).ch, 0xC4);
}

TEST_F(KitCore, TeletypeScrollsWrapsAndObeysControlCharacters) {
  kit::OpenWindow(0, 0, 4, 11, kit::kSingle, 0x07, 0x0E);  // 3 rows of 10
  // Four lines go into three rows, so the last line end scrolls "one" away. The cursor then stands
  // behind "four" on the last row, at (2, 4) counted from the interior.
  kit::Teletype("one\n\rtwo\n\rthree\n\rfour");
  EXPECT_EQ(kit::RowText(1).substr(1, 10), "two       ");
  EXPECT_EQ(kit::RowText(2).substr(1, 10), "three     ");
  EXPECT_EQ(kit::RowText(3).substr(1, 10), "four      ");
  EXPECT_EQ(kit::CursorRow(), 2);
  EXPECT_EQ(kit::CursorCol(), 4);
  // "\n" alone only moves down, as the BIOS teletype does.
  kit::Clear();
  kit::Teletype("ab\ncd");
  EXPECT_EQ(kit::RowText(2).substr(1, 4), "  cd");
  // A line of exactly the width and its line end give no blank line; a
  // longer one wraps.
  kit::Clear();
  // The wrap waits until another character arrives. If the tenth character moved the cursor down
  // at once, the line end would move it down again and the 'x' would land one row lower.
  kit::Teletype("0123456789\n\rx");
  EXPECT_EQ(kit::RowText(1).substr(1, 10), "0123456789");
  EXPECT_EQ(kit::RowText(2).substr(1, 1), "x");
  kit::Clear();
  kit::Teletype("0123456789AB");
  EXPECT_EQ(kit::RowText(2).substr(1, 2), "AB");
  kit::Clear();
  // The same waiting wrap lets a backspace after a full line stay on that line, so the 'X'
  // replaces the '9' and the second row stays blank.
  kit::Teletype("0123456789\bX");  // back over the last column of a full line
  EXPECT_EQ(kit::RowText(1).substr(1, 10), "012345678X");
  EXPECT_EQ(kit::RowText(2).substr(1, 10), std::string(10, ' '));
  kit::Clear();
  // The backspace lets 'X' replace 'c', and the carriage return lets 'Y' replace 'a', giving
  // "YbX". The tab then writes blanks from column 1 up to column 8, which wipes 'b' and 'X' before
  // 'Z' is written.
  kit::Teletype("abc\bX\rY\tZ");
  EXPECT_EQ(kit::RowText(1).substr(1, 10), "Y       Z ");
  int bells = kit::testing::BellCount();
  kit::Teletype("\a");
  EXPECT_EQ(kit::testing::BellCount(), bells + 1);
  // The text attribute in force at the time of writing stays with the text.
  kit::Clear();
  kit::SetTextAttr(0x0C);
  kit::Teletype("red");
  kit::SetTextAttr(0x0E);
  kit::Teletype("yel");
  EXPECT_EQ(kit::CellAt(1, 1).attr, 0x0C);
  EXPECT_EQ(kit::CellAt(1, 4).attr, 0x0E);
}

TEST_F(KitCore, ClearEolAndCursor) {
  kit::OpenWindow(0, 0, 3, 21, kit::kSingle, 0x07, 0x1F);
  kit::PrintAt(0, 0, std::string(20, 'x'));
  // The row comes first, despite the method's name. Clearing starts at interior column 5, which is
  // screen column 6, and the blanks take the current 0x2F while the cell to their left keeps 0x1F.
  kit::GotoXY(0, 5);
  kit::SetTextAttr(0x2F);
  kit::ClearEol();
  EXPECT_EQ(kit::RowText(1).substr(1, 20), "xxxxx               ");
  EXPECT_EQ(kit::CellAt(1, 6).attr, 0x2F);
  EXPECT_EQ(kit::CellAt(1, 5).attr, 0x1F);
  // A position outside the window is limited to its last cell. The interior has 2 rows of 20
  // columns, giving (1, 19), and its origin at (1, 1) makes that (2, 20) on the screen.
  kit::GotoXY(99, 99);
  EXPECT_EQ(kit::CursorRow(), 1);
  EXPECT_EQ(kit::CursorCol(), 19);
  int row, col;
  kit::ScreenCursor(row, col);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 20);
}

TEST_F(KitCore, ActiveWindowAndActivation) {
  EXPECT_EQ(kit::ActiveWindow(), kit::kNoWindow);
  kit::WindowId a = kit::OpenWindow(0, 0, 5, 30, kit::kSingle, 0x07, 0x1F);
  kit::WindowId b = kit::OpenWindow(10, 0, 15, 30, kit::kSingle, 0x07, 0x1E);
  EXPECT_EQ(kit::ActiveWindow(), b);
  EXPECT_TRUE(kit::Activate(a));
  // The text colour belongs to the window: activating a brings back its 0x1F although b's 0x1E was
  // in force.
  EXPECT_EQ(kit::TextAttr(), 0x1F);
  kit::PrintAt(0, 0, "in a");
  EXPECT_EQ(kit::RowText(1).substr(1, 4), "in a");
  kit::CloseWindow(a);
  EXPECT_FALSE(kit::IsOpen(a));
  // The id of a closed window is refused, and the failed call leaves b active.
  EXPECT_FALSE(kit::Activate(a));
  EXPECT_EQ(kit::ActiveWindow(), b);
  EXPECT_TRUE(kit::Activate(kit::kNoWindow));  // the screen itself
  kit::PrintAt(20, 0, "desk");
  EXPECT_EQ(kit::RowText(20).substr(0, 4), "desk");
  kit::CloseAllWindows();
  EXPECT_FALSE(kit::IsOpen(b));
  EXPECT_EQ(kit::RowText(20).substr(0, 4), "desk");
}

TEST_F(KitCore, WindowsPartlyOffTheScreenAreClippedNotRefused) {
  // A 24-row terminal still runs a layout made for 25 rows.
  ASSERT_TRUE(kit::Init(kit::Backend::Memory, 24, 80));
  // Row 24 lies below the last row, 23, yet the window keeps its full 24 - 17 - 1 = 6 interior
  // rows. Interior row 5 falls on 17 + 1 + 5 = 23, so just the bottom border is lost.
  kit::WindowId w = kit::OpenWindow(17, 1, 24, 78, kit::kSingle, 0x3E, 0x3F);
  ASSERT_NE(w, kit::kNoWindow);
  EXPECT_EQ(kit::WindowRows(), 6);
  kit::PrintAt(5, 0, "last row");
  EXPECT_EQ(kit::RowText(23).substr(2, 8), "last row");
  // A bottom row above the top row is refused, and so is a bordered window whose rows 5 and 6
  // leave nothing between them. Running off the screen is no reason to refuse.
  EXPECT_EQ(kit::OpenWindow(5, 5, 4, 10, kit::kSingle, 0, 0), kit::kNoWindow);
  EXPECT_FALSE(kit::LastError().empty());
  EXPECT_EQ(kit::OpenWindow(5, 5, 6, 10, kit::kSingle, 0, 0), kit::kNoWindow);  // no interior
}

TEST_F(KitCore, AltKeysCarryTheLetterScanCodes) {
  // An Alt key has the scan code in its high byte and zero in the low byte, so it cannot equal a
  // plain character such as 'h'. Either letter case gives the same key, and the way back gives the
  // capital.
  struct {
    char letter;
    int key;
  } cases[] = {{'h', 0x2300}, {'M', 0x3200}, {'u', 0x1600}, {'d', 0x2000},
               {'s', 0x1F00}, {'r', 0x1300}, {'q', 0x1000}, {'z', 0x2C00}};
  for (const auto& c : cases) {
    EXPECT_EQ(kit::AltKey(c.letter), c.key) << c.letter;
    EXPECT_EQ(kit::AltLetter(c.key), std::toupper(c.letter)) << c.letter;
  }
  EXPECT_EQ(kit::AltLetter(kit::kKeyF1), 0);
  EXPECT_EQ(kit::AltLetter('h'), 0);
  EXPECT_EQ(kit::AltKey('1'), kit::kKeyNone);
}

TEST_F(KitCore, KeysPushedComeBeforeKeysTypedAndEscapeWhenNoneAreLeft) {
  // The 't' is queued first and still read last: keys pushed by the program have a queue of their
  // own that is emptied before the typed ones.
  kit::testing::TypeKeys({'t'});
  kit::PushKeys({'a', 'b'});
  kit::PushKey('c');
  EXPECT_TRUE(kit::KeyWaiting());
  EXPECT_EQ(kit::ReadKey(), 'a');
  EXPECT_EQ(kit::ReadKey(), 'b');
  EXPECT_EQ(kit::ReadKey(), 'c');
  EXPECT_EQ(kit::ReadKey(), 't');
  EXPECT_FALSE(kit::KeyWaiting());
  // With both queues empty the read returns Esc instead of blocking, so a script that runs short
  // of keys leaves its loops and does not hang.
  EXPECT_EQ(kit::ReadKey(), kit::kKeyEsc);
}

TEST_F(KitCore, TimeOutsCountClockTicks) {
  uint32_t start = dos::ClockTicks();
  // Without a key the wait moves the fake clock from 1000 to 1090. The later call finds a key
  // waiting, returns at once and leaves the clock at 1090.
  EXPECT_EQ(kit::ReadKeyTimeout(90), kit::kKeyNone);
  EXPECT_EQ(dos::ClockTicks(), start + 90);
  kit::PushKey('x');
  EXPECT_EQ(kit::ReadKeyTimeout(90), 'x');
  EXPECT_EQ(dos::ClockTicks(), start + 90);
}

// Hot key actions here are plain functions without arguments, so they report to the tests through
// globals. Each test that checks the counter sets it to 0 first.
int gHotKeyRuns = 0;
std::vector<std::string> gSeenInHotKey;
// Disturbs what the interrupted code relies on: the active window, the cursor and the key queue.
// It leaves the cursor hidden, so the kit has to bring it back. The screen is copied before the
// window closes, because the test cannot see it afterwards.
void HotKeyWindow() {
  ++gHotKeyRuns;
  kit::WindowId w = kit::OpenWindow(0, 0, 8, 50, kit::kSingle, 0x1F, 0x1E);
  kit::PrintAt(0, 1, "memory display");
  kit::ShowCursor(false);
  gSeenInHotKey = kit::testing::ScreenText();
  kit::ReadKey();
  kit::CloseWindow(w);
}

TEST_F(KitCore, HotKeyOpensAboveTheActiveWindowAndLeavesItAsItWas) {
  kit::BindHotKey(kit::AltKey('m'), HotKeyWindow);
  Pattern();
  kit::WindowId mine = kit::OpenWindow(5, 5, 12, 60, kit::kSingle, 0x1E, 0x1F);
  kit::PrintAt(1, 1, "working here");
  kit::GotoXY(2, 7);
  auto before = Grid();
  gHotKeyRuns = 0;
  // Alt-M starts the action inside the test's own ReadKey, the Esc is used up by the action's
  // ReadKey, and 'k' is what the outer call returns.
  kit::PushKeys({kit::AltKey('m'), kit::kKeyEsc, 'k'});
  EXPECT_EQ(kit::ReadKey(), 'k');  // the hot key and its window's key are not seen
  EXPECT_EQ(gHotKeyRuns, 1);
  EXPECT_NE(gSeenInHotKey[1].find("memory display"), std::string::npos);
  EXPECT_TRUE(Same(Grid(), before));
  EXPECT_EQ(kit::ActiveWindow(), mine);
  EXPECT_EQ(kit::CursorRow(), 2);
  EXPECT_EQ(kit::CursorCol(), 7);
  EXPECT_TRUE(kit::CursorVisible());
  // KeyWaiting serves it too and then says whether a plain key waits.
  kit::PushKeys({kit::AltKey('m'), kit::kKeyEsc});
  EXPECT_FALSE(kit::KeyWaiting());
  EXPECT_EQ(gHotKeyRuns, 2);
  // The active window need not be the top one; it stays the active one.
  kit::WindowId top = kit::OpenWindow(15, 5, 20, 60, kit::kSingle, 0x1E, 0x1F);
  // Now the window in use lies beneath another. Choosing the topmost open window after the action
  // would activate the wrong one.
  kit::Activate(mine);
  kit::PushKeys({kit::AltKey('m'), kit::kKeyEsc, 'k'});
  EXPECT_EQ(kit::ReadKey(), 'k');
  EXPECT_EQ(kit::ActiveWindow(), mine);
  EXPECT_TRUE(kit::IsOpen(top));
  kit::UnbindHotKey(kit::AltKey('m'));
  kit::PushKey(kit::AltKey('m'));
  EXPECT_EQ(kit::ReadKey(), kit::AltKey('m'));
}

std::vector<int> gReadInHotKey;
void PushOwnKeyAndRead() {
  ++gHotKeyRuns;
  kit::PushKeys({kit::AltKey('h'), 'a'});
  EXPECT_TRUE(kit::KeyWaiting());
  // A braced list is evaluated from left to right, so the first read fills the first element.
  // KeyWaiting just before must neither remove the pushed Alt-H nor move it behind the 'a'.
  gReadInHotKey = {kit::ReadKey(), kit::ReadKey()};
}

TEST_F(KitCore, AHotKeyThatCountsAsAPlainKeyKeepsItsPlaceAmongPushedKeys) {
  // Inside its own action, and bound to no action at all.
  kit::BindHotKey(kit::AltKey('h'), PushOwnKeyAndRead);
  gHotKeyRuns = 0;
  kit::PushKey(kit::AltKey('h'));
  // The action has read both keys it pushed, so nothing is left for this call and it returns Esc.
  EXPECT_EQ(kit::ReadKey(), kit::kKeyEsc);
  EXPECT_EQ(gHotKeyRuns, 1);
  EXPECT_EQ(gReadInHotKey, (std::vector<int>{kit::AltKey('h'), 'a'}));
  kit::BindHotKey(kit::AltKey('x'), nullptr);
  kit::PushKeys({kit::AltKey('x'), 'b'});
  EXPECT_TRUE(kit::KeyWaiting());
  EXPECT_EQ(kit::ReadKey(), kit::AltKey('x'));
  EXPECT_EQ(kit::ReadKey(), 'b');
}

void ReentrantHotKey() {
  ++gHotKeyRuns;
  kit::ReadKey();  // the same hot key pressed again is a plain key here
}

TEST_F(KitCore, HotKeyIsNotServedInsideItsOwnAction) {
  kit::BindHotKey(kit::AltKey('h'), ReentrantHotKey);
  gHotKeyRuns = 0;
  // The second Alt-H goes to the read inside the action, which leaves 'z' for the test. If it
  // started the action again, the counter would reach 2 and the 'z' would be lost inside.
  kit::PushKeys({kit::AltKey('h'), kit::AltKey('h'), 'z'});
  EXPECT_EQ(kit::ReadKey(), 'z');
  EXPECT_EQ(gHotKeyRuns, 1);
}

TEST_F(KitCore, YesNoReader) {
  struct {
    std::vector<int> keys;
    // What Enter stands for; with 0 Enter is passed over and reading goes on. An answer of 0 means
    // Esc, and the empty key list ends that way too, so running out of keys is not taken for the
    // 'Y' that Enter would give.
    char enterAs;
    char answer;
  } cases[] = {
      {{'y'}, 0, 'Y'},
      {{'N'}, 0, 'N'},
      {{'x', '1', 'n'}, 0, 'N'},
      {{kit::kKeyEsc}, 'Y', 0},
      {{kit::kKeyEnter}, 'Y', 'Y'},
      {{kit::kKeyEnter, 'n'}, 0, 'N'},
      {{}, 'Y', 0},
  };
  for (const auto& c : cases) {
    kit::PushKeys(c.keys);
    EXPECT_EQ(kit::ReadYesNo(c.enterAs), c.answer);
    EXPECT_EQ(kit::testing::PendingKeys(), 0);
  }
}

TEST_F(KitCore, ScrollingWindowAndItsKeyLoop) {
  kit::WindowId w = kit::OpenScrollWindow(0, 0, 6, 21, kit::kSingle, 0x1F, 0x1E, 40, false, 30);
  ASSERT_NE(w, kit::kNoWindow);
  EXPECT_EQ(kit::WindowRows(), 40);
  EXPECT_EQ(kit::ViewRows(), 5);
  EXPECT_EQ(kit::ViewCols(), 20);
  // Each line ends by moving down, so the cursor rests on row 12 and 13 rows count as written.
  // With 5 rows in view the lowest top row is 13 - 5 = 8; the widest column shift is 30 - 20 = 10.
  for (int i = 0; i < 12; ++i) kit::Teletype("line " + std::to_string(i) + "\n\r");
  kit::PrintAt(0, 25, "far");
  EXPECT_EQ(kit::RowText(1).substr(1, 6), "line 0");
  // A key and the view position expected after it. PgDn moves 5 rows, from 1 to 6, and then stops
  // at 8 instead of 11. End goes to the right edge first and to the bottom when pressed again;
  // Home does the same for the left edge and the top.
  struct Step {
    int key;
    int row, col;
  } steps[] = {
      {kit::kKeyDown, 1, 0},   {kit::kKeyPgDn, 6, 0},     {kit::kKeyPgDn, 8, 0},  // 13 rows written
      {kit::kKeyUp, 7, 0},     {kit::kKeyRight, 7, 1},    {kit::kKeyEnd, 7, 10},
      {kit::kKeyEnd, 8, 10},   {kit::kKeyHome, 8, 0},     {kit::kKeyHome, 0, 0},
      {kit::kKeyCtrlPgDn, 8, 0}, {kit::kKeyCtrlPgUp, 0, 0}, {kit::kKeyLeft, 0, 0},
      {kit::kKeyCtrlRight, 0, 10}, {kit::kKeyCtrlLeft, 0, 0},
  };
  for (const auto& s : steps) kit::PushKey(s.key);
  kit::PushKey(kit::kKeyEsc);
  size_t n = 0;
  // The hook runs before each key is read, so call n sees the result of step n - 1 counted from 0.
  // The first call has nothing to check. The 14 steps and the Esc make 15 calls.
  kit::testing::SetKeyWaitHook([&] {
    if (n > 0 && n <= std::size(steps)) {
      EXPECT_EQ(kit::ViewRow(), steps[n - 1].row) << "after step " << n;
      EXPECT_EQ(kit::ViewCol(), steps[n - 1].col) << "after step " << n;
    }
    ++n;
  });
  EXPECT_EQ(kit::ScrollLoop(), kit::kKeyEsc);
  EXPECT_EQ(n, std::size(steps) + 1);
  kit::ScrollTo(0, 10);
  EXPECT_EQ(kit::RowText(1).substr(16, 3), "far");
  // The view moves just far enough: row 20 becomes the last of 5 visible rows, so the top row is
  // 20 - 4 = 16, and the columns go back to 0.
  kit::ScrollIntoView(20, 0);
  EXPECT_EQ(kit::ViewRow(), 16);
  EXPECT_EQ(kit::ViewCol(), 0);
  EXPECT_EQ(kit::OpenScrollWindow(0, 0, 5, 5, kit::kSingle, 0, 0, 40000), kit::kNoWindow);
}

TEST_F(KitCore, MessageBoxClosesOnAKeyOrAfterItsTicks) {
  kit::OpenWindow(0, 0, 24, 79, kit::kNoBorder, 0x07, 0x07);
  kit::GotoXY(10, 20);
  auto before = Grid();
  std::vector<std::string> seen;
  // The box is gone when MessageBox returns, so its screen is copied while it waits for a key.
  kit::testing::SetKeyWaitHook([&] { seen = kit::testing::ScreenText(); });
  kit::BoxStyle style;
  style.title = "Unimplemented Choice";
  style.borderAttr = style.textAttr = style.titleAttr = 0x4F;
  kit::PushKey('x');
  uint32_t start = dos::ClockTicks();
  EXPECT_EQ(kit::MessageBox("This option is not yet implemented", style), 'x');
  EXPECT_NE(seen[11].find("Unimplemented Choice"), std::string::npos);  // just below the cursor
  EXPECT_NE(seen[12].find("This option is not yet implemented"), std::string::npos);
  EXPECT_EQ(dos::ClockTicks(), start);
  EXPECT_TRUE(Same(Grid(), before));
  seen.clear();
  EXPECT_EQ(kit::MessageBox("Still waiting", style, 360), kit::kKeyNone);
  EXPECT_NE(seen[12].find("Still waiting"), std::string::npos);
  EXPECT_EQ(dos::ClockTicks(), start + 360);
  EXPECT_TRUE(Same(Grid(), before));
  // Near the bottom of the screen the box goes above the cursor.
  kit::GotoXY(23, 70);
  int bells = kit::testing::BellCount();
  kit::PushKey(' ');
  // Two lines of text and a border do not fit in the one row below row 23, so the text appears
  // above the cursor, on rows 20 and 21.
  kit::ErrorPopup("two\nlines");
  EXPECT_NE(seen[20].find("two"), std::string::npos);
  EXPECT_NE(seen[21].find("lines"), std::string::npos);
  EXPECT_EQ(kit::testing::BellCount(), bells + 1);
  EXPECT_TRUE(Same(Grid(), before));
}

TEST(KitCp437, BoxAndBlockCharactersHaveTheirUnicodeForms) {
  struct {
    uint8_t ch;
    const char* utf8;
  } cases[] = {{0xC4, "\u2500"}, {0xB3, "\u2502"}, {0xDA, "\u250C"}, {0xC9, "\u2554"},
               {0xCD, "\u2550"}, {0xDB, "\u2588"}, {0xB0, "\u2591"}, {0x82, "\u00E9"},
               {'A', "A"},       {0x00, " "},      {0x01, "\u263A"}, {0xFE, "\u25A0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(kit::Cp437ToUtf8(c.ch), c.utf8) << int(c.ch);
    // The way back is checked from 0x20 up. Code 0x00, for one, is shown as a blank and cannot be
    // recovered from it.
    if (c.ch >= 0x20) {
      EXPECT_EQ(kit::UnicodeToCp437(kit::Cp437ToUnicode(c.ch)), c.ch);
    }
  }
  EXPECT_EQ(kit::UnicodeToCp437(0x4E2D), 0);  // no such character in the page
}

TEST(KitHeadless, ConsoleTextToStdoutBoxesToStderrAndNoWaits) {
  ASSERT_TRUE(kit::Init(kit::Backend::Headless));
  EXPECT_TRUE(kit::IsHeadless());
  EXPECT_EQ(kit::ScreenRows(), 25);
  EXPECT_EQ(kit::ScreenCols(), 80);
  ::testing::internal::CaptureStdout();
  kit::Teletype("Processing IBM\n\r");
  kit::PrintAt(3, 3, "not a console line");
  std::string out = ::testing::internal::GetCapturedStdout();
  // The teletype's line end "\n\r" comes out as a single "\n", and positioned text is not written
  // to standard output at all.
  EXPECT_EQ(out, "Processing IBM\n");
  ::testing::internal::CaptureStderr();
  kit::ErrorPopup("Directory 'X' not found.\n");
  kit::MessageBox("one\ntwo", 360);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The popup's own final line end is not doubled, while the message without one gets one.
  EXPECT_EQ(err, "Directory 'X' not found.\none\ntwo\n");
  EXPECT_FALSE(kit::KeyWaiting());
  EXPECT_EQ(kit::ReadKey(), kit::kKeyEsc);
  EXPECT_EQ(kit::ReadKeyTimeout(90), kit::kKeyNone);
  EXPECT_EQ(kit::ReadYesNo('Y'), 0);
  // Help asked for in a batch run goes to standard output as plain lines.
  kit::SetHelpProvider([](int topic, std::string& title, std::vector<std::string>& lines) {
    if (topic != 36946) return false;
    title = "own title";
    lines = {"QRV [option ...] [capture file]", "  -r  reports only"};
    return true;
  });
  ::testing::internal::CaptureStdout();
  // The title given by the caller takes the place of the one the provider sets.
  EXPECT_TRUE(kit::ShowHelp(36946, "Quorvane 1.09"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Quorvane 1.09\nQRV [option ...] [capture file]\n  -r  reports only\n");
  // These tests have no fixture, so they undo the provider and the kit themselves.
  kit::SetHelpProvider(nullptr);
  kit::Shutdown();
  EXPECT_FALSE(kit::IsUp());
}

// A batch run draws its windows and console lines for no one: the screen
// must not be composed for every line (that was most of a conversion's
// time), yet a caller that asks for the cells still gets what was drawn.
TEST(KitHeadless, DrawingComposesNothingUntilTheCellsAreAsked) {
  ASSERT_TRUE(kit::Init(kit::Backend::Headless));
  ::testing::internal::CaptureStdout();
  kit::WindowId w = kit::OpenWindow(20, 0, 24, 79, kit::kSingle, 0x0F, 0x0E);
  kit::SetTitle(w, "Status", 0x0F);
  for (int i = 0; i < 50; ++i) {
    kit::PrintAt(1, 1, "IBM      921127 #" + std::to_string(i));
    kit::Refresh();
  }
  kit::Activate(kit::kNoWindow);
  kit::Teletype("Reading 921127.CIS\n\r");
  kit::Refresh();
  EXPECT_FALSE(kit::KeyWaiting());
  EXPECT_EQ(kit::ReadKeyTimeout(1), kit::kKeyNone);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Reading 921127.CIS\n");
  // This has to come before the first RowText: reading cells composes the screen. The two reads
  // that follow share one composition, so the count then stands at 1.
  EXPECT_EQ(kit::testing::ComposedScreens(), 0);
  EXPECT_EQ(kit::RowText(22).substr(0, 21), "\xB3 IBM      921127 #49");
  // The teletype's lines went to standard output only: a headless screen
  // fills no cells for them.
  EXPECT_EQ(kit::RowText(0).substr(0, 18), std::string(18, ' '));
  EXPECT_EQ(kit::testing::ComposedScreens(), 1);
  kit::Shutdown();
}

}  // namespace
