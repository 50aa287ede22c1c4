/*
 * Holds the menu tree as const tables, with the small actions its entries call. RunMainMenu hands
 * the bar to kit::RunMenu, and the bar's rows point to the pull-downs. Where entries share a
 * function, the kit's current tag tells them apart. The only state that changes is gHooks, which
 * SetMenuHooks fills and DownloadEntry reads at each choice. PickLineSpeed stands apart from the
 * tree: a form field runs it, and it answers by queuing keys rather than writing to the field.
 */
#include "ui/menus.h"

#include <cctype>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/entry.h"
#include "platform/kit/boxes.h"
#include "platform/kit/form.h"
#include "platform/kit/kit.h"
#include "ui/setup_forms.h"

namespace ui {
namespace {

using kit::MenuDesc;
using kit::MenuEntry;

MenuHooks gHooks;

constexpr int kTagQuit = 768;

// The file name is read when the entry is chosen, so a name changed in the options form counts
// from the next choice on.
void UpdateDataDirectories() { core::RunFromMenu(core::gConfig.rawQuoteFile); }
void ReportOnCurrentActivity() { core::RunFromMenu("-r"); }

void DownloadEntry() {
  if (gHooks.downloadFromMenu) gHooks.downloadFromMenu();
  else ShowUnimplemented();
}

// Rows 1, 3 and 7 are free for lines because the entries stand on rows 0, 2, 4, 5 and 6.
void DownloadLines() {
  for (int row : {1, 3, 7}) kit::HorizontalLine(row, 0, 27, 0x17);
}
void SetupLines() {
  for (int row : {3, 5}) kit::HorizontalLine(row, 0, 23, 0x17);
}

const MenuEntry kUpdateEntries[] = {
    {"Update Data Directories", 0, 1, 'U', 0, 0, UpdateDataDirectories, 62, 0, nullptr},
    {"Report on Current Activity", 1, 1, 'R', 0, 0, ReportOnCurrentActivity, 64, 0, nullptr},
};
// The 2 after the entry table is its row count and must change with the table; the other menus
// carry theirs in the same place.
const MenuDesc kUpdateMenu = {2, 1, 6, 29, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x17, 0x70,
                              kit::kMenuFirstEntry, nullptr, kUpdateEntries, 2, 0, true,
                              "Update/Report", 0x1E};

const MenuEntry kDownloadEntries[] = {
    {"Compuserve Basic Quotes", 0, 1, 'B', kTagCompuServe, 0, DownloadEntry, 0, 0, nullptr},
    {"GEnie Closing Quotes", 2, 1, 'G', kTagGenie, 0, DownloadEntry, 0, 0, nullptr},
    {"Dow Jones //HQ", 4, 1, 'H', kTagDowJonesHq, 0, DownloadEntry, 0, 0, nullptr},
    {"Dow Jones //TRADELINE", 5, 1, 'T', kTagDowJonesTradeline, 0, DownloadEntry, 0, 0, nullptr},
    {"Dow Jones //CQ", 6, 1, 'C', kTagDowJonesCq, 0, DownloadEntry, 0, 0, nullptr},
};
const MenuDesc kDownloadMenu = {2, 11, 13, 39, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x18, 0x70,
                                kTagCompuServe, DownloadLines, kDownloadEntries, 5, 0, true,
                                "Initiate Quote Download", 0x1E};

const MenuEntry kSetupEntries[] = {
    {"Data Directories", 0, 1, 'D', 0, 0, EditDataDirectories, 60, 0, nullptr},
    {"Update Options", 1, 1, 'U', 0, 0, EditUpdateOptions, 61, 0, nullptr},
    {"Define Formats", 2, 1, 0, 0, 0, ShowUnimplemented, 80, 0, nullptr},
    {"Modem Port", 4, 1, 'M', 0, 0, EditModemPort, 74, 0, nullptr},
    {"Compuserve Setup", 6, 1, 'C', kTagCompuServeSetup, 0, EditServiceSetup, 73, 0, nullptr},
    {"GEnie Setup", 7, 1, 'G', kTagGenieSetup, 0, EditServiceSetup, 73, 0, nullptr},
    {"Dow Jones Setup", 8, 1, 'J', kTagDowJonesSetup, 0, ShowUnimplemented, 73, 0, nullptr},
};
const MenuDesc kSetupMenu = {2, 23, 14, 47, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x18, 0x70,
                             kit::kMenuFirstEntry, SetupLines, kSetupEntries, 7, 0, true,
                             "Program Setup", 0x1E};

// The first three rows have no action and open a pull-down; Quit has an action and no pull-down.
const MenuEntry kBarEntries[] = {
    {"Update", 0, 1, 'U', 0, 0, nullptr, 62, kit::AltKey('u'), &kUpdateMenu},
    {"Download", 0, 11, 'D', 0, 0, nullptr, 512, kit::AltKey('d'), &kDownloadMenu},
    {"Setup", 0, 23, 'S', 0, 0, nullptr, 59, 0, &kSetupMenu},
    {"Quit", 0, 68, 'Q', 0, 0, QuitAction, 768, 0, nullptr},
};
const MenuDesc kMainBar = {0, 0, 2, 79, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1D, 0x13, 0x70,
                           kit::kMenuFirstEntry, nullptr, kBarEntries, 4, kit::kMenuBar, false,
                           "Main Menu", 0x1F};

// A chosen speed ends the pick with its index as the tag.
const MenuEntry kSpeedEntries[] = {
    {"300", 0, 1, 0, 0, 0, nullptr, 0, 0, nullptr},  {"1200", 1, 1, 0, 1, 0, nullptr, 0, 0, nullptr},
    {"2400", 2, 1, 0, 2, 0, nullptr, 0, 0, nullptr}, {"4800", 3, 1, 0, 3, 0, nullptr, 0, 0, nullptr},
    {"9600", 4, 1, 0, 4, 0, nullptr, 0, 0, nullptr}, {"19200", 5, 1, 0, 5, 0, nullptr, 0, 0, nullptr},
};
// Must match the table's rows, and each tag must equal its row's index, because PickLineSpeed uses
// the tag it gets back to index the table.
constexpr int kSpeedCount = 6;
const MenuDesc kSpeedMenu = {13, 40, 20, 49, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x17, 0x70,
                             kit::kMenuFirstEntry, nullptr, kSpeedEntries, kSpeedCount, 0, false,
                             "Speed", 0x1E};

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void SetMenuHooks(const MenuHooks& hooks) { gHooks = hooks; }
const kit::MenuDesc& MainMenuBar() { return kMainBar; }
const kit::MenuDesc& LineSpeedMenu() { return kSpeedMenu; }

void RunMainMenu() {
  bool cursor = kit::CursorVisible();
  kit::ShowCursor(false);
  kit::RunMenu(kMainBar);
  kit::ShowCursor(cursor);
}

void QuitAction() { kit::EndMenu(kTagQuit); }

void ShowUnimplemented() {
  kit::BoxStyle style = kit::ErrorStyle();
  style.title = "Unimplemented Choice";
  style.borderAttr = style.textAttr = style.titleAttr = 0x4F;
  kit::MessageBox("This option is not yet implemented", style);
}

void PickLineSpeed() {
  std::string current = Upper(kit::CurrentFieldText());
  // A field holding "2400" starts the pick on tag 2; a text that is none of the listed speeds
  // starts it on the first entry.
  int start = kit::kMenuFirstEntry;
  for (const MenuEntry& e : kSpeedEntries)
    if (Upper(e.text) == current) start = e.tag;
  bool forwards = kit::FieldEnteredForwards();
  int chosen = kit::RunMenu(kSpeedMenu, start);
  if (chosen < 0 || chosen >= kSpeedCount) return;  // Escape: the field stays as it was
  // A pick of 9600 in a field entered forwards queues Home, Ctrl-End, 9, 6, 0, 0 and Tab.
  std::vector<int> keys = {kit::kKeyHome, kit::kKeyCtrlEnd};
  for (const char* p = kSpeedEntries[chosen].text; *p; ++p) keys.push_back(static_cast<unsigned char>(*p));
  // The direction matters because this action runs before the field is edited: a fixed Tab would
  // send a user who is moving backwards forward again, and they could not get past the field.
  keys.push_back(forwards ? kit::kKeyTab : kit::kKeyShiftTab);
  kit::PushKeys(keys);
}

}  // namespace ui
