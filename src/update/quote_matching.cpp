#include "update/quote_matching.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/line_formats.h"
#include "convert/scan_text.h"
#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "io/data_directory.h"
#include "io/symbol_index.h"
#include "platform/dos.h"
#include "platform/file_streams.h"
#include "platform/kit/boxes.h"
#include "platform/kit/form.h"
#include "platform/kit/keys.h"
#include "platform/kit/picklist.h"
#include "update/quote_line.h"
#include "update/run_state.h"
#include "update/security_update.h"
#include "update/texts.h"

namespace update {
namespace {

constexpr int kMsgApplying = 36908;
constexpr int kMsgFormat6Name = 36909;
constexpr int kMsgOutOfOrder = 36910;
constexpr int kMsgCannotOpen = 36911;
constexpr int kMsgUnknownFormat = 36921;
constexpr int kMsgLineSkipped = 36922;
constexpr int kMsgAskSymbol1 = 36928;
constexpr int kMsgAskSymbol2 = 36929;
constexpr int kMsgAskSymbol3 = 36930;
constexpr int kMsgAskSymbol4 = 36931;
constexpr int kMsgNewTitle = 36932;
constexpr int kMsgNewLine1 = 36933;
constexpr int kMsgNewLine2 = 36934;
constexpr int kMsgNoSuchDirectory = 36935;

constexpr size_t kMaxSymbol = 14;      // what a SecurityEntry holds
constexpr size_t kMaxTypedSymbol = 15;


bool HasControl(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The field buffers of the new-security dialogue, which the directory
// field's help writes into.
char gNameField[17];
char gDirField[3];

int CountSecurities(io::DirectoryHandle d) {
  const io::DataFamily& drv = io::SelectedFamily();
  drv.SeekDirectory(d, 0, io::kSeekSet);
  io::SecurityEntry e;
  int n = 0;
  while (drv.NextSecurity(d, e) == 1) ++n;
  return n;
}

// The directory field's help: the open directories that can take one more.
void PickDirectory() {
  const UpdateState& u = gUpdate;
  std::vector<std::string> lines;
  std::vector<int> numbers;
  for (size_t i = 0; i < u.slots.size(); ++i) {
    io::DirectoryRoom room = io::SelectedFamily().RoomIn(u.slots[i].handle);
    if (!room.canTakeOneMore) continue;
    int n = room.securities >= 0 ? room.securities : CountSecurities(u.slots[i].handle);
    lines.push_back(core::SafeSprintf("%d - %s (%d files)", int(i + 1), Printable(u.slots[i].path), n));
    numbers.push_back(int(i + 1));
  }
  if (lines.empty()) return;
  kit::PickStyle style;
  int rows = kit::ScreenRows();
  int bottom = std::min(rows - 1, 10 + int(lines.size()) + 1);
  int chosen = kit::PickList(lines, 10, 4, bottom, 73, style);
  if (chosen < 0) return;
  std::string text = std::to_string(numbers[size_t(chosen)]);
  // Typed into the field as the user would: clear it, then the number.
  std::vector<int> keys = {kit::kKeyHome, kit::kKeyCtrlEnd};
  for (char c : text) keys.push_back(c);
  kit::PushKeys(keys);
}

void PrepareNewEntry(const std::string& symbol, const std::string& name, const io::QuoteRecord& record) {
  io::SecurityEntry& e = gUpdate.entry;
  e = io::SecurityEntry{};
  std::snprintf(e.symbol, sizeof e.symbol, "%s", symbol.c_str());
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
  e.period = 'D';
  e.flag = ' ';
  e.fieldCount = uint8_t(convert::NewSecurityFieldCount(core::gConfig.asciiOutputFormat));
  e.firstDate = record.date;
  e.lastDate = record.date;
}

bool AskNameAndDirectory(const std::string& symbol, const io::QuoteRecord& record, int& slot) {
  UpdateState& u = gUpdate;
  if (!kit::IsUp() || kit::IsHeadless()) {
    // Nobody to ask: the dialogue answers as Escape would, and says so.
    core::ConsolePrint(core::MessageText(kMsgSkippedUnasked), Printable(symbol));
    return false;
  }
  for (;;) {
    std::snprintf(gNameField, sizeof gNameField, "%s", symbol.c_str());
    std::snprintf(gDirField, sizeof gDirField, "1");
    kit::WindowId before = kit::ActiveWindow();
    kit::WindowId w = kit::OpenWindow(0, 4, 8, 73, kit::kSingle, 0x1E, 0x1F);
    if (w == kit::kNoWindow) return false;
    kit::SetTitle(w, core::MessageText(kMsgNewTitle), 0x1E);
    kit::PrintAt(0, 4, core::FormatMessage(kMsgNewLine1, Printable(symbol)));
    kit::PrintAt(1, 4, core::MessageText(kMsgNewLine2));
    kit::PrintAt(5, 20, "Press F1 for Help");
    static const kit::FormField fields[] = {
        {"Full Name", 3, 1, 3, 20, gNameField, int(sizeof gNameField), "****************", 0, nullptr, nullptr,
         0, 0, nullptr},
        {"Directory ", 4, 1, 4, 20, gDirField, int(sizeof gDirField), "##", 0, nullptr, nullptr, 0, 0,
         PickDirectory},
    };
    static const int endKeys[] = {kit::AltKey('s'), kit::kKeyCtrlC, 0};
    kit::FormDesc form{fields, 2, 0x1E, 0x1F, 0x70, endKeys};
    kit::Refresh();
    int key = kit::RunForm(form);
    kit::CloseWindow(w);
    if (before != kit::kNoWindow) kit::Activate(before);
    kit::Refresh();
    if (key == kit::kFormEscaped) {
      core::ConsolePrint(core::MessageText(kMsgSkippedUnasked), Printable(symbol));
      return false;
    }
    if (key == kit::AltKey('s')) {
      core::gConfig.skipMissingSymbols = 1;
      return false;
    }
    if (key == kit::kKeyCtrlC) {
      core::SetAbortFlag(true);
      return false;
    }
    std::string name = gNameField;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.size() > 15) name.resize(15);
    if (name.empty()) return false;
    PrepareNewEntry(symbol, name, record);
    int number = std::atoi(gDirField);
    if (number >= 1 && number <= int(u.slots.size())) {
      slot = number - 1;
      return true;
    }
    kit::ErrorPopup(core::MessageText(kMsgNoSuchDirectory));
  }
}

// Reads a line from standard input, or from a field when the screen is
// the terminal's.
bool AskTypedSymbol(std::string& answer) {
  answer.clear();
  if (kit::IsUp() && !kit::IsHeadless()) {
    static char field[kMaxTypedSymbol + 1];
    field[0] = '\0';
    static const kit::FormField fields[] = {
        {nullptr, 0, 0, 0, 0, field, int(sizeof field), "***************", kit::kFieldUpper, nullptr, nullptr, 0,
         0, nullptr},
    };
    kit::FormDesc form{fields, 1, 0x07, 0x70, 0x70, nullptr};
    kit::WindowId before = kit::ActiveWindow();
    int row = kit::CursorRow();
    int col = kit::CursorCol();
    kit::WindowId w = kit::OpenWindow(std::min(row + 3, kit::ScreenRows() - 1), col, std::min(row + 3, kit::ScreenRows() - 1),
                                      std::min(col + 15, kit::ScreenCols() - 1), kit::kNoBorder, 0x07, 0x07);
    int key = w == kit::kNoWindow ? kit::kFormEscaped : kit::RunForm(form);
    if (w != kit::kNoWindow) kit::CloseWindow(w);
    if (before != kit::kNoWindow) kit::Activate(before);
    core::ConsolePrint("\n");
    if (key == kit::kFormEscaped) return false;
    answer = field;
  } else {
    std::fflush(stdout);
    if (!std::getline(std::cin, answer)) return false;
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  }
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  return !answer.empty();
}

void EndGroup() {
  UpdateState& u = gUpdate;
  if (!u.security) return;
  if (core::CurrentRun().debug) ListDayBuffer();
  FinishSecurity(u.currentSymbol);
}

// The converted file (or its folder) that could not be opened or read,
// with the system's reason, on standard error as the design has it.
void SayCannotRead(const std::string& name, int err) {
  std::string text = core::FormatMessage(kMsgCannotOpen, Printable(name)) + ": " + dos::ErrorText(err) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Reads lines of any length (LF or CR LF); a Ctrl-Z ends the file.
bool ReadTextLine(platform::FileReader& f, std::string& line, bool& ended) {
  line.clear();
  if (ended) return false;
  int c;
  bool any = false;
  while ((c = f.Get()) >= 0) {
    any = true;
    if (c == 0x1A) {
      ended = true;
      break;
    }
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.push_back(char(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any && !line.empty();
}

}  // namespace

bool SymbolFromFileName(const std::string& fileName, std::string& symbol) {
  UpdateState& u = gUpdate;
  u.fileNameSymbol.clear();
  symbol.clear();
  std::string base = UpperCase(dos::BaseName(fileName));
  std::string ext = UpperCase(dos::Extension(fileName));
  if (ext == "PRN") {
    symbol = base;
    u.fileNameSymbol = symbol;
    return !symbol.empty();
  }
  core::ConsolePrint(core::MessageText(kMsgAskSymbol1));
  core::ConsolePrint(core::MessageText(kMsgAskSymbol2));
  core::ConsolePrint(core::MessageText(kMsgAskSymbol3));
  core::ConsolePrint(core::MessageText(kMsgAskSymbol4));
  std::string answer;
  if (!AskTypedSymbol(answer)) return false;
  if (answer.size() > kMaxTypedSymbol) answer.resize(kMaxTypedSymbol);
  symbol = UpperCase(answer);
  u.fileNameSymbol = symbol;
  return true;
}

bool ReadQuoteLine(const std::string& line, io::QuoteRecord& record, std::string& symbol) {
  UpdateState& u = gUpdate;
  symbol.clear();
  bool ok = false;
  bool fromFileName = false;
  if (core::gConfig.formatFile[0] != '\0') {
    ok = convert::ReadFormattedLine(line + "\n", symbol, record);
    fromFileName = ok && symbol.empty();
  } else {
    int got = ReadBuiltInLine(core::gConfig.asciiOutputFormat, line, record, symbol, fromFileName);
    if (got < 0) {
      core::ConsolePrint(core::MessageText(kMsgUnknownFormat), int(core::gConfig.asciiOutputFormat));
      FatalStop(6);
    }
    ok = got == 1;
    if (!ok) core::ConsolePrint(core::MessageText(kMsgLineSkipped), Printable(line));
  }
  if (ok && symbol.empty() && fromFileName) {
    // The file's name gives the symbol, found once per file.
    if (!u.fileNameSymbolFlag) {
      u.fileNameSymbolFlag = true;
      u.fileNameSymbolFound = SymbolFromFileName(u.currentFile, u.fileNameSymbol);
    }
    if (u.fileNameSymbolFound) symbol = u.fileNameSymbol;
  }
  return ok && !symbol.empty();
}

bool AskForNewSecurity(const std::string& symbol, const io::QuoteRecord& record, int& slot) {
  switch (io::SelectedFamily().NewSecurities()) {
    case io::NewSecurityRule::kAskNameAndDirectory:
      return AskNameAndDirectory(symbol, record, slot);
    case io::NewSecurityRule::kSymbolInFirstDirectory:
      PrepareNewEntry(symbol, symbol, record);
      slot = 0;
      return !gUpdate.slots.empty();
    case io::NewSecurityRule::kNever:
      break;
  }
  // A family that takes no new security: the quotes are not lost in
  // silence all the same.
  core::ConsolePrint(core::MessageText(kMsgSkippedUnasked), Printable(symbol));
  return false;
}

bool FindSecurity(const std::string& symbol, const io::QuoteRecord& record) {
  UpdateState& u = gUpdate;
  const io::DataFamily& drv = io::SelectedFamily();
  u.security = nullptr;
  u.foundInIndex = io::FindSymbol(symbol.c_str(), u.symbolRecord);
  if (!u.foundInIndex) io::InitSymbolRecord(u.symbolRecord, symbol.c_str());
  const int count = int(u.slots.size());
  // A security that is there but cannot be opened (a read error, not "no
  // such security") must not pass for a missing symbol.
  int ioError = 0;
  std::string refusal;  // the data-file layer's own reason, when it gives one
  auto tryOpen = [&](int d, int32_t locator) {
    errno = 0;
    io::SecurityHandle s = drv.OpenSecurity(u.slots[size_t(d)].handle, symbol.c_str(), locator);
    if (!s && errno != 0 && errno != ENOENT && errno != ENOTDIR && !ioError) {
      ioError = errno;
      refusal = drv.RefusalIn(u.slots[size_t(d)].handle);
    }
    if (!s) return false;
    drv.DescribeSecurity(s, u.entry);
    if (u.entry.period != 'D') {
      drv.CloseSecurity(s);
      return false;
    }
    u.security = s;
    u.currentDirectory = d;
    return true;
  };
  bool found = false;
  if (u.foundInIndex) {
    int d = u.symbolRecord.directory;
    if (d < count) found = tryOpen(d, u.symbolRecord.locator);
  }
  // A stale entry, or a symbol the index cannot hold (over 8 characters):
  // every open directory is searched, comparing the whole symbol.
  if (!found && (u.foundInIndex || !io::SymbolFitsIndex(symbol.c_str())))
    for (int d = 0; d < count && !found; ++d) found = tryOpen(d, 0);
  if (found) {
    u.symbolRecord.directory = uint8_t(u.currentDirectory);
    u.symbolRecord.locator = u.entry.locator;
    return true;
  }
  if (ioError) {
    // The report says the same reason: the file was not written because it
    // could not be used, not because a write failed.
    const std::string why =
        refusal.empty() ? core::FormatMessage(kMsgCannotOpenReason, dos::ErrorText(ioError)) : refusal;
    NotUpdated(symbol, why, symbol, why);
    return false;
  }
  // A directory whose master file lost records may hold the symbol there.
  for (const DirectorySlot& slot : u.slots) {
    std::string why = drv.MayHoldUnlisted(slot.handle);
    if (!why.empty()) {
      NotUpdated(symbol, why, symbol, why);
      return false;
    }
  }
  if (!u.fileNameSymbolFlag && core::gConfig.skipMissingSymbols) return false;
  int slot = -1;
  if (!AskForNewSecurity(symbol, record, slot)) return false;
  if (u.fileNameSymbolFlag) std::snprintf(u.entry.name, sizeof u.entry.name, "%s", symbol.c_str());
  u.currentDirectory = slot;
  io::SecurityHandle s = drv.CreateSecurity(u.slots[size_t(slot)].handle, u.entry);
  if (!s) {
    core::ConsolePrint(core::MessageText(kMsgCannotCreate), Printable(symbol), slot + 1);
    return false;
  }
  u.security = s;
  drv.DescribeSecurity(s, u.entry);
  io::InitSymbolRecord(u.symbolRecord, symbol.c_str());
  if (io::AddSymbol(symbol.c_str()) < 0) IndexWriteFailed();
  u.symbolRecord.directory = uint8_t(slot);
  u.symbolRecord.locator = u.entry.locator;
  return true;
}

int ApplyConvertedQuotes(const std::string& name) {
  UpdateState& u = gUpdate;
  int result = 0;
  FetchScanFormats();
  std::string dir = dos::DirectoryPart(name);
  int listError = 0;
  std::vector<std::string> files = dos::FindFiles(name, &listError);
  if (listError != 0) {
    // The folder or a name in it could not be read: quotes may be there.
    SayCannotRead(name, listError);
    result = -1;
  } else if (files.empty()) {
    core::ConsolePrint(core::MessageText(kMsgNoConvertedFile), Printable(name));
  }
  for (const std::string& found : files) {
    if (core::AbortFlag()) break;
    u.currentFile = dir + found;
    core::ConsolePrint(core::MessageText(kMsgApplying), Printable(u.currentFile));
    u.currentSymbol.clear();
    u.fileNameSymbolFlag = false;
    u.fileNameSymbolFound = false;
    u.fileNameSymbol.clear();
    u.outOfOrder = false;
    u.lineCount = 0;
    u.lastDate = 0;
    if (convert::DatesFromFileName(core::gConfig.asciiOutputFormat) && core::gConfig.formatFile[0] == '\0') {
      std::string base = dos::BaseName(found);
      convert::TextScanner s(base);
      int32_t n = 0;
      u.fileDate = (s.Long(n) && s.AtEnd() && n > 0) ? WholeDate(float(n)) : 0;
      if (u.fileDate == 0) {
        core::ConsolePrint(core::MessageText(kMsgFormat6Name));
        FatalStop(20);
      }
    }
    // Only plain files are read: a FIFO among the matches would hang the run.
    platform::FileReader f;
    if (!f.Open(u.currentFile)) {
      SayCannotRead(u.currentFile, f.error());
      result = -1;
      continue;
    }
    std::string line;
    bool ended = false;
    while (!core::AbortFlag() && ReadTextLine(f, line, ended)) {
      ++u.lineCount;
      if (line.empty()) continue;  // a blank line holds no quote
      io::QuoteRecord record;
      std::string symbol;
      if (!ReadQuoteLine(line, record, symbol)) continue;
      if (symbol != u.currentSymbol) {
        u.lastDate = 0;
        EndGroup();
        EmptyDayBuffer();
        u.currentSymbol = symbol;
        if (HasControl(symbol) || symbol.size() > kMaxSymbol) {
          core::ConsolePrint(core::MessageText(HasControl(symbol) ? kMsgSymbolUnusable : kMsgSymbolTooLong),
                             Printable(symbol));
          continue;
        }
        if (!FindSecurity(symbol, record)) continue;
        PrepareSecurity(record);
      }
      if (!u.security) continue;
      // A user's format takes any number as a date: one beyond every 32-bit
      // number keeps its place in the order instead of converting wild.
      const float asRead = record.date;
      int32_t date = asRead >= 2147483520.0f    ? INT32_MAX
                     : asRead <= -2147483520.0f ? INT32_MIN
                     : asRead == asRead         ? int32_t(asRead)
                                                : 0;
      if (!u.outOfOrder && u.lastDate > date) {
        u.outOfOrder = true;
        core::ConsolePrint(core::MessageText(kMsgOutOfOrder));
      }
      u.lastDate = date;
      AddRecord(record);
    }
    EndGroup();
    if (f.failed()) {
      // The lines after the failure were never read: said, and a failure.
      SayCannotRead(u.currentFile, f.error());
      result = -1;
    }
    f.Close();
  }
  ReleaseScanFormats();
  return result;
}

}  // namespace update
