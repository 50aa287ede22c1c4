// Odd input for the kit's widgets: random keys (every key the kit knows,
// characters of the whole code page, codes no keyboard sends), very long
// texts and screens from one cell to far larger than the layouts. Nothing
// may crash, write outside a buffer or leave a window behind; the build
// with sanitizers turns any stray access into a failure.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/kit/boxes.h"
#include "platform/kit/form.h"
#include "platform/kit/help.h"
#include "platform/kit/kit.h"
#include "platform/kit/menu.h"
#include "platform/kit/picklist.h"
#include "platform/kit/testing.h"

namespace {

// The last values lie outside what a byte holds or at the ends of int, so code that indexes a
// table by key or narrows it to a char gets tested.
const int kKeys[] = {
    kit::kKeyBackspace, kit::kKeyTab,     kit::kKeyCtrlEnter, kit::kKeyEnter,  kit::kKeyEsc,
    kit::kKeyCtrlC,     kit::kKeyShiftTab, kit::kKeyF1,       kit::kKeyF10,    kit::kKeyHome,
    kit::kKeyUp,        kit::kKeyPgUp,    kit::kKeyLeft,      kit::kKeyRight,  kit::kKeyEnd,
    kit::kKeyDown,      kit::kKeyPgDn,    kit::kKeyIns,       kit::kKeyDel,    kit::kKeyCtrlEnd,
    kit::kKeyCtrlK,     kit::kKeyCtrlLeft, kit::kKeyCtrlRight, kit::kKeyCtrlPgDn, kit::kKeyCtrlHome,
    kit::kKeyCtrlPgUp,  kit::kKeyF12,     0,                  0x7F,            0xFF,
    256,                0x1234,           INT_MAX,            INT_MIN + 5,
};

// Mostly keys that do something, some characters, a few codes nobody types.
std::vector<int> RandomKeys(std::mt19937& rng, int n) {
  std::vector<int> keys;
  // Both ends of these distributions are included, hence the -1 for the last index of kKeys.
  std::uniform_int_distribution<int> kind(0, 9), any(0, 255), pick(0, int(std::size(kKeys)) - 1),
      letter('a', 'z');
  for (int i = 0; i < n; ++i) {
    // Out of ten draws, four give a key from kKeys, two a small letter, one Alt with a letter and
    // three any byte value.
    switch (kind(rng)) {
      case 0: case 1: case 2: case 3: keys.push_back(kKeys[pick(rng)]); break;
      case 4: case 5: keys.push_back(letter(rng)); break;
      case 6: keys.push_back(kit::AltKey(char(letter(rng)))); break;
      default: keys.push_back(any(rng)); break;
    }
  }
  // Escape is rare among them, so runs are long; keys running out ends
  // every wait as Escape.
  return keys;
}

int gHotKeyRuns = 0;
// Bound to Alt-M, so it can open on top of whichever widget is reading keys. It takes one key from
// the same queue and must close its window before returning, or CheckScreen finds the wrong active
// window.
void HotKeyWindow() {
  ++gHotKeyRuns;
  kit::WindowId w = kit::OpenWindow(0, 0, 8, 50, kit::kSingle, 0x1F, 0x1E);
  kit::PrintAt(1, 1, "hot key window");
  kit::ReadKey();
  kit::CloseWindow(w);
}

// Pick action of the Speed field. The choice goes back as keystrokes, not as a write to the
// buffer: 1200 becomes Home, Ctrl-End, '1', '2', '0', '0' and then a key that leaves the field.
void SpeedPick() {
  static const kit::MenuEntry entries[] = {
      {"300", 0, 1, 0, 300, 0, nullptr, 0, 0, nullptr},
      {"1200", 1, 1, 0, 1200, 0, nullptr, 0, 0, nullptr},
      {"19200", 2, 1, 0, 19200, 0, nullptr, 0, 0, nullptr},
  };
  static const kit::MenuDesc menu = {13, 40, 20, 49, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x17,
                                     0x70, kit::kMenuFirstEntry, nullptr, entries, 3, 0, false,
                                     "Speed", 0x1E};
  int tag = kit::RunMenu(menu, std::atoi(kit::CurrentFieldText().c_str()));
  // Nothing is pushed after Escape, so the field keeps its text.
  if (tag == kit::kMenuEscaped) return;
  std::vector<int> keys = {kit::kKeyHome, kit::kKeyCtrlEnd};
  for (char c : std::to_string(tag)) keys.push_back(c);
  // Leaves the field in the direction it was entered, so someone moving backwards through the form
  // is not sent forwards again.
  keys.push_back(kit::FieldEnteredForwards() ? kit::kKeyTab : kit::kKeyShiftTab);
  kit::PushKeys(keys);
}

void Box() {
  kit::BoxStyle style = kit::ErrorStyle();
  // The title is wider than the widest screen here, 200 columns, and the text holds 5000
  // characters without a place to break.
  style.title = std::string(300, 'T');
  kit::MessageBox(std::string(5000, 'x') + "\n\t\tend", style, 5);
}

void Help() { kit::ShowHelp(0); }

// Returns 1 for text that starts with a capital Q and 0 for the rest, empty text included, so the
// form can meet both answers.
int Refuse(char* text) { return text[0] == 'Q' ? 1 : 0; }

const kit::MenuEntry kPull[] = {
    {"Box", 0, 1, 'B', 1, 0, Box, 0, 0, nullptr},
    {"Nothing", 1, 1, 0, 2, kit::kEntryNoSelect, Box, 0, 0, nullptr},
    {"Help", 2, 1, 'H', 3, 0, Help, 7, 0, nullptr},
    {"A very long entry text that reaches far past the edge of its window", 3, 1, 'V', 4, 0, Box,
     0, 0, nullptr},
};
// Start tag 2 belongs to "Nothing", which cannot be chosen, so the bar has to find another place
// to start. The window is 27 columns wide inside, and the last entry's text has 67 characters.
const kit::MenuDesc kPullMenu = {2, 11, 13, 39, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x18, 0x70,
                                 2, nullptr, kPull, 4, 0, true, "Pull", 0x1E};
// No entries at all: the pointer is null and the count 0, so keys and drawing must cope without a
// current entry.
const kit::MenuDesc kEmptyMenu = {2, 40, 6, 60, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x18, 0x70,
                                  kit::kMenuFirstEntry, nullptr, nullptr, 0, 0, true, nullptr, 0};
// Quit lies at column 300, outside even the widest screen, yet can still be chosen by letter or
// cursor.
const kit::MenuEntry kBar[] = {
    {"Pull", 0, 1, 'P', 0, 0, nullptr, 0, kit::AltKey('p'), &kPullMenu},
    {"Empty", 0, 11, 'E', 0, 0, nullptr, 0, kit::AltKey('e'), &kEmptyMenu},
    {"Quit", 0, 300, 'Q', 9, 0, nullptr, 0, 0, nullptr},
};
const kit::MenuDesc kBarMenu = {0, 0, 2, 79, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1D, 0x13, 0x70,
                                kit::kMenuFirstEntry, nullptr, kBar, 3, kit::kMenuBar, false,
                                "Main Menu", 0x1F};

// Sizes include the closing NUL: digits has 4 bytes for the mask "###". tiny has a single byte
// under a mask of two places, so it can hold only the empty string.
struct Buffers {
  char any[36], name[45], file[9], number[6], digits[4], blank[6], yes[2], list[2], tiny[1],
      mixed[8];
};

// The search stops at the buffer's size, so a lost terminator is reported instead of being read
// past.
void CheckTerminated(const char* buf, size_t size) {
  EXPECT_NE(std::memchr(buf, '\0', size), nullptr);
}

class KitOddInput : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, GetParam().first, GetParam().second));
    dos::SetFakeTicks(1000);
    // About one key in 260 is Alt-M, so with 200 keys a round the window opens somewhat less than
    // once per round on average.
    kit::BindHotKey(kit::AltKey('m'), HotKeyWindow);
  }
  void TearDown() override {
    kit::Shutdown();
    dos::SetFakeTicks(-1);
  }
  // Everything a run opened is closed again and the screen is whole.
  static void CheckScreen(kit::WindowId active) {
    // The caller names the window that should be left on top: the base window between rounds,
    // kNoWindow at the end.
    EXPECT_EQ(kit::ActiveWindow(), active);
    for (int r = 0; r < kit::ScreenRows(); ++r) EXPECT_EQ(int(kit::RowText(r).size()), kit::ScreenCols());
    // Cells just outside either corner must read as blanks, not as memory beside the screen.
    EXPECT_EQ(kit::CellAt(-1, 0).ch, ' ');
    EXPECT_EQ(kit::CellAt(kit::ScreenRows(), kit::ScreenCols()).ch, ' ');
  }
};

TEST_P(KitOddInput, RandomKeysInMenusFormsListsAndScrollWindows) {
  // A fixed seed for each screen size, such as 20240611 + 25080 for 25x80, makes a failure
  // repeatable with the same library. One generator serves the whole test, so a round gets the
  // same keys only if the earlier rounds ran too.
  std::mt19937 rng(20240611u + unsigned(GetParam().first * 1000 + GetParam().second));
  kit::WindowId base = kit::OpenScrollWindow(3, 0, 19, 79, kit::kSingle, 0x1E, 0x1F, 100);
  ASSERT_NE(base, kit::kNoWindow);
  Buffers b;
  std::memset(&b, 'z', sizeof b);  // no NUL anywhere until each is set
  // snprintf stops after the NUL, so the rest stays 'z'. "CIS" leaves five of them in file, and an
  // overwritten terminator has no second one behind it to hide the loss.
  std::snprintf(b.any, sizeof b.any, "%s", "pre-filled text");
  std::snprintf(b.name, sizeof b.name, "%s", "/a/directory/name/longer/than/its/field/xx");
  std::snprintf(b.file, sizeof b.file, "%s", "CIS");
  std::snprintf(b.number, sizeof b.number, "%s", "  20");
  std::snprintf(b.digits, sizeof b.digits, "%s", "7");
  std::snprintf(b.blank, sizeof b.blank, "%s", "2400");
  std::snprintf(b.yes, sizeof b.yes, "%s", "Y");
  std::snprintf(b.list, sizeof b.list, "%s", "1");
  b.tiny[0] = '\0';
  std::snprintf(b.mixed, sizeof b.mixed, "%s", "12AB3");
  // The list carries no count; the 0 closes it.
  static const int kEnd[] = {kit::AltKey('s'), kit::kKeyCtrlC, 0};
  // The fields edit b directly, so what one round typed is where the next form starts. Mixed, at
  // row 90 and column 200, is off even the 60x200 screen, and the last field has neither label nor
  // buffer.
  const kit::FormField fields[] = {
      {"Any", 0, 1, 0, 29, b.any, sizeof b.any, "???????????????????????????????????",
       kit::kFieldUpper | kit::kFieldMasked, nullptr, Refuse, 3, kit::AltKey('r'), nullptr},
      {"Name", 1, 1, 1, 29, b.name, sizeof b.name, "****************************************",
       kit::kFieldUpper, nullptr, nullptr, 0, 0, Help},
      {"File", 2, 1, 2, 29, b.file, sizeof b.file, "FFFFFFFF", kit::kFieldUpper, nullptr, nullptr, 0,
       0, nullptr},
      {"Number", 3, 1, 3, 70, b.number, sizeof b.number, "99999", 0, nullptr, nullptr, 0, 0, nullptr},
      {"Digits", 4, 1, 4, 29, b.digits, sizeof b.digits, "###", 0, nullptr, nullptr, 0, 0, nullptr},
      {"Speed", 5, 1, 5, 29, b.blank, sizeof b.blank, "%%%%%", kit::kFieldUpper, SpeedPick, nullptr, 0,
       0, nullptr},
      {"Yes", 6, 1, 6, 29, b.yes, sizeof b.yes, "Y", kit::kFieldUpper, nullptr, nullptr, 0, 0, nullptr},
      {"List", 7, 1, 7, 29, b.list, sizeof b.list, "<1234>", 0, nullptr, nullptr, 0, 0, nullptr},
      {"Tiny", 8, 1, 8, 29, b.tiny, sizeof b.tiny, "??", 0, nullptr, nullptr, 0, 0, nullptr},
      {"Mixed", 90, 1, 90, 200, b.mixed, sizeof b.mixed, "99<AB>#<", 0, nullptr, nullptr, 0, 0,
       nullptr},
      {nullptr, 0, 0, 9, 29, nullptr, 0, "???", 0, nullptr, nullptr, 0, 0, nullptr},
  };
  const kit::FormDesc form = {fields, int(std::size(fields)), 0x1F, 0x70, 0x0E, kEnd};
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) lines.push_back(std::string(size_t(i % 7) * 40, char('A' + i % 26)));
  lines.push_back("");
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    kit::PushKeys(RandomKeys(rng, 200));
    switch (round % 5) {
      case 0: kit::RunMenu(kBarMenu); break;
      // Each widget gets eight of the forty rounds. The form starts on fields 1, 6, 0, 5, 10, 4, 9
      // and 3 in turn, and 10 is the one without a buffer.
      case 1: kit::RunForm(form, round % int(std::size(fields))); break;
      // On the smallest screens the bottom and right edges come out before the top and left ones,
      // so the list must cope with a rectangle turned inside out.
      case 2: kit::PickList(lines, 2, 3, kit::ScreenRows() - 1, kit::ScreenCols() - 3, kit::PickStyle{}, round * 7); break;
      case 3: kit::ScrollLoop(); break;
      case 4: kit::ReadYesNo('Y'); break;
    }
    // A widget may end before its 200 keys are used. The rest must go, or the next round would
    // begin with them.
    kit::FlushKeys();
    while (kit::testing::PendingKeys() > 0) kit::ReadKey();
    CheckScreen(base);
    CheckTerminated(b.any, sizeof b.any);
    CheckTerminated(b.name, sizeof b.name);
    CheckTerminated(b.file, sizeof b.file);
    CheckTerminated(b.number, sizeof b.number);
    CheckTerminated(b.digits, sizeof b.digits);
    CheckTerminated(b.blank, sizeof b.blank);
    CheckTerminated(b.yes, sizeof b.yes);
    CheckTerminated(b.list, sizeof b.list);
    CheckTerminated(b.tiny, sizeof b.tiny);
    CheckTerminated(b.mixed, sizeof b.mixed);
    EXPECT_EQ(b.tiny[0], '\0');
  }
  kit::CloseWindow(base);
  CheckScreen(kit::kNoWindow);
}

TEST_P(KitOddInput, VeryLongTextsStayInsideTheirWindows) {
  kit::WindowId w = kit::OpenWindow(1, 1, 6, 20, kit::kDouble, 0x1E, 0x1F, true);
  ASSERT_NE(w, kit::kNoWindow);
  std::string huge(100000, 'x');
  // Puts the values 0 to 255 at positions 0, 7, up to 1785. The very first character is a NUL, so
  // code that treats the text as a C string would see it as empty.
  for (int i = 0; i < 256; ++i) huge[size_t(i) * 7] = char(i);  // every byte, controls among them
  kit::SetTitle(w, huge, 0x1A);
  // Character 50000 falls on column 0, so the window shows the middle of the text and the part on
  // its left has to be skipped.
  kit::PrintAt(0, -50000, huge);
  // Adding the position in the text to this column passes INT_MAX after ten characters, so
  // clipping must not rely on that sum.
  kit::PrintAt(3, INT_MAX - 10, huge);
  kit::PrintAt(INT_MIN, 0, huge);
  kit::PrintCentred(2, 0x1F, huge);
  kit::PutChar(INT_MAX, INT_MIN, 'x', 0x1F);
  kit::GotoXY(INT_MIN, INT_MAX);
  kit::Teletype(huge);
  kit::HorizontalLine(1, -5, 100000, 0x17);
  kit::ScrollTo(INT_MAX, INT_MIN);
  kit::ScrollIntoView(INT_MIN, INT_MAX);
  kit::ClearEol();
  kit::PushKey(' ');
  kit::MessageBox(huge, 1);
  kit::ErrorPopup(std::string(2000, '\n'));
  // The first 5000 characters include the 256 byte values set above, so the list also meets
  // control characters in its lines.
  std::vector<std::string> lines(3000, huge.substr(0, 5000));
  kit::PushKeys({kit::kKeyEnd, kit::kKeyRight, kit::kKeyPgUp, kit::kKeyEnter});
  int chosen = kit::PickList(lines, 0, 0, kit::ScreenRows() - 1, kit::ScreenCols() - 1);
  // A frame takes two rows and two columns, so 3x3 is the least that leaves a cell for text. Of
  // the sizes below, 1x1 and 2x5 are too small and 3x12 just fits.
  if (kit::ScreenRows() >= 3 && kit::ScreenCols() >= 3)
    EXPECT_GE(chosen, 0);
  else
    EXPECT_EQ(chosen, kit::kPickEscaped);  // no room for a framed list at all
  // A list that had no room may have left its four keys unread.
  kit::FlushKeys();
  while (kit::testing::PendingKeys() > 0) kit::ReadKey();
  // Rectangles that are absurd are refused, not drawn.
  EXPECT_EQ(kit::OpenWindow(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kit::kSingle, 0, 0), kit::kNoWindow);
  // Bottom lies above top, right lies before left, and 99 stands where the other calls pass a
  // border style.
  EXPECT_EQ(kit::OpenWindow(10, 10, 5, 5, 99, 0, 0), kit::kNoWindow);
  EXPECT_EQ(kit::OpenScrollWindow(0, 0, 10, 10, kit::kSingle, 0, 0, INT_MAX, false, INT_MAX),
            kit::kNoWindow);
  EXPECT_EQ(kit::OpenScrollWindow(0, 0, 10, 10, kit::kSingle, 0, 0, -1), kit::kNoWindow);
  // w is still the active window, so the refused calls left nothing open.
  CheckScreen(w);
  kit::CloseWindow(w);
  CheckScreen(kit::kNoWindow);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, KitOddInput,
                         ::testing::Values(std::make_pair(1, 1), std::make_pair(2, 5),
                                           std::make_pair(3, 12), std::make_pair(7, 30),
                                           std::make_pair(25, 80), std::make_pair(60, 200)),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ, hence "25x80" with an x between the numbers.
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
