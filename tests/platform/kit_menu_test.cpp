// Menus from static descriptions, driven by scripted keys on the memory
// back end. The tree is the shape of the program's main menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/help.h"
#include "platform/kit/kit.h"
#include "platform/kit/menu.h"
#include "platform/kit/testing.h"

namespace {

using kit::MenuDesc;
using kit::MenuEntry;

// Menu actions take no arguments and return nothing, so what they saw reaches the tests through
// these two globals. SetUp empties both, because they would otherwise carry over from one test to
// the next.
std::vector<std::string> gLog;
std::vector<std::string> gScreenInAction;

// Runs inside RunMenu as an entry's action and asks the kit which entry that is, so the log shows
// both the choice and its tag: "GEnie Setup" with tag 62 becomes "GEnie Setup#62". A null entry is
// logged as "?". Each run overwrites the screen copy, so only the last action's screen is kept.
void Record() {
  const MenuEntry* e = kit::CurrentEntry();
  gLog.push_back(std::string(e ? e->text : "?") + "#" + std::to_string(kit::CurrentTag()));
  gScreenInAction = kit::testing::ScreenText();
}

// Rows count from inside the window. Rows 1 and 3 are the gaps that kDownloadEntries leaves by
// sitting on rows 0, 2 and 4, so moving an entry means moving these lines too.
void DownloadLines() {
  kit::HorizontalLine(1, 0, 27, 0x17);
  kit::HorizontalLine(3, 0, 27, 0x17);
}

// The fifth value is the tag that Record logs; the eighth is the help topic, which the F1 test
// expects as 62 and 64. Both tags are 0 here, so only the text tells the two entries apart in the
// log.
const MenuEntry kUpdateEntries[] = {
    {"Update Data Directories", 0, 1, 'U', 0, 0, Record, 62, 0, nullptr},
    {"Report on Current Activity", 1, 1, 'R', 0, 0, Record, 64, 0, nullptr},
};
// The first four numbers are top, left, bottom and right on the screen, frame included. The entry
// count is written by hand, so the 2 must change together with kUpdateEntries.
const MenuDesc kUpdateMenu = {2, 1, 6, 29, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x17, 0x70,
                              kit::kMenuFirstEntry, nullptr, kUpdateEntries, 2, 0, true,
                              "Update/Report", 0x1E};

const MenuEntry kDownloadEntries[] = {
    {"Compuserve Basic Quotes", 0, 1, 'B', 100, 0, Record, 0, 0, nullptr},
    {"GEnie Closing Quotes", 2, 1, 'G', 101, 0, Record, 0, 0, nullptr},
    {"Dow Jones //HQ", 4, 1, 'H', 102, 0, Record, 0, 0, nullptr},
};
// Start tag 101 puts the bar on the second entry when this pull-down opens. Several tests press
// Enter at once and rely on getting "GEnie Closing Quotes#101".
const MenuDesc kDownloadMenu = {2, 11, 13, 39, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x18, 0x70,
                                101, DownloadLines, kDownloadEntries, 3, 0, true,
                                "Initiate Quote Download", 0x1E};

// Tests reach these entries by counting Down keys, so inserting or reordering one changes what
// they choose.
const MenuEntry kSetupEntries[] = {
    {"Data Directories", 0, 1, 'D', 0, 0, Record, 60, 0, nullptr},
    {"Update Options", 1, 1, 'U', 0, 0, Record, 61, 0, nullptr},
    {"Define Formats", 2, 1, 0, 0, 0, Record, 80, 0, nullptr},
    {"Modem Port", 4, 1, 'M', 0, kit::kEntryNoSelect, Record, 74, 0, nullptr},
    {"GEnie Setup", 6, 1, 'G', 62, 0, Record, 73, 0, nullptr},
};
const MenuDesc kSetupMenu = {2, 23, 14, 47, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x18, 0x70,
                             kit::kMenuFirstEntry, nullptr, kSetupEntries, 5, 0, true,
                             "Program Setup", 0x1E};

// The first three entries open pull-downs and have no action. Quit runs Record and, through its
// flag, makes RunMenu return its tag, 7.
const MenuEntry kBarEntries[] = {
    {"Update", 0, 1, 'U', 0, 0, nullptr, 62, kit::AltKey('u'), &kUpdateMenu},
    {"Download", 0, 11, 'D', 0, 0, nullptr, 512, kit::AltKey('d'), &kDownloadMenu},
    {"Setup", 0, 23, 'S', 0, 0, nullptr, 59, 0, &kSetupMenu},
    {"Quit", 0, 68, 'Q', 7, kit::kEntryEndsMenu, Record, 768, 0, nullptr},
};
const MenuDesc kMainBar = {0, 0, 2, 79, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1D, 0x13, 0x70,
                           kit::kMenuFirstEntry, nullptr, kBarEntries, 4, kit::kMenuBar, false,
                           "Main Menu", 0x1F};

// With neither action nor pull-down, choosing an entry ends RunMenu and returns its tag, so the
// tag is the speed itself.
const MenuEntry kSpeedEntries[] = {
    {"300", 0, 1, 0, 300, 0, nullptr, 0, 0, nullptr},
    {"1200", 1, 1, 0, 1200, 0, nullptr, 0, 0, nullptr},
    {"2400", 2, 1, 0, 2400, 0, nullptr, 0, 0, nullptr},
    {"4800", 3, 1, 0, 4800, 0, nullptr, 0, 0, nullptr},
    {"9600", 4, 1, 0, 9600, 0, nullptr, 0, 0, nullptr},
    {"19200", 5, 1, 0, 19200, 0, nullptr, 0, 0, nullptr},
};
const MenuDesc kSpeedMenu = {13, 40, 20, 49, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x17, 0x70,
                             kit::kMenuFirstEntry, nullptr, kSpeedEntries, 6, 0, false,
                             "Speed", 0x1E};

class KitMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
    gLog.clear();
    gScreenInAction.clear();
  }
  void TearDown() override {
    // The hooks capture locals of the test body by reference, and those are gone by now. The hook
    // therefore has to be removed before anything here could wait for a key.
    kit::testing::SetKeyWaitHook(nullptr);
    kit::SetHelpProvider(nullptr);
    kit::Shutdown();
  }
  // Finds the text at any column of the row. A row below the screen counts as not showing it, so a
  // negative check also passes on a missing row; the row must not be negative.
  static bool Shows(const std::vector<std::string>& screen, int row, const std::string& text) {
    return row < int(screen.size()) && screen[size_t(row)].find(text) != std::string::npos;
  }
};

TEST_F(KitMenu, QuickLettersAreCaseBlindAndOpenPullDownsOrRunActions) {
  for (int letter : {'u', 'U'}) {
    gLog.clear();
    // The letter opens Update and the second one runs Report. The first Escape then closes the
    // pull-down and the second leaves the bar.
    kit::PushKeys({letter, letter == 'u' ? 'r' : 'R', kit::kKeyEsc, kit::kKeyEsc});
    EXPECT_EQ(kit::RunMenu(kMainBar), kit::kMenuEscaped);
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0], "Report on Current Activity#0");
    // The pull-down stays on the screen while its action runs.
    EXPECT_TRUE(Shows(gScreenInAction, 2, "Update/Report"));
    EXPECT_TRUE(Shows(gScreenInAction, 3, "Update Data Directories"));
    // Nothing left over means that both Escapes were needed, so the menu did not end early after
    // the action.
    EXPECT_EQ(kit::testing::PendingKeys(), 0);
  }
}

TEST_F(KitMenu, HotKeyOpensAPullDownFromInsideAnother) {
  std::vector<std::vector<std::string>> screens;
  // The hook runs before each key is taken, so screens[n] is the screen after n keys: 0 is the
  // bare bar, 1 shows Setup, 2 shows Download.
  kit::testing::SetKeyWaitHook([&] { screens.push_back(kit::testing::ScreenText()); });
  kit::PushKeys({'s', kit::AltKey('d'), kit::kKeyEnter, kit::kKeyEsc, kit::kKeyEsc});
  kit::RunMenu(kMainBar);
  ASSERT_EQ(gLog.size(), 1u);
  // The Download pull-down starts on tag 101, and the Setup pull-down is gone.
  EXPECT_EQ(gLog[0], "GEnie Closing Quotes#101");
  ASSERT_GE(screens.size(), 3u);
  EXPECT_TRUE(Shows(screens[1], 3, "Data Directories"));
  EXPECT_TRUE(Shows(screens[2], 2, "Initiate Quote Download"));
  EXPECT_FALSE(Shows(screens[2], 3, "Data Directories"));
  EXPECT_EQ(kit::CellAt(0, 0).ch, ' ');  // every menu window closed again
}

TEST_F(KitMenu, EscapeClosesThePullDownBackToTheBarAndThenLeaves) {
  std::vector<std::vector<std::string>> screens;
  kit::testing::SetKeyWaitHook([&] { screens.push_back(kit::testing::ScreenText()); });
  // Right is pressed on the bar after Download has closed, so it moves to Setup without opening
  // it; Enter opens it and 'g' runs GEnie Setup.
  kit::PushKeys({'d', kit::kKeyEsc, kit::kKeyRight, kit::kKeyEnter, 'g', kit::kKeyEsc, kit::kKeyEsc});
  EXPECT_EQ(kit::RunMenu(kMainBar), kit::kMenuEscaped);
  ASSERT_EQ(gLog.size(), 1u);
  EXPECT_EQ(gLog[0], "GEnie Setup#62");
  ASSERT_GE(screens.size(), 3u);
  EXPECT_TRUE(Shows(screens[1], 3, "Compuserve Basic Quotes"));
  EXPECT_FALSE(Shows(screens[2], 3, "Compuserve Basic Quotes"));
  // Seven keys give seven waits, one screen for each.
  EXPECT_EQ(screens.size(), 7u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(kit::RowText(r), std::string(80, ' ')) << r;
}

TEST_F(KitMenu, TheBarStartsOnTheTaggedEntryOrTheFirst) {
  struct {
    // Enter is the only key, so the returned tag tells where the bar started. No entry has tag
    // 1234, so that case falls back to the first entry, 300.
    int startTag;
    int chosen;
  } cases[] = {{2400, 2400}, {19200, 19200}, {1234, 300}, {kit::kMenuFirstEntry, 300}};
  for (const auto& c : cases) {
    kit::PushKey(kit::kKeyEnter);
    EXPECT_EQ(kit::RunMenu(kSpeedMenu, c.startTag), c.chosen) << c.startTag;
  }
  // Without an override the description's start tag holds.
  kit::PushKeys({'d', kit::kKeyEnter, kit::kKeyEsc, kit::kKeyEsc});
  kit::RunMenu(kMainBar);
  ASSERT_EQ(gLog.size(), 1u);
  EXPECT_EQ(gLog[0], "GEnie Closing Quotes#101");
  // And a speed pick's bar is drawn where it starts, in the bar colour.
  kit::testing::SetKeyWaitHook([] {
    EXPECT_EQ(kit::CellAt(16, 42).attr, 0x70);  // "2400" on row 2 of the window
    // "300" is on entry row 0, drawn at 13 + 1 + 0 = 14, and keeps the plain text colour because
    // the bar is elsewhere.
    EXPECT_EQ(kit::CellAt(14, 42).attr, 0x1F);
  });
  kit::PushKey(kit::kKeyEsc);
  EXPECT_EQ(kit::RunMenu(kSpeedMenu, 2400), kit::kMenuEscaped);
}

TEST_F(KitMenu, AnEntryWithoutQuickLetterIsReachedByTheCursorOnly) {
  // Had 'f' or 'F' chosen or moved anything, the two Downs from Data Directories would not end on
  // Define Formats, or the log would hold a second line.
  kit::PushKeys({'s', 'f', 'F', kit::kKeyDown, kit::kKeyDown, kit::kKeyEnter, kit::kKeyEsc,
                 kit::kKeyEsc});
  kit::RunMenu(kMainBar);
  ASSERT_EQ(gLog.size(), 1u);
  EXPECT_EQ(gLog[0], "Define Formats#0");
}

TEST_F(KitMenu, EntriesThatCannotBeChosenAreSkippedAndShownInTheirColour) {
  std::vector<kit::Cell> modem;
  // The first letter of Modem Port: window top 2, frame 1 and entry row 4 give row 7; left 23,
  // frame 1 and column 1 give column 25.
  kit::testing::SetKeyWaitHook([&] { modem.push_back(kit::CellAt(7, 25)); });
  // From Define Formats, Down passes over Modem Port to GEnie Setup; its
  // quick letter does nothing either.
  kit::PushKeys({'s', 'm', kit::kKeyDown, kit::kKeyDown, kit::kKeyDown, kit::kKeyEnter,
                 kit::kKeyEsc, kit::kKeyEsc});
  kit::RunMenu(kMainBar);
  ASSERT_EQ(gLog.size(), 1u);
  EXPECT_EQ(gLog[0], "GEnie Setup#62");
  // modem[0] is taken while only the bar is up; modem[1] is the first look with Setup open.
  ASSERT_GE(modem.size(), 2u);
  EXPECT_EQ(modem[1].ch, 'M');
  EXPECT_EQ(modem[1].attr, 0x18);
}

TEST_F(KitMenu, ColoursOfTextQuickLetterAndBar) {
  kit::testing::SetKeyWaitHook([] {
    // Bar: "Update" under the bar, "Download" with its D in the quick colour.
    EXPECT_EQ(kit::CellAt(1, 2).attr, 0x70);
    // Columns 2 to 7 hold "Update", so this is its last letter. Column 2 is its quick letter,
    // which shows that the bar colour wins over the quick colour.
    EXPECT_EQ(kit::CellAt(1, 7).attr, 0x70);
    EXPECT_EQ(kit::CellAt(1, 12).attr, 0x1D);
    EXPECT_EQ(kit::CellAt(1, 13).attr, 0x1F);
    EXPECT_EQ(kit::CellAt(0, 0).attr, 0x1E);
  });
  kit::PushKey(kit::kKeyEsc);
  kit::RunMenu(kMainBar);
}

TEST_F(KitMenu, LeftAndRightInAPullDownMoveToTheNeighbouringPullDown) {
  // Right closes Update and opens Download on its start tag; after that action, Right goes on to
  // Setup, which opens on its first entry.
  kit::PushKeys({'u', kit::kKeyRight, kit::kKeyEnter, kit::kKeyRight, kit::kKeyEnter,
                 kit::kKeyEsc, kit::kKeyEsc});
  kit::RunMenu(kMainBar);
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[0], "GEnie Closing Quotes#101");
  EXPECT_EQ(gLog[1], "Data Directories#0");
  // Left from the first pull-down wraps round to the last bar entry.
  gLog.clear();
  // Quit has no pull-down, so Left leaves only the bar on it. Enter then ends the menu with tag 7,
  // and no Escape is needed.
  kit::PushKeys({'u', kit::kKeyLeft, kit::kKeyEnter});
  EXPECT_EQ(kit::RunMenu(kMainBar), 7);
}

TEST_F(KitMenu, EntryEndingTheMenuAndF1Help) {
  std::vector<int> topics;
  // The provider lambda captures nothing and reaches the local list through this static pointer,
  // which is set anew before the provider is installed.
  static std::vector<int>* seen = nullptr;
  seen = &topics;
  kit::SetHelpProvider([](int topic, std::string& title, std::vector<std::string>& lines) {
    seen->push_back(topic);
    title = "Help";
    lines = {"text"};
    return true;
  });
  // F1 on the bar asks for Update's topic 62, and after Down in the pull-down for Report's 64. The
  // Escape after each F1 closes the help, the third one the pull-down.
  kit::PushKeys({kit::kKeyF1, kit::kKeyEsc, 'u', kit::kKeyDown, kit::kKeyF1, kit::kKeyEsc,
                 kit::kKeyEsc, 'q'});
  EXPECT_EQ(kit::RunMenu(kMainBar), 7);
  EXPECT_EQ(topics, (std::vector<int>{62, 64}));
  ASSERT_EQ(gLog.size(), 1u);
  EXPECT_EQ(gLog[0], "Quit#7");
}

// The bar entry holding the hot-keyed entry cannot be chosen, so its
// pull-down cannot open; the hot key must not land on the bar's own entry of
// the same index instead.
const MenuEntry kLockedEntries[] = {
    {"One", 0, 1, 'O', 1, 0, Record, 0, 0, nullptr},
    {"Two", 1, 1, 'T', 2, 0, Record, 0, 0, nullptr},
    {"Three", 2, 1, 'H', 3, 0, Record, 0, 0, nullptr},
    {"Four", 3, 1, 'F', 4, 0, Record, 0, 0, nullptr},
    {"Deep", 4, 1, 'D', 5, 0, Record, 0, kit::AltKey('g'), nullptr},
};
const MenuDesc kLockedMenu = {2, 1, 9, 20, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x17, 0x70,
                              kit::kMenuFirstEntry, nullptr, kLockedEntries, 5, 0, true, nullptr, 0};
// "Deep" has index 4 in the pull-down, and index 4 here is "E". Following the index without the
// pull-down would log "E#50", so both arrays need at least five entries.
const MenuEntry kLockedBar[] = {
    {"Locked", 0, 1, 'L', 0, kit::kEntryNoSelect, nullptr, 0, 0, &kLockedMenu},
    {"B", 0, 10, 'B', 20, 0, Record, 0, 0, nullptr},
    {"C", 0, 20, 'C', 30, 0, Record, 0, 0, nullptr},
    {"D", 0, 30, 0, 40, 0, Record, 0, 0, nullptr},
    {"E", 0, 40, 'E', 50, 0, Record, 0, 0, nullptr},
};
const MenuDesc kLockedBarMenu = {0, 0, 2, 79, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1D, 0x13, 0x70,
                                 kit::kMenuFirstEntry, nullptr, kLockedBar, 5, kit::kMenuBar, false,
                                 nullptr, 0};

TEST_F(KitMenu, AHotKeyBehindAnEntryThatCannotBeChosenDoesNothing) {
  kit::PushKeys({kit::AltKey('g'), kit::kKeyEsc});
  EXPECT_EQ(kit::RunMenu(kLockedBarMenu), kit::kMenuEscaped);
  // The message is built only when the check fails, so front() is not called on an empty log.
  EXPECT_TRUE(gLog.empty()) << gLog.front();
}

// An action that runs a menu of its own. It notes the tag before and after, so the log shows
// whether the inner run changed the outer current entry. The pushed Enter picks 9600, where the
// inner bar starts.
void NestedPick() {
  int before = kit::CurrentTag();
  kit::PushKey(kit::kKeyEnter);
  int speed = kit::RunMenu(kSpeedMenu, 9600);
  gLog.push_back(std::to_string(before) + "/" + std::to_string(speed) + "/" +
                 std::to_string(kit::CurrentTag()));
}

TEST_F(KitMenu, ANestedMenuLeavesTheOuterCurrentEntryAlone) {
  const MenuEntry entries[] = {{"Pick", 0, 1, 'P', 42, 0, NestedPick, 0, 0, nullptr}};
  const MenuDesc menu = {5, 5, 9, 30, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x17, 0x70,
                         kit::kMenuFirstEntry, nullptr, entries, 1, 0, false, nullptr, 0};
  // Typed, so that the key the action pushes comes first.
  kit::testing::TypeKeys({'p', kit::kKeyEsc});
  kit::RunMenu(menu);
  ASSERT_EQ(gLog.size(), 1u);
  // Tag 42 before, 9600 from the inner menu, and 42 again afterwards.
  EXPECT_EQ(gLog[0], "42/9600/42");
}

}  // namespace
