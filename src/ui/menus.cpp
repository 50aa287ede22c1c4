#include "ui/menus.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "platform/kit/boxes.h"
#include "platform/kit/form.h"
#include "platform/kit/kit.h"
#include "platform/text.h"
#include "ui/setup_forms.h"
#include "update/update_stages.h"

namespace ui {

using namespace msg;

namespace {

using kit::MenuDesc;
using kit::MenuEntry;

// The actions of the menus that run now (RunMainMenu): the kit calls the
// entries' plain functions, which find them here.
MenuActions* gActions = nullptr;

constexpr int kTagQuit = 768;

// The run's last lines shown with its failure: enough for the reason and
// the capture or security it names.
constexpr size_t kShownLines = 4;

// The lines a run printed after `from` in the console's transcript, up to
// the closing messages of a run from the menu, without empty lines and
// without the run's time.
std::vector<std::string> RunLines(size_t from) {
  const std::string& transcript = core::ConsoleTranscript();
  // The transcript keeps only its newest part: cut while the run printed,
  // all that is left is the run's.
  std::string text = transcript.substr(from <= transcript.size() ? from : 0);
  size_t closing = text.rfind(core::MessageText(kMsgRunEnded));
  if (closing != std::string::npos) text.resize(closing);
  std::string elapsed = core::MessageText(kMsgElapsed);
  elapsed.resize(std::min(elapsed.size(), elapsed.find('%')));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (!elapsed.empty() && line.rfind(elapsed, 0) == 0) continue;
    lines.push_back(line);
  }
  return lines;
}

// The lines that said why a run failed went with the windows they were
// printed in (a conversion has windows of its own), and the run's window
// shows only its time: a run that failed says so in a box once it is over,
// with what its result means and its last lines.
void ShowRunFailure(int16_t result, size_t transcriptBefore) {
  int code = uint8_t(result);
  std::string text;
  if (code == 255) text = core::MessageText(kMsgNothingConverted);
  else if (code == 30) text = core::MessageText(kMsgRunOutputNotCreated);
  else if (code == 104) text = core::MessageText(kMsgQuotesNotApplied);
  std::vector<std::string> lines = RunLines(transcriptBefore);
  if (!lines.empty()) {
    if (!text.empty()) text += "\n\n";
    text += core::MessageText(kMsgLastLines);
    size_t first = lines.size() > kShownLines ? lines.size() - kShownLines : 0;
    for (size_t i = first; i < lines.size(); ++i) text += "\n" + lines[i];
  }
  kit::BoxStyle style = kit::ErrorStyle();
  style.title = core::FormatMessage(kMsgRunFailedTitle, code);
  kit::MessageBox(text, style);
}

void RunAndShowFailure(const char* text) {
  size_t before = core::ConsoleTranscript().size();
  int16_t result = RunFromMenu(*gActions, text);
  if (result != 0) ShowRunFailure(result, before);
}

void UpdateDataDirectories() { RunAndShowFailure(core::gConfig.rawQuoteFile); }
void ReportOnCurrentActivity() { RunAndShowFailure("-r"); }

void DownloadEntry() { gActions->Download(kit::CurrentTag() - 100); }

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
    {"Web Quotes", 8, 1, 'W', kTagWebQuotes, 0, DownloadEntry, 0, 0, nullptr},
};
const MenuDesc kDownloadMenu = {2, 11, 13, 39, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x18, 0x70,
                                kTagCompuServe, DownloadLines, kDownloadEntries, 6, 0, true,
                                "Initiate Quote Download", 0x1E};

const MenuEntry kSetupEntries[] = {
    {"Data Directories", 0, 1, 'D', 0, 0, EditDataDirectories, 60, 0, nullptr},
    {"Update Options", 1, 1, 'U', 0, 0, EditUpdateOptions, 61, 0, nullptr},
    {"Define Formats", 2, 1, 0, 0, 0, ShowUnimplemented, 80, 0, nullptr},
    {"Modem Port", 4, 1, 'M', 0, 0, EditModemPort, 74, 0, nullptr},
    {"Compuserve Setup", 6, 1, 'C', kTagCompuServeSetup, 0, EditServiceSetup, 73, 0, nullptr},
    {"GEnie Setup", 7, 1, 'G', kTagGenieSetup, 0, EditServiceSetup, 73, 0, nullptr},
    {"Dow Jones Setup", 8, 1, 'J', kTagDowJonesSetup, 0, ShowUnimplemented, 73, 0, nullptr},
    {"Web Quotes Setup", 9, 1, 'W', kTagWebSetup, 0, EditWebSetup, 81, 0, nullptr},
};
const MenuDesc kSetupMenu = {2, 23, 14, 47, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x18, 0x70,
                             kit::kMenuFirstEntry, SetupLines, kSetupEntries, 8, 0, true,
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

}  // namespace

void RunMainMenu(MenuActions& actions) {
  // A stop that ends the program unwinds through here: the actions are
  // not left behind for menus run later.
  struct Given {
    explicit Given(MenuActions* a) : before(gActions) { gActions = a; }
    ~Given() { gActions = before; }
    MenuActions* before;
  } given(&actions);
  bool cursor = kit::CursorVisible();
  kit::ShowCursor(false);
  kit::RunMenu(kMainBar);
  kit::ShowCursor(cursor);
}

int16_t RunFromMenu(MenuActions& actions, const char* text) {
  static char empty[] = "";
  std::string option = text ? text : "";
  char* argv[3] = {empty, empty, empty};
  int argc = 1;
  if (!option.empty()) {
    argv[1] = option.data();
    argc = 2;
  }
  // A run that ends before its update stages (a failed conversion, an
  // unusable directory) opens no console window of its own: its lines and
  // the closing messages go to this window at the console's place instead
  // of into the menu that started it.
  kit::WindowId own = kit::OpenWindow(3, 0, 24, 79, kit::kNoBorder, 0x0E, 0x0E);
  int16_t result = actions.UpdateRun(argc, argv);
  kit::Teletype("\a");  // the bell goes through the kit, which owns the terminal
  core::RunScreen* run = core::RunConsole();
  if (!(run && run->ActivateConsole()) && own != kit::kNoWindow && kit::IsOpen(own)) kit::Activate(own);
  core::ConsoleWrite(core::MessageText(kMsgRunEnded));
  core::ConsoleWrite(core::MessageText(kMsgPressKey));
  kit::FlushKeys();
  kit::ReadKey();
  update::CloseRunWindows();
  if (own != kit::kNoWindow && kit::IsOpen(own)) kit::CloseWindow(own);
  kit::Refresh();
  return result;
}

void QuitAction() { kit::EndMenu(kTagQuit); }

void ShowUnimplemented() {
  kit::BoxStyle style = kit::ErrorStyle();
  style.title = "Unimplemented Choice";
  style.borderAttr = style.textAttr = style.titleAttr = 0x4F;
  kit::MessageBox("This option is not yet implemented", style);
}

void PickLineSpeed() {
  std::string current = platform::UpperCase(kit::CurrentFieldText(), platform::Letters::kLocale);
  int start = kit::kMenuFirstEntry;
  for (const MenuEntry& e : kSpeedEntries)
    if (platform::UpperCase(e.text, platform::Letters::kLocale) == current) start = e.tag;
  bool forwards = kit::FieldEnteredForwards();
  int chosen = kit::RunMenu(kSpeedMenu, start);
  if (chosen < 0 || chosen >= kSpeedCount) return;  // Escape: the field stays as it was
  std::vector<int> keys = {kit::kKeyHome, kit::kKeyCtrlEnd};
  for (const char* p = kSpeedEntries[chosen].text; *p; ++p) keys.push_back(static_cast<unsigned char>(*p));
  keys.push_back(forwards ? kit::kKeyTab : kit::kKeyShiftTab);
  kit::PushKeys(keys);
}

}  // namespace ui
