// The main screen and the menu tree on the memory screen: where and in
// which colours they are drawn, and which action each entry reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "platform/kit/help.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"
#include "ui/main_screen.h"
#include "ui/menus.h"
#include "ui_support.h"

namespace {

using uitest::ShellTest;

// Both recording hooks append here, so a test reads from one place what the menus started and in
// what order. SetUp empties it, and a test that runs the menus several times has to empty it
// between runs.
std::vector<std::string> gLog;

// Joins the arguments after argv[0] with nothing between them: a run given "-r" logs "run:-r",
// while "a" and "b" would log "run:ab". It opens no window and returns 0.
int16_t RecordRun(int argc, char** argv) {
  std::string line = "run:";
  for (int i = 1; i < argc; ++i) line += argv[i];
  gLog.push_back(line);
  return 0;
}

// The update run and the download the menus are given: each logs what it
// was asked; the run may be replaced by one that says lines.
class RecordingActions final : public ui::MenuActions {
 public:
  int16_t UpdateRun(int argc, char** argv) override { return run(argc, argv); }
  // Given the chosen entry's tag minus 100; logged as the tag.
  void Download(int service) override { gLog.push_back("download:" + std::to_string(service + 100)); }
  int16_t (*run)(int argc, char** argv) = RecordRun;
};

class MenuTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    gLog.clear();
  }
  RecordingActions actions_;
};

TEST_F(MenuTest, TheMainScreenIsTheBackgroundAndTheBannerWithTheVersionAtColumn48) {
  kit::WindowId banner = ui::DrawMainScreen();
  ASSERT_NE(kit::kNoWindow, banner);
  // These four cells lie just outside the banner or far from it: its border runs from row 17 to
  // row 24 and from column 1 to column 78.
  for (auto [row, col] : {std::pair{0, 0}, {16, 79}, {24, 0}, {20, 79}}) {
    SCOPED_TRACE(row * 100 + col);
    EXPECT_EQ(0xDB, kit::CellAt(row, col).ch);
    EXPECT_EQ(0x09, kit::CellAt(row, col).attr);
  }
  EXPECT_EQ(0x3E, kit::CellAt(17, 1).attr);  // the banner's border
  EXPECT_EQ(0x3E, kit::CellAt(24, 78).attr);
  // Row 0 of the banner is screen row 18, its column 0 screen column 2.
  std::string row = kit::RowText(18);
  // The version starts 22 characters into this text, so 28 + 22 = 50, which is the banner's column
  // 48 plus the 2 columns before its inside.
  EXPECT_EQ(28u, row.find("Quorvane (QRV Version 1.00)")) << row;
  EXPECT_EQ(2u + 48u, row.find("1.00"));
  EXPECT_EQ(0x3F, kit::CellAt(18, 50).attr);
  EXPECT_EQ(0x3F, kit::CellAt(18, 2).attr);
  for (int bannerRow : {1, 4}) {
    SCOPED_TRACE(bannerRow);
    // Banner rows 1 and 4 are screen rows 19 and 22. The line fills columns 4 to 73, so column 74
    // must be blank again.
    EXPECT_EQ(std::string(70, '\xC4'), kit::RowText(17 + 1 + bannerRow).substr(4, 70));
    EXPECT_EQ(0x30, kit::CellAt(18 + bannerRow, 4).attr);
    EXPECT_EQ(0x30, kit::CellAt(18 + bannerRow, 73).attr);
    EXPECT_EQ(' ', kit::CellAt(18 + bannerRow, 74).ch);
  }
  for (int bannerRow : {2, 3, 5}) EXPECT_EQ(std::string(76, ' '), kit::RowText(18 + bannerRow).substr(2, 76));
  // Start-up writes the version over the product line's.
  kit::Activate(banner);
  // The position counts from the inside of the active window, hence the Activate before it. "1.09"
  // is as long as "1.00", so it covers the old digits exactly and leaves the closing parenthesis
  // standing.
  kit::PrintAt(0, ui::kBannerVersionColumn, 0x3F, "1.09");
  EXPECT_NE(std::string::npos, kit::RowText(18).find("Quorvane (QRV Version 1.09)"));
}

TEST_F(MenuTest, TheBarShowsItsEntriesAndColoursWithTheCursorHidden) {
  std::vector<kit::Cell> cells;
  bool cursorInMenu = true;
  kit::testing::SetKeyWaitHook([&] {
    cursorInMenu = kit::CursorVisible();
    for (auto [row, col] : {std::pair{0, 0}, {0, 35}, {1, 2}, {1, 12}, {1, 13}, {1, 24}, {1, 69}})
      cells.push_back(kit::CellAt(row, col));
  });
  kit::ShowCursor(true);
  ui::RunMainMenu(actions_);  // no key: Escape leaves the bar
  EXPECT_FALSE(cursorInMenu);
  EXPECT_TRUE(kit::CursorVisible());
  ASSERT_EQ(7u, cells.size());
  EXPECT_EQ(0x1E, cells[0].attr);                      // border
  EXPECT_EQ('M', cells[1].ch);                         // "Main Menu" centred on the top border
  EXPECT_EQ(0x1F, cells[1].attr);
  EXPECT_EQ('U', cells[2].ch);                         // the bar starts on Update
  EXPECT_EQ(0x70, cells[2].attr);
  EXPECT_EQ('D', cells[3].ch);                         // quick letter
  EXPECT_EQ(0x1D, cells[3].attr);
  EXPECT_EQ('o', cells[4].ch);
  EXPECT_EQ(0x1F, cells[4].attr);
  EXPECT_EQ('S', cells[5].ch);
  EXPECT_EQ('Q', cells[6].ch);
}

TEST_F(MenuTest, ThePullDownsOpenWhereTheyBelongWithTheirTitlesAndLines) {
  struct Seen {
    std::vector<std::string> rows;
    std::vector<kit::Cell> cells;
  };
  std::vector<Seen> seen;
  kit::testing::SetKeyWaitHook([&] {
    Seen s;
    s.rows = kit::testing::ScreenText();
    for (auto [row, col] : {std::pair{3, 3}, {3, 13}, {4, 12}, {4, 38}, {6, 24}, {8, 46}, {5, 25}})
      s.cells.push_back(kit::CellAt(row, col));
    seen.push_back(s);
  });
  Type({kit::AltKey('u'), kit::kKeyEsc, kit::AltKey('d'), kit::kKeyEsc, 's', kit::kKeyEsc, kit::kKeyEsc});
  ui::RunMainMenu(actions_);
  ASSERT_GE(seen.size(), 6u);
  // Update: rows 2 to 6, columns 1 to 29; the bar on its first entry.
  const Seen& update = seen[1];
  EXPECT_NE(std::string::npos, update.rows[2].find("Update/Report"));
  EXPECT_EQ(3u, update.rows[3].find("Update Data Directories"));
  EXPECT_EQ(0x70, update.cells[0].attr);
  EXPECT_EQ(3u, update.rows[4].find("Report on Current Activity"));
  EXPECT_EQ('\xBF', update.rows[2][29]);
  // Download: columns 11 to 39, the bar on CompuServe (tag 100), lines on
  // its rows 1, 3 and 7 in 0x17.
  const Seen& download = seen[3];
  EXPECT_NE(std::string::npos, download.rows[2].find("Initiate Quote Download"));
  EXPECT_EQ(13u, download.rows[3].find("Compuserve Basic Quotes"));
  EXPECT_EQ(0x70, download.cells[1].attr);
  for (int row : {4, 6, 10}) EXPECT_EQ(std::string(27, '\xC4'), download.rows[size_t(row)].substr(12, 27)) << row;
  EXPECT_EQ(0x17, download.cells[2].attr);
  EXPECT_EQ(0x17, download.cells[3].attr);
  for (auto [row, text] : {std::pair{5, "GEnie Closing Quotes"}, {7, "Dow Jones //HQ"}, {8, "Dow Jones //TRADELINE"},
                           {9, "Dow Jones //CQ"}, {11, "Web Quotes"}})
    EXPECT_EQ(13u, download.rows[size_t(row)].find(text)) << text;
  // Setup: columns 23 to 47, three groups between lines of 23 columns.
  const Seen& setup = seen[5];
  EXPECT_NE(std::string::npos, setup.rows[2].find("Program Setup"));
  int at = 3;
  for (const char* text : {"Data Directories", "Update Options", "Define Formats", "", "Modem Port", "",
                           "Compuserve Setup", "GEnie Setup", "Dow Jones Setup", "Web Quotes Setup"}) {
    if (*text) EXPECT_EQ(25u, setup.rows[size_t(at)].find(text)) << text;
    else EXPECT_EQ(std::string(23, '\xC4'), setup.rows[size_t(at)].substr(24, 23)) << at;
    ++at;
  }
  EXPECT_EQ(0x17, setup.cells[4].attr);
  EXPECT_EQ(0x17, setup.cells[5].attr);
  EXPECT_EQ(0x1F, setup.cells[6].attr);  // "Define Formats" has no quick letter
}

TEST_F(MenuTest, EveryEntryReachesItsAction) {
  const int altD = kit::AltKey('d');
  struct Case {
    std::vector<int> keys;
    std::string logged;   // what the run or the download saw
    std::string shown;    // or a text its window shows
  } cases[] = {
      {{'u', 'u', ' '}, "run:*.CIS", ""},
      {{kit::AltKey('u'), kit::kKeyEnter, ' '}, "run:*.CIS", ""},
      {{'u', 'r', ' '}, "run:-r", ""},
      {{'d', 'b'}, "download:100", ""},
      {{'d', 'g'}, "download:101", ""},
      {{'d', 'h'}, "download:102", ""},
      {{'d', 't'}, "download:103", ""},
      {{'d', 'c'}, "download:104", ""},
      {{'d', 'w'}, "download:105", ""},
      {{'s', altD, 'g'}, "download:101", ""},  // Alt-D from inside Setup
      {{'s', kit::kKeyEsc, 'u', 'r', ' '}, "run:-r", ""},
      {{'s', 'd'}, "", "Data Directory  1"},
      {{'s', 'u'}, "", "Setup Process/Update Options"},
      {{'s', kit::kKeyDown, kit::kKeyDown, kit::kKeyEnter}, "", "This option is not yet implemented"},
      {{'s', 'm'}, "", "Modem and Phone Type"},
      {{'s', 'c'}, "", "CISUSER"},
      {{'s', 'g'}, "", "GENUSER"},
      {{'s', 'j'}, "", "This option is not yet implemented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged + c.shown + " after key " + std::to_string(c.keys[1]));
    gLog.clear();
    screens_.clear();
    core::ResetConfig();
    std::snprintf(core::gConfig.rawQuoteFile, sizeof core::gConfig.rawQuoteFile, "*.CIS");
    std::snprintf(core::gConfig.cisUserId, sizeof core::gConfig.cisUserId, "CISUSER");
    std::snprintf(core::gConfig.genUserId, sizeof core::gConfig.genUserId, "GENUSER");
    Type(c.keys);
    ui::RunMainMenu(actions_);
    if (!c.logged.empty()) {
      EXPECT_EQ(std::vector<std::string>{c.logged}, gLog);
    } else {
      EXPECT_TRUE(gLog.empty());
    }
    if (!c.shown.empty()) {
      EXPECT_TRUE(Shown(c.shown));
    }
    // Each service form shows its own service's values.
    if (c.shown == "CISUSER") {
      EXPECT_FALSE(Shown("GENUSER"));
    }
    if (c.shown == "GENUSER") {
      EXPECT_FALSE(Shown("CISUSER"));
    }
  }
}

// A run that ends before it opens its windows (here: one that opens none)
// still has its closing messages shown below the bar, not inside the
// pull-down, and the menu comes back as it was.
TEST_F(MenuTest, ARunWithoutWindowsEndsInAWindowOfItsOwnAtTheConsolesPlace) {
  std::vector<std::vector<std::string>> waits;
  bool typed = false;
  kit::testing::SetKeyWaitHook([&] {
    waits.push_back(kit::testing::ScreenText());
    // The key comes when the run asks for it (typed earlier, it would
    // pause the run's console instead).
    if (!typed && kit::testing::PendingKeys() == 0) {
      for (const auto& r : waits.back())
        if (r.find(core::MessageText(37899)) != std::string::npos) {
          Type({' '});
          typed = true;
        }
    }
  });
  Type({'u', 'r'});
  ui::RunMainMenu(actions_);
  ASSERT_GE(waits.size(), 4u);
  const auto& atEnd = waits[2];
  int row = -1;
  for (int r = 0; r < 25; ++r)
    if (atEnd[size_t(r)].rfind("The run is over.", 0) == 0) row = r;
  EXPECT_GE(row, 3) << "at column 0 of the console's rows";
  EXPECT_EQ(0u, atEnd[size_t(row + 1)].find(core::MessageText(37899)));
  EXPECT_EQ(waits[1], waits[3]);  // the pull-down as before the run
}

int16_t gRunResult = 0;
std::vector<std::string> gRunSaid;
// A run that prints its lines, then its time, as an update run does.
int16_t SayingRun(int argc, char** argv) {
  RecordRun(argc, argv);
  for (const std::string& line : gRunSaid) core::ConsoleWrite(line + "\n");
  core::ConsolePrint(core::MessageText(36902), 0.0);
  return gRunResult;
}

// A run from the menu that fails shows, once its window has closed, a box
// with its exit code, what that means and the run's last lines (those of a
// conversion were in a window of its own, gone by then); a good run shows
// none. Both Update entries.
TEST_F(MenuTest, ARunThatFailsShowsItsReasonInABox) {
  actions_.run = SayingRun;
  const std::string reason = core::FormatMessage(40111, std::string("QRVASC.PRN"), std::string("TICKERS.CIS"));
  struct Case {
    const char* what;
    int entry;  // quick letter of the Update pull-down
    int16_t result;
    std::vector<std::string> said;
    std::string meaning;  // "" for none
  } cases[] = {
      {"a conversion that wrote nothing", 'u', -1,
       {"Converting capture file TICKERS.CIS", reason.substr(0, reason.size() - 1)}, core::MessageText(40141)},
      {"a converted file that could not be created", 'u', 30, {"Cannot create it: Permission denied"},
       core::MessageText(40142)},
      {"quotes not applied, after many lines", 'r', 104,
       {"line 1", "line 2", "line 3", "line 4", "line 5", "2 securities could not be updated"},
       core::MessageText(40143)},
      {"a code of its own", 'u', 7, {"The modem does not answer"}, ""},
      {"a good run", 'u', 0, {"all applied"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gRunResult = c.result;
    gRunSaid = c.said;
    std::vector<std::string> box;
    bool ended = false;
    kit::testing::SetKeyWaitHook([&] {
      if (kit::testing::PendingKeys() != 0) return;
      std::vector<std::string> screen = kit::testing::ScreenText();
      bool over = false, failed = false;
      for (const auto& row : screen) {
        over = over || row.find(core::MessageText(37899)) != std::string::npos;
        failed = failed || row.find(core::FormatMessage(40140, int(uint8_t(c.result)))) != std::string::npos;
      }
      if (!ended && over) {
        ended = true;
        Type({' '});
      } else if (ended && failed && box.empty()) {
        box = screen;
        Type({' '});
      } else {
        Type({kit::kKeyEsc});
      }
    });
    Type({'u', c.entry});
    ui::RunMainMenu(actions_);
    kit::testing::SetKeyWaitHook(nullptr);
    ASSERT_TRUE(ended);
    // A line wider than the box goes on in the box's next row: its start
    // is looked for.
    auto boxShows = [&box](const std::string& text) {
      for (const auto& row : box)
        if (row.find(text.substr(0, 60)) != std::string::npos) return true;
      return false;
    };
    if (c.result == 0) {
      EXPECT_TRUE(box.empty());
      continue;
    }
    ASSERT_FALSE(box.empty()) << "no box for a failed run";
    std::string shown;
    for (const auto& row : box) shown += row + "\n";
    SCOPED_TRACE(shown);
    if (!c.meaning.empty()) {
      EXPECT_TRUE(boxShows(c.meaning));
    }
    // The last four lines, and not the run's time or the closing lines.
    size_t first = c.said.size() > 4 ? c.said.size() - 4 : 0;
    for (size_t i = 0; i < c.said.size(); ++i) EXPECT_EQ(i >= first, boxShows(c.said[i])) << c.said[i];
    EXPECT_FALSE(boxShows("The run took"));
    EXPECT_FALSE(boxShows("The run is over."));
  }
}

// Fits core::FindHelp to the form the kit asks of a help provider. For an unknown topic it returns
// false and leaves title and lines untouched.
bool HelpFromFile(int topic, std::string& title, std::vector<std::string>& lines) {
  core::HelpScreen screen;
  if (!core::FindHelp(topic, screen)) return false;
  title = screen.title;
  lines = screen.lines;
  return true;
}

TEST_F(MenuTest, F1ShowsEachEntrysHelpTopic) {
  kit::SetHelpProvider(HelpFromFile);
  const int d = kit::kKeyDown, r = kit::kKeyRight;
  struct Case {
    std::vector<int> keys;  // to the entry
    int topic;
  } cases[] = {
      {{}, 62},         {{r}, 512},          {{r, r}, 59},        {{r, r, r}, 768},     {{'u'}, 62},
      {{'u', d}, 64},   {{'s'}, 60},         {{'s', d}, 61},      {{'s', d, d}, 80},    {{'s', d, d, d}, 74},
      {{'s', kit::kKeyEnd, kit::kKeyUp}, 73}, {{'s', kit::kKeyEnd}, 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    core::HelpScreen help;
    ASSERT_TRUE(core::FindHelp(c.topic, help));
    ASSERT_FALSE(help.lines.empty());
    screens_.clear();
    std::vector<int> keys = c.keys;
    keys.push_back(kit::kKeyF1);
    Type(keys);
    ui::RunMainMenu(actions_);
    EXPECT_TRUE(Shown(help.lines[0])) << help.lines[0];
  }
  kit::SetHelpProvider(nullptr);
}

TEST_F(MenuTest, QuitEndsTheMenusAtOnceAndEscapeOnTheBarDoesToo) {
  Type({'q'});
  ui::RunMainMenu(actions_);
  EXPECT_EQ(1u, screens_.size());
  screens_.clear();
  Type({kit::kKeyRight, kit::kKeyRight, kit::kKeyRight, kit::kKeyEnter});
  ui::RunMainMenu(actions_);
  EXPECT_EQ(4u, screens_.size());
  EXPECT_TRUE(gLog.empty());
}

// An entry whose function is not built answers in a box of its own.
TEST_F(MenuTest, AnEntryNotBuiltSaysSoWhiteOnRed) {
  kit::Cell boxCell{};
  std::string title;
  kit::testing::SetKeyWaitHook([&] {
    for (int row = 0; row < 25; ++row) {
      std::string text = kit::RowText(row);
      size_t at = text.find("This option is not yet implemented");
      if (at != std::string::npos) boxCell = kit::CellAt(row, int(at));
      if (text.find("Unimplemented Choice") != std::string::npos) title = "Unimplemented Choice";
    }
  });
  Type({'s', kit::kKeyDown, kit::kKeyDown, kit::kKeyEnter});
  ui::RunMainMenu(actions_);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ("Unimplemented Choice", title);
  EXPECT_EQ(0x4F, boxCell.attr);  // white on red
}

}  // namespace
