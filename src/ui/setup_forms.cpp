/*
 * Runs the forms that edit the settings in core::gConfig. An editor fills text cells from the
 * configuration, opens a window and hands a table of fields to RunUntilSaveChosen, which returns
 * only on Escape or on a yes to saving. After a yes the cells are converted back where needed and
 * the configuration file is written; after Escape nothing is written. Some path fields point
 * straight into gConfig, so their editors set the old texts aside first. Field checks return 0 to
 * let the user leave the field and 1 to refuse, and numbers are read in one place,
 * ReadFieldNumber.
 */
#include "ui/setup_forms.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/param_file.h"
#include "core/program_end.h"
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/kit/boxes.h"
#include "platform/kit/form.h"
#include "platform/kit/kit.h"
#include "platform/kit/picklist.h"
#include "platform/text.h"
#include "ui/menus.h"

namespace ui {

using namespace msg;

namespace {

using kit::FormDesc;
using kit::FormField;

// Copies a text into a cell of `size` bytes, cut to fit (callers size their
// cells so that nothing a field can hold is cut).
void Store(char* cell, size_t size, const char* text) {
  // One byte is kept for the closing zero, so `size` must be at least 1; with 0 the subtraction
  // would wrap. Ten characters put into an 8-byte cell keep their first 7.
  size_t n = strnlen(text, size - 1);
  std::memmove(cell, text, n);
  cell[n] = '\0';
}

// Takes the size from the array's type. A plain char pointer needs the form above with its size
// given, as the pointers in ServiceCells do.
template <size_t N>
void Store(char (&cell)[N], const char* text) {
  Store(cell, N, text);
}

// Keeps the user's own lines of qrv.cnf (notes, keys of another version)
// where they stand.
void SaveConfig() {
  core::WriteParameterFile(core::kConfigFileName, core::MainKeywordTable(), nullptr, core::Grammar::kSettings);
}

// Every form is left the same way. Escape leaves it with the settings as
// they were and the file untouched; a completed form asks before it saves:
// Y (or Enter) saves, N goes back into the form with the texts as they are
// now. True when the user chose to save.
bool RunUntilSaveChosen(const FormDesc& form, kit::WindowId window, int question) {
  for (;;) {
    // Activated on each pass, since a caller may have opened another window after the form's own
    // (the directories' hint) and the question had a window too. Nothing refills the cells between
    // passes, which is what keeps the edits after N.
    kit::Activate(window);
    if (kit::RunForm(form) == kit::kFormEscaped) return false;
    if (AskYesNo(question) == 'Y') return true;
  }
}

// ---------------------------------------------------------------------------
// Update options

struct UpdateOptionTexts {
  // These cells have static storage because the constant field table below holds their addresses.
  // EditUpdateOptions refills them at each opening, so edits given up with Escape do not come
  // back. A one-letter answer takes 2 bytes, the letter and its closing zero.
  char asciiFormat[8];
  char saveAscii[2];
  char promptMissing[2];
  char reverify[2];
  char averageDays[8];
  char volumeChange[8];
  char priceChange[8];
  char newSecurityDir[8];
  char htmlReport[2];
} gOptions;

// A five-place mask can hold more than 16 bits do: 32767 passes, while 40000 brings up the error
// box and returns 1. A blank field passes and counts as 0.
int ValidateNumber(char* text) {
  int16_t value;
  if (ReadFieldNumber(text, value)) return 0;
  // FillNumber pads on the left, so the blanks are taken off a copy for the error box; the field's
  // own text stays as it is.
  std::string shown = text;
  while (!shown.empty() && shown.front() == ' ') shown.erase(0, 1);
  kit::ErrorPopup(core::FormatMessage(kMsgNumberTooLarge, shown));
  return 1;
}

// Aligns the number to the right: 50 in width 4 becomes two blanks and 50. The width pads and
// never cuts, so 12345 in width 3 keeps its five digits. ReadFieldNumber skips the blanks on the
// way back.
template <size_t N>
void FillNumber(char (&cell)[N], int width, int value) {
  std::string text = std::to_string(value);
  if (text.size() < size_t(width)) text.insert(0, size_t(width) - text.size(), ' ');
  Store(cell, text.c_str());
}

// A text that is no 16-bit number gives 0, as a blank one does. ValidateNumber refuses such texts
// in the fields that use it; the ASCII format field has no check, so there this fallback decides.
template <size_t N>
int16_t NumberOf(const char (&cell)[N]) {
  int16_t value = 0;
  return ReadFieldNumber(cell, value) ? value : 0;
}

// Looks at the first character alone: y and Y are yes, and anything else, an empty cell included,
// is no. The cast is needed because toupper is not defined for negative character values other
// than EOF.
bool Yes(const char* cell) { return std::toupper(static_cast<unsigned char>(cell[0])) == 'Y'; }

const char kPathMask[] = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";  // 44
const char kNumberMask[] = "99999";
// The help topic of the page's field (its number is of the page's own range).
constexpr int kHelpDayPage = 40621;

// Paths keep the case they were typed in (file systems here tell case apart).
const FormField kUpdateOptionFields[] = {
    {"Raw Quote Input File", 0, 1, 0, 29, core::gConfig.rawQuoteFile, int(sizeof core::gConfig.rawQuoteFile),
     kPathMask, kit::kFieldScroll, nullptr, nullptr, 9, kit::AltKey('r'), nullptr},
    {"Formatted ASCII File?", 2, 1, 2, 29, core::gConfig.asciiOutputFile,
     int(sizeof core::gConfig.asciiOutputFile), kPathMask, kit::kFieldScroll, nullptr, nullptr, 1, 0, nullptr},
    {"ASCII Format Type?", 4, 1, 4, 29, gOptions.asciiFormat, int(sizeof gOptions.asciiFormat), "#", 0, nullptr,
     nullptr, 17, 0, nullptr},
    {"Save ASCII Output?", 6, 1, 6, 29, gOptions.saveAscii, 2, "Y", kit::kFieldUpper, nullptr, nullptr, 3, 0,
     nullptr},
    {"Prompt for Missing Symbols", 8, 1, 8, 29, gOptions.promptMissing, 2, "Y", kit::kFieldUpper, nullptr, nullptr,
     5, 0, nullptr},
    {"Reverify Data Files?", 10, 1, 10, 29, gOptions.reverify, 2, "Y", kit::kFieldUpper, nullptr, nullptr, 16, 0,
     nullptr},
    {"Average Volume Calculations # of Days?", 4, 31, 4, 70, gOptions.averageDays,
     int(sizeof gOptions.averageDays), kNumberMask, 0, nullptr, ValidateNumber, 6, 0, nullptr},
    {"Flag Changes in Volume above?", 5, 39, 5, 70, gOptions.volumeChange, int(sizeof gOptions.volumeChange),
     kNumberMask, 0, nullptr, ValidateNumber, 7, 0, nullptr},
    {"and in Price above?", 6, 49, 6, 70, gOptions.priceChange, int(sizeof gOptions.priceChange), kNumberMask, 0,
     nullptr, ValidateNumber, 8, 0, nullptr},
    // NEW_SECURITY_DIR: 0 asks, as the prompt above says.
    {"New Securities into Directory?", 8, 39, 8, 70, gOptions.newSecurityDir, int(sizeof gOptions.newSecurityDir),
     "99", 0, nullptr, ValidateNumber, 5, 0, nullptr},
    {"Write the Page qrv.html?", 10, 44, 10, 70, gOptions.htmlReport, 2, "Y", kit::kFieldUpper, nullptr, nullptr,
     kHelpDayPage, 0, nullptr},
};
// The first two rows point straight into core::gConfig and the others into gOptions, so
// EditUpdateOptions must fill gOptions and copy the two paths before this form runs. The row count
// follows the table by itself.
const FormDesc kUpdateOptionsForm = {kUpdateOptionFields, int(std::size(kUpdateOptionFields)), 0x1F, 0x70, 0x0E,
                                     nullptr};

// ---------------------------------------------------------------------------
// Service setup

// The six values of the service being edited: each cell holds what the
// larger of the two services' cells holds, so that nothing is cut on the
// way in or out.
struct ServiceValues {
  char userId[23];
  char password[36];
  char phone[36];
  char modemInit[36];
  char speed[6];
  char script[29];
};
// Refilled by EditServiceSetup at each opening with the values of the service chosen, so nothing
// typed for one service shows up in the other's form.
ServiceValues gService;

// Where one service's values live in core::gConfig. These are pointers and not copies, so a Store
// through them changes the setting at once. Only the userid and the script carry a size, since
// their cells may be smaller than those of ServiceValues; the assertions below hold the other
// sizes equal.
struct ServiceCells {
  char* userId;
  size_t userIdSize;
  char* password;
  char* phone;
  char* modemInit;
  char* speed;
  char* script;
  size_t scriptSize;
};

// Any tag but kTagCompuServeSetup yields the GEnie cells, so the caller must turn other tags away
// first, as EditServiceSetup does.
ServiceCells CellsOf(int tag) {
  core::Config& c = core::gConfig;
  if (tag == kTagCompuServeSetup)
    return {c.cisUserId, sizeof c.cisUserId, c.cisPwd, c.cisPhone, c.cisModemI, c.cisSpeed, c.cisScr,
            sizeof c.cisScr};
  return {c.genUserId, sizeof c.genUserId, c.genPwd, c.genPhone, c.genModemI, c.genSpeed, c.genScr,
          sizeof c.genScr};
}

// These sizes must be equal, because EditServiceSetup passes the size of its own cell as the size
// of the setting when it saves. With a smaller setting Store could write past its end; with a
// larger one a long text could be cut on the way in.
static_assert(sizeof(core::Config::cisPwd) == sizeof(ServiceValues::password) &&
                  sizeof(core::Config::genPwd) == sizeof(ServiceValues::password) &&
                  sizeof(core::Config::cisPhone) == sizeof(ServiceValues::phone) &&
                  sizeof(core::Config::genPhone) == sizeof(ServiceValues::phone) &&
                  sizeof(core::Config::cisModemI) == sizeof(ServiceValues::modemInit) &&
                  sizeof(core::Config::genModemI) == sizeof(ServiceValues::modemInit) &&
                  sizeof(core::Config::cisSpeed) == sizeof(ServiceValues::speed) &&
                  sizeof(core::Config::genSpeed) == sizeof(ServiceValues::speed),
              "the current-service values hold whatever a service's cells hold");
// Here it is enough that the setting is not larger: its real size travels in ServiceCells and
// limits both the field and the copy back.
static_assert(sizeof(core::Config::cisUserId) <= sizeof(ServiceValues::userId) &&
                  sizeof(core::Config::genUserId) <= sizeof(ServiceValues::userId) &&
                  sizeof(core::Config::cisScr) <= sizeof(ServiceValues::script) &&
                  sizeof(core::Config::genScr) <= sizeof(ServiceValues::script),
              "the current-service values hold whatever a service's cells hold");

// ---------------------------------------------------------------------------
// Data directories

bool gEditingDirectories = false;

}  // namespace

// Steps over leading blanks, converts in base 10 (010 is ten) and then accepts nothing but blanks
// up to the end: "  50 " gives 50, while "12a" and "5 0" fail. On false `value` is left as it was.
bool ReadFieldNumber(const char* text, int16_t& value) {
  const char* p = text;
  while (*p == ' ') ++p;
  if (*p == '\0') {
    value = 0;
    return true;
  }
  // strtol sets errno on a range error but does not clear it on success, so an error left by an
  // earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  long n = std::strtol(p, &end, 10);
  // No digit was found, as in "abc" or a lone minus sign.
  if (end == p) return false;
  while (*end == ' ') ++end;
  // The range is tested on the long, before the cast to 16 bits could turn 40000 into a different
  // number.
  if (*end != '\0' || errno == ERANGE || n < INT16_MIN || n > INT16_MAX) return false;
  value = int16_t(n);
  return true;
}

// Numbers and Y/N answers are edited in gOptions and reach the configuration only on a save, while
// the two path fields write into the configuration as the user edits.
void EditUpdateOptions() {
  core::Config& c = core::gConfig;
  FillNumber(gOptions.asciiFormat, 1, c.asciiOutputFormat);
  Store(gOptions.saveAscii, c.saveAsciiOutput ? "Y" : "N");
  // The question is the reverse of the setting: skipMissingSymbols at 1 shows N, and on a save N
  // becomes 1 again.
  Store(gOptions.promptMissing, c.skipMissingSymbols ? "N" : "Y");
  Store(gOptions.reverify, c.fullFileVerify ? "Y" : "N");
  FillNumber(gOptions.averageDays, 4, c.averageVolumeDays);
  FillNumber(gOptions.volumeChange, 3, c.averageChangePctg);
  FillNumber(gOptions.priceChange, 3, c.flagPriceChangePctg);
  FillNumber(gOptions.newSecurityDir, 2, c.newSecurityDir);
  Store(gOptions.htmlReport, c.htmlReport ? "Y" : "N");

  // Taken before OpenWindow, which makes the new window the active one; it is activated again at
  // the end so that later output goes where it went before.
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenWindow(3, 0, 20, 79, kit::kSingle, 0x17, 0x1B);
  kit::SetTitle(w, "Setup Process/Update Options", 0x1A);
  kit::HorizontalLine(12, 1, 75, 0x1A);
  kit::PrintAt(13, 0, 0x1B, "             Hit the F1 key for HELP on the meaning of each field");
  kit::PrintAt(14, 0, 0x1B, "             When completed, hit the CTRL-ENTER key or hit RETURN");
  kit::PrintAt(15, 0, 0x1B, "             in the last field.");
  // The two paths are edited in place: they go back as they were when the
  // form is left without saving.
  const std::string rawQuoteFile = c.rawQuoteFile;
  const std::string asciiOutputFile = c.asciiOutputFile;
  if (RunUntilSaveChosen(kUpdateOptionsForm, w, kMsgSaveSettings)) {
    // A number left blank is saved as 0, and a blank Y/N answer counts as N.
    c.asciiOutputFormat = NumberOf(gOptions.asciiFormat);
    c.saveAsciiOutput = Yes(gOptions.saveAscii) ? 1 : 0;
    c.skipMissingSymbols = Yes(gOptions.promptMissing) ? 0 : 1;
    c.fullFileVerify = Yes(gOptions.reverify) ? 1 : 0;
    c.averageVolumeDays = NumberOf(gOptions.averageDays);
    c.averageChangePctg = NumberOf(gOptions.volumeChange);
    c.flagPriceChangePctg = NumberOf(gOptions.priceChange);
    c.newSecurityDir = NumberOf(gOptions.newSecurityDir);
    c.htmlReport = Yes(gOptions.htmlReport) ? 1 : 0;
    SaveConfig();  // before the window goes, so that a closed form means a written file
  } else {
    // Only the paths need undoing. The other fields changed gOptions alone, which the next opening
    // overwrites.
    Store(c.rawQuoteFile, rawQuoteFile.c_str());
    Store(c.asciiOutputFile, asciiOutputFile.c_str());
  }
  kit::CloseWindow(w);
  kit::Activate(before);
  kit::Refresh();
}

// One form serves both services: CellsOf finds the cells of the one chosen, their values are
// copied into gService, edited there and copied back after a yes.
void EditServiceSetup() {
  int tag = kit::CurrentTag();
  if (tag != kTagCompuServeSetup && tag != kTagGenieSetup) return;
  ServiceCells cells = CellsOf(tag);
  ServiceValues& v = gService;
  Store(v.userId, cells.userId);
  Store(v.password, cells.password);
  Store(v.phone, cells.phone);
  Store(v.modemInit, cells.modemInit);
  Store(v.speed, cells.speed);
  Store(v.script, cells.script);

  // Each field takes what the service's own cell holds, so that nothing
  // typed is cut on the way back.
  const FormField fields[] = {
      {"Your userid", 1, 1, 1, 23, v.userId, int(cells.userIdSize), "?????????????????????",
       kit::kFieldUpper | kit::kFieldScroll, nullptr, nullptr, 0, 0, nullptr},
      {"Password", 3, 1, 3, 23, v.password, int(sizeof v.password), "???????????????????????????????????",
       kit::kFieldUpper | kit::kFieldMasked, nullptr, nullptr, 0, 0, nullptr},
      {"Phone Number", 5, 1, 5, 23, v.phone, int(sizeof v.phone), "???????????????????????????????????", 0,
       nullptr, nullptr, 0, 0, nullptr},
      {"Modem Initialization", 7, 1, 7, 23, v.modemInit, int(sizeof v.modemInit),
       "???????????????????????????????????", kit::kFieldUpper, nullptr, nullptr, 0, 0, nullptr},
      {"Line Speed", 9, 1, 9, 23, v.speed, int(sizeof v.speed), "%%%%%", kit::kFieldUpper, PickLineSpeed,
       nullptr, 0, 0, nullptr},
      {"Logon Script", 11, 1, 11, 23, v.script, int(cells.scriptSize), "FFFFFFFF",
       kit::kFieldUpper | kit::kFieldScroll, PickLogonScript, nullptr, 0, 0, nullptr},
  };
  // The count is written by hand and must follow the rows of `fields`. The table is built on each
  // call because two of its sizes depend on the service.
  const FormDesc form = {fields, 6, 0x1F, 0x70, 0x0E, nullptr};

  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenWindow(5, 9, 19, 69, kit::kSingle, 0x1E, 0x1F, true);
  kit::SetTitle(w, "Network Parameter Setup", 0x1A);
  if (RunUntilSaveChosen(form, w, kMsgSaveSettings)) {
    // The size passed is that of the setting, since v.userId may be larger; the script below is
    // treated the same way.
    Store(cells.userId, cells.userIdSize, v.userId);
    Store(cells.password, sizeof v.password, v.password);
    Store(cells.phone, sizeof v.phone, v.phone);
    Store(cells.modemInit, sizeof v.modemInit, v.modemInit);
    Store(cells.speed, sizeof v.speed, v.speed);
    Store(cells.script, cells.scriptSize, v.script);
    SaveConfig();
  }
  kit::CloseWindow(w);
  kit::Activate(before);
  kit::Refresh();
}

// Stores nothing itself: the choice is queued as keystrokes, which the form then reads as typing.
// LOGON.SCR queues Home, Ctrl-End and the letters L, O, G, O, N. When no file is chosen nothing is
// queued, and the field keeps its text.
void PickLogonScript() {
  kit::PickStyle style;
  std::string name = kit::PickFile("*.SCR", 9, 10, 14, 70, style);
  if (name.empty()) return;
  // Cut at the last dot, so A.B.SCR becomes A.B.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  std::vector<int> keys = {kit::kKeyHome, kit::kKeyCtrlEnd};
  // The cast keeps a character above 127 a positive key code where plain char is signed.
  for (char ch : name) keys.push_back(static_cast<unsigned char>(ch));
  kit::PushKeys(keys);
}

void EditModemPort() {
  core::Config& c = core::gConfig;
  // Edited apart, so that a form left without saving changes nothing.
  char port[sizeof c.modemPort];
  char dial[sizeof c.dialType];
  // Both local cells have the size of their setting, so the copies fit whole in either direction.
  Store(port, c.modemPort);
  Store(dial, c.dialType);
  const FormField fields[] = {
      {"Communications Port ---", 1, 2, 1, 28, port, int(sizeof port), "<1234>", 0, nullptr, nullptr, 0, 0,
       nullptr},
      {"Pulse or Tone (P or T)", 4, 2, 4, 28, dial, int(sizeof dial), "<PpTt>", kit::kFieldUpper, nullptr, nullptr,
       0, 0, nullptr},
  };
  // The count must match the rows above.
  const FormDesc form = {fields, 2, 0x70, 0x70, 0x0F, nullptr};
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenWindow(9, 17, 17, 56, kit::kSingle, 0x7E, 0x70);
  kit::SetTitle(w, "Modem and Phone Type", 0x71);
  kit::PrintAt(2, 0, 0x70, "          (1 to 4)");
  if (RunUntilSaveChosen(form, w, kMsgSaveSettings)) {
    Store(c.modemPort, port);
    Store(c.dialType, dial);
    SaveConfig();
  }
  kit::CloseWindow(w);
  kit::Activate(before);
  kit::Refresh();
}

void EditWebSetup() {
  core::Config& c = core::gConfig;
  // Edited apart, so that a form left without saving changes nothing; each
  // text takes what its setting holds, whole (the fields scroll).
  std::vector<char> url(c.webUrl, c.webUrl + sizeof c.webUrl);
  // Each buffer copies the whole cell, with the closing zero and what follows it. Buffer and
  // setting thus have the same size, and Store cuts nothing on the way back.
  std::vector<char> format(c.webFormat, c.webFormat + sizeof c.webFormat);
  std::vector<char> key(c.webKey, c.webKey + sizeof c.webKey);
  std::vector<char> dir(c.webDir, c.webDir + sizeof c.webDir);
  std::vector<char> caFile(c.webCaFile, c.webCaFile + sizeof c.webCaFile);
  char delay[8], years[8];
  // A 16-bit number takes at most six characters, as in -32768, so it fits these 8-byte cells with
  // its closing zero.
  FillNumber(delay, 5, c.webDelay);
  FillNumber(years, 3, c.webYears);
  const char kText[] = "??????????????????????????????????????????????";  // 46
  const FormField fields[] = {
      {"Address (WEBURL)", 1, 1, 1, 22, url.data(), int(url.size()), kText, kit::kFieldScroll, nullptr, nullptr, 0,
       0, nullptr},
      {"Format file", 3, 1, 3, 22, format.data(), int(format.size()), kPathMask, kit::kFieldScroll, nullptr, nullptr,
       0, 0, nullptr},
      {"Key", 5, 1, 5, 22, key.data(), int(key.size()), kText, kit::kFieldMasked | kit::kFieldScroll, nullptr,
       nullptr, 0, 0, nullptr},
      {"Download folder", 7, 1, 7, 22, dir.data(), int(dir.size()), kPathMask, kit::kFieldScroll, nullptr, nullptr,
       0, 0, nullptr},
      {"Pause (ms)", 9, 1, 9, 22, delay, int(sizeof delay), kNumberMask, 0, nullptr, ValidateNumber, 0, 0, nullptr},
      {"Years of history", 11, 1, 11, 22, years, int(sizeof years), kNumberMask, 0, nullptr, ValidateNumber, 0, 0,
       nullptr},
      {"Certificates file", 13, 1, 13, 22, caFile.data(), int(caFile.size()), kPathMask, kit::kFieldScroll, nullptr,
       nullptr, 0, 0, nullptr},
  };
  // Seven rows, counted by hand: a row added to `fields` is not part of the form until this number
  // grows too.
  const FormDesc form = {fields, 7, 0x1F, 0x70, 0x0E, nullptr};
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenWindow(4, 5, 20, 75, kit::kSingle, 0x1E, 0x1F, true);
  kit::SetTitle(w, core::MessageText(kMsgWebSetupTitle), 0x1A);
  if (RunUntilSaveChosen(form, w, kMsgSaveSettings)) {
    Store(c.webUrl, url.data());
    Store(c.webFormat, format.data());
    Store(c.webKey, key.data());
    Store(c.webDir, dir.data());
    Store(c.webCaFile, caFile.data());
    // ValidateNumber guards both number fields; one left blank is saved as 0.
    c.webDelay = NumberOf(delay);
    c.webYears = NumberOf(years);
    SaveConfig();
  }
  kit::CloseWindow(w);
  kit::Activate(before);
  kit::Refresh();
}

int ValidateDataDirectory(char* text) {
  // Only blanks at the end are cut. Those in front stay part of the path that is looked up.
  std::string path = platform::Trimmed(text, platform::Trim::kBlanks, platform::Ends::kEnd);
  // A blank row is one not in use: it passes and leaves dataFormat alone.
  if (path.find_first_not_of(' ') == std::string::npos) return 0;
  // The whole text names the directory: a Linux path may hold blanks.
  if (dos::StatFile(path).isDirectory) {
    // One data format stands for all the rows, so the directory checked last decides it. It
    // changes here at once, ahead of any save, which is why EditDataDirectories keeps the earlier
    // value.
    core::gConfig.dataFormat = io::FormatOfDirectory(path);
    return 0;
  }
  kit::ErrorPopup(core::FormatMessage(kMsgNotADirectory, path));
  return 1;
}

char AskYesNo(int message) {
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenWindow(14, 44, 18, 77, kit::kSingle, 0x3F, 0x0F);
  kit::PrintAt(1, 1, core::MessageText(message));
  // Brings the question onto the screen before ReadYesNo waits for a key.
  kit::Refresh();
  char answer = kit::ReadYesNo('Y');
  kit::CloseWindow(w);
  kit::Activate(before);
  // Anything but Y becomes N, so callers have just two answers to handle, and an Escape here leads
  // back into the form.
  return answer == 'Y' ? 'Y' : 'N';
}

void EditDataDirectories() {
  // A call made while the form is up returns at once. Both calls would edit the same cells, and
  // the inner one would take unfinished edits for the earlier state.
  if (gEditingDirectories) return;
  gEditingDirectories = true;
  core::Config& c = core::gConfig;
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenScrollWindow(3, 0, 19, 79, kit::kSingle, 0x1E, 0x1F, 100);
  // Without its window the form cannot run: the kit's error goes to the console and the program
  // ends with code 1.
  if (w == kit::kNoWindow) {
    core::ConsoleWrite(kit::LastError() + "\n");
    gEditingDirectories = false;
    core::EndProgram(1);
  }
  kit::SetTitle(w, core::MessageText(kMsgDirectoriesTitle), 0x1E);
  // The hint window becomes the active one, so the next three lines print into it.
  // RunUntilSaveChosen makes the form's window active again.
  kit::WindowId hint = kit::OpenWindow(20, 0, 24, 79, kit::kSingle, 0x1E, 0x1F);
  kit::PrintAt(0, 16, 0x1F, core::MessageText(kMsgDirectoryHint));
  kit::PrintAt(1, 16, 0x1F, core::MessageText(kMsgDirectoryKeys));
  kit::PrintAt(2, 16, 0x1F, core::MessageText(kMsgDirectoryEnd));

  // Escape leaves without saving, and gives back the directories (and the
  // data format they chose) as they were before the form.
  std::vector<std::string> earlier;
  // strnlen keeps the copy within the cell even when no closing zero is found in it.
  for (const auto& cell : c.dataDir) earlier.emplace_back(cell, strnlen(cell, sizeof cell));
  int16_t earlierFormat = c.dataFormat;

  std::vector<std::string> labels;
  std::vector<FormField> fields;
  // All labels are made before a field takes a c_str() pointer: a vector that grows moves its
  // strings, and a pointer taken earlier could be left dangling.
  for (int n = 1; n <= core::kMaxDataDirs; ++n) labels.push_back(core::FormatMessage(kMsgDirectoryLabel, n));
  for (int n = 1; n <= core::kMaxDataDirs; ++n)
    fields.push_back({labels[size_t(n - 1)].c_str(), n, 3, n, 26, c.dataDir[n - 1], int(sizeof c.dataDir[n - 1]),
                      "****************************************", kit::kFieldScroll, nullptr,
                      ValidateDataDirectory, 2, 0, nullptr});
  // The form points into `fields` and the fields into `labels`, so both must live until the form
  // is left.
  const FormDesc form = {fields.data(), int(fields.size()), 0x1F, 0x1F, 0x0F, nullptr};

  if (RunUntilSaveChosen(form, w, kMsgSaveDirectories)) {
    SaveConfig();
  } else {
    // `earlier` holds one text for each directory cell, in the same order, so the index is the
    // same on both sides.
    for (size_t i = 0; i < earlier.size(); ++i) Store(c.dataDir[i], earlier[i].c_str());
    c.dataFormat = earlierFormat;
  }
  kit::CloseWindow(hint);
  kit::CloseWindow(w);
  kit::Activate(before);
  kit::Refresh();
  // Cleared last, when both windows are gone and the form may be opened again.
  gEditingDirectories = false;
}

}  // namespace ui
