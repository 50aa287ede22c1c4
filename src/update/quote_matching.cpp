// Applying the converted quote file (UpdateStages): each line becomes a
// record and a symbol, consecutive lines of one symbol form a group, and
// each group's security is found through the symbol index, by a search of
// the open directories, or created after asking the user; the security
// update then merges the group (security_update.cpp).
#include "update/update_stages.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "convert/ascii_format.h"
#include "convert/symbol_file_name.h"
#include "convert/capture.h"
#include "convert/line_formats.h"
#include "convert/scan_text.h"
#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "core/view.h"
#include "io/data_directory.h"
#include "io/symbol_index.h"
#include "platform/dos.h"
#include "platform/file_streams.h"
#include "platform/text.h"
#include "platform/visible.h"
#include "update/quote_line.h"
#include "update/run_state.h"
#include "update/texts.h"

namespace update {

using namespace msg;

namespace {

constexpr size_t kMaxSymbol = 14;      // what a SecurityEntry holds
constexpr size_t kMaxTypedSymbol = 15;
// Lines of a user's format that do not read, before any line does, that
// make a file one of another layout.
constexpr size_t kRefusedBeforeWrongLayout = 20;

int CountSecurities(const io::DataFamily& drv, io::DirectoryHandle d) {
  drv.SeekDirectory(d, 0, io::kSeekSet);
  io::SecurityEntry e;
  int n = 0;
  while (drv.NextSecurity(d, e) == 1) ++n;
  return n;
}

}  // namespace

// The open directories that can take one more, as the new-security
// question's directory field lists them.
std::vector<core::DirectoryChoice> UpdateStages::DirectoriesWithRoom() {
  const UpdateState& u = u_;
  std::vector<core::DirectoryChoice> choices;
  for (size_t i = 0; i < u.slots.size(); ++i) {
    io::DirectoryRoom room = run_.family.RoomIn(u.slots[i].handle);
    if (!room.canTakeOneMore) continue;
    int n = room.securities >= 0 ? room.securities : CountSecurities(run_.family, u.slots[i].handle);
    choices.push_back(
        {int(i + 1), core::SafeSprintf("%d - %s (%d files)", int(i + 1), platform::ShowControls(u.slots[i].path), n)});
  }
  return choices;
}

void UpdateStages::PrepareNewEntry(const std::string& symbol, const std::string& name, const io::QuoteRecord& record) {
  io::SecurityEntry& e = u_.entry;
  e = io::SecurityEntry{};
  std::snprintf(e.symbol, sizeof e.symbol, "%s", symbol.c_str());
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
  e.period = 'D';
  e.flag = ' ';
  e.fieldCount = uint8_t(convert::NewSecurityFieldCount(run_.settings.asciiOutputFormat));
  // A user's format with an open (or open interest) keeps it: a file of
  // five fields would lose it.
  if (run_.settings.formatFile[0] != '\0') {
    const convert::AsciiFormat& f = convert::CurrentFormat();
    const bool opens = f.fields[convert::kFieldOpen].position != 0 || f.fields[convert::kFieldOi].position != 0;
    e.fieldCount = opens ? 7 : 5;
  }
  e.firstDate = record.date;
  e.lastDate = record.date;
}

bool UpdateStages::AskNameAndDirectory(const std::string& symbol, const io::QuoteRecord& record, int& slot) {
  UpdateState& u = u_;
  core::NewSecurityQuestion question;
  question.title = core::MessageText(kMsgNewTitle);
  question.line1 = core::FormatMessage(kMsgNewLine1, platform::ShowControls(symbol));
  question.line2 = core::MessageText(kMsgNewLine2);
  question.name = symbol;
  question.directories = [this] { return DirectoriesWithRoom(); };
  for (;;) {
    core::NewSecurityAnswer answer = core::View().AskNewSecurity(question);
    switch (answer.choice) {
      case core::NewSecurityChoice::kNotShown:
        return false;
      case core::NewSecurityChoice::kEscaped:
        // Also where nobody is there to ask: the quotes are not lost in
        // silence.
        core::ConsolePrint(core::MessageText(kMsgSkippedUnasked), platform::ShowControls(symbol));
        return false;
      case core::NewSecurityChoice::kSkipAll:
        // For the rest of the program run, as the dialogue says: later runs
        // take it with their copy of the settings.
        run_.settings.skipMissingSymbols = 1;
        core::gConfig.skipMissingSymbols = 1;
        return false;
      case core::NewSecurityChoice::kAbortRun:
        core::SetAbortFlag(true);
        return false;
      case core::NewSecurityChoice::kEntered:
        break;
    }
    std::string name = answer.name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.size() > 15) name.resize(15);
    if (name.empty()) return false;
    PrepareNewEntry(symbol, name, record);
    int number = std::atoi(answer.directory.c_str());
    if (number >= 1 && number <= int(u.slots.size())) {
      slot = number - 1;
      return true;
    }
    core::View().ErrorPopup(core::MessageText(kMsgNoSuchDirectory));
  }
}

namespace {

// What the user types for a file whose lines give no symbol.
bool AskTypedSymbol(std::string& answer) {
  if (!core::View().AskTypedSymbol(answer)) return false;
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  return !answer.empty();
}

}  // namespace

void UpdateStages::EndGroup() {
  UpdateState& u = u_;
  if (!u.security) return;
  if (run_.program.debug) ListDayBuffer();
  if (u.daysLeftOut > 0) {
    core::ConsolePrint(core::MessageText(kMsgDaysLeftOut), platform::ShowControls(u.currentSymbol), u.daysLeftOut,
                       u.buffer.capacity);
    ++u.groupsCut;
  }
  FinishSecurity(u.currentSymbol);
}

namespace {

// The converted file (or its folder) that could not be opened or read,
// with the system's reason, on standard error as the design has it.
void SayCannotRead(const std::string& name, int err) {
  std::string text = core::FormatMessage(kMsgQuoteFileCannotOpen, platform::ShowControls(name)) + ": " + dos::ErrorText(err) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Reads lines of any length (LF or CR LF); a Ctrl-Z ends the file.
bool ReadTextLine(platform::FileReader& f, std::string& line, bool& ended) {
  line.clear();
  if (ended) return false;
  const int c = f.GetUntil(line, '\n', char(0x1A));
  if (c == 0x1A) ended = true;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return c == '\n' || !line.empty();
}

}  // namespace

bool UpdateStages::SymbolFromFileName(const std::string& fileName, std::string& symbol) {
  UpdateState& u = u_;
  u.fileNameSymbol.clear();
  symbol.clear();
  std::string base = platform::UpperCase(dos::BaseName(fileName));
  std::string ext = platform::UpperCase(dos::Extension(fileName));
  // A download names its file after the security (IBM.CSV, IBM.TXT), as
  // the design's own PRN files are.
  if (ext == "PRN" || ext == "CSV" || ext == "TXT") {
    symbol = base;
    // A web download writes a symbol's characters that no file name should
    // hold as %XX (convert/symbol_file_name.h).
    std::string decoded;
    if (ext == "CSV" && base.find('%') != std::string::npos && convert::DecodeSymbolName(base, decoded))
      symbol = decoded;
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
  symbol = platform::UpperCase(answer);
  u.fileNameSymbol = symbol;
  return true;
}

namespace {

// Why a line of the user's format was not read, in words for 36922.
std::string WhyNotRead(const convert::LineProblem& p, const std::string& formatFile) {
  const std::string key = convert::FieldKey(p.slot);
  switch (p.fault) {
    case convert::LineFault::kFieldCount:
      return core::FormatMessage(kMsgWhyFieldCount, p.pieces, platform::ShowControls(formatFile),
                                 convert::CurrentFormat().fieldCount);
    case convert::LineFault::kNumber:
      return core::FormatMessage(kMsgWhyNumber, key, platform::ShowControls(p.piece));
    case convert::LineFault::kDate:
      return core::FormatMessage(kMsgWhyDate, platform::ShowControls(p.piece));
    case convert::LineFault::kNegative:
      return core::FormatMessage(kMsgWhyNegative, key, platform::ShowControls(p.piece));
    case convert::LineFault::kHighBelowLow:
      return core::FormatMessage(kMsgWhyHighBelowLow, platform::ShowControls(p.piece), platform::ShowControls(p.other));
    case convert::LineFault::kNone:
      break;
  }
  return std::string();
}

}  // namespace

void UpdateStages::SayLineNotApplied(int lineNumber, const std::string& why, const std::string& line) {
  core::ConsolePrint(core::MessageText(kMsgLineSkipped), platform::ShowControls(u_.currentFile), lineNumber, why,
                     platform::ShowControls(line));
}

bool UpdateStages::ReadQuoteLine(const std::string& line, io::QuoteRecord& record, std::string& symbol) {
  UpdateState& u = u_;
  symbol.clear();
  u.lineFault.clear();
  bool ok = false;
  bool fromFileName = false;
  if (run_.settings.formatFile[0] != '\0') {
    convert::LineProblem problem;
    ok = convert::ReadFormattedFileLine(line, symbol, record, problem);
    fromFileName = ok && symbol.empty();
    if (!ok) u.lineFault = WhyNotRead(problem, run_.settings.formatFile);
  } else {
    int got = ReadBuiltInLine(run_.settings.asciiOutputFormat, line, record, symbol, fromFileName, reading_);
    if (got < 0) {
      core::ConsolePrint(core::MessageText(kMsgUnknownFormat), int(run_.settings.asciiOutputFormat));
      FatalStop(6);
    }
    ok = got == 1;
    if (!ok)
      SayLineNotApplied(u.lineCount, core::FormatMessage(kMsgWhyLineFormat, int(run_.settings.asciiOutputFormat)),
                        line);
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

bool UpdateStages::AskForNewSecurity(const std::string& symbol, const io::QuoteRecord& record, int& slot) {
  switch (run_.family.NewSecurities()) {
    case io::NewSecurityRule::kAskNameAndDirectory:
      return AskNameAndDirectory(symbol, record, slot);
    case io::NewSecurityRule::kSymbolInFirstDirectory:
      PrepareNewEntry(symbol, symbol, record);
      slot = 0;
      return !u_.slots.empty();
    case io::NewSecurityRule::kNever:
      break;
  }
  // A family that takes no new security: the quotes are not lost in
  // silence all the same.
  core::ConsolePrint(core::MessageText(kMsgSkippedUnasked), platform::ShowControls(symbol));
  return false;
}

bool UpdateStages::NewSecurityDirectory(const std::string& symbol, const io::QuoteRecord& record, int& slot) {
  UpdateState& u = u_;
  const int number = run_.settings.newSecurityDir;
  if (run_.family.NewSecurities() == io::NewSecurityRule::kNever) {
    core::ConsolePrint(core::MessageText(kMsgSkippedUnasked), platform::ShowControls(symbol));
    return false;
  }
  const char* path = number >= 1 && number <= core::kMaxDataDirs ? run_.settings.dataDir[number - 1] : "";
  slot = -1;
  for (size_t i = 0; i < u.slots.size(); ++i)
    if (path[0] != '\0' && u.slots[i].path == path) slot = int(i);
  if (slot < 0 && path[0] != '\0' && u.emptyNewSecurityDir == path) {
    // The empty folder becomes a data directory for its first security.
    if (run_.family.MakeEmptyDirectory(path) != 0) {
      const int err = errno;
      core::ConsolePrint(core::MessageText(kMsgMastersNotCreated), platform::ShowControls(path), dos::ErrorText(err),
                         platform::ShowControls(symbol));
      u.emptyNewSecurityDir.clear();
      ++u.busyDirectories;
      return false;
    }
    u.emptyNewSecurityDir.clear();
    core::ConsolePrint(core::MessageText(kMsgMastersCreated), platform::ShowControls(path));
    io::OpenStatus status = io::OpenStatus::kCannotOpen;
    io::DirectoryHandle d = run_.family.OpenDataDirectory(path, status);
    if (d) {
      u.slots.push_back(DirectorySlot{d, path});
      slot = int(u.slots.size()) - 1;
    }
  }
  if (slot < 0) {
    core::ConsolePrint(core::MessageText(kMsgNewSecurityDirNotOpen), platform::ShowControls(symbol), number);
    ++u.groupsCut;
    return false;
  }
  PrepareNewEntry(symbol, symbol, record);
  return true;
}

bool UpdateStages::FindSecurity(const std::string& symbol, const io::QuoteRecord& record) {
  UpdateState& u = u_;
  const io::DataFamily& drv = run_.family;
  u.security = nullptr;
  CommitHeldFor(symbol);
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
  int slot = -1;
  CommitHeld();  // before a question, and before the master file changes
  if (run_.settings.newSecurityDir != 0) {
    // Without a question, from a script too; skipping wins.
    if (run_.settings.skipMissingSymbols) return false;
    if (!NewSecurityDirectory(symbol, record, slot)) return false;
  } else {
    if (!u.fileNameSymbolFlag && run_.settings.skipMissingSymbols) return false;
    if (!AskForNewSecurity(symbol, record, slot)) return false;
  }
  if (u.fileNameSymbolFlag) std::snprintf(u.entry.name, sizeof u.entry.name, "%s", symbol.c_str());
  u.currentDirectory = slot;
  io::SecurityHandle s = drv.CreateSecurity(u.slots[size_t(slot)].handle, u.entry);
  if (!s) {
    core::ConsolePrint(core::MessageText(kMsgCannotCreate), platform::ShowControls(symbol), slot + 1);
    return false;
  }
  u.security = s;
  ++u.page.created;
  drv.DescribeSecurity(s, u.entry);
  io::InitSymbolRecord(u.symbolRecord, symbol.c_str());
  if (io::AddSymbol(symbol.c_str()) < 0) IndexWriteFailed();
  u.symbolRecord.directory = uint8_t(slot);
  u.symbolRecord.locator = u.entry.locator;
  return true;
}

void UpdateStages::BeginFile(const std::string& name, int32_t fileDate) {
  u_.currentFile = name;
  u_.fileNameSymbolFlag = false;
  u_.fileNameSymbolFound = false;
  u_.fileNameSymbol.clear();
  reading_.fileDate = fileDate;
}

int UpdateStages::ApplyConvertedQuotes(const std::string& name) {
  UpdateState& u = u_;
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
    core::ConsolePrint(core::MessageText(kMsgNoConvertedFile), platform::ShowControls(name));
  }
  for (const std::string& found : files) {
    if (core::AbortFlag()) break;
    BeginFile(dir + found);
    core::ConsolePrint(core::MessageText(kMsgApplying), platform::ShowControls(u.currentFile));
    u.currentSymbol.clear();
    u.outOfOrder = false;
    u.lineCount = 0;
    u.lastDate = 0;
    if (convert::DatesFromFileName(run_.settings.asciiOutputFormat) && run_.settings.formatFile[0] == '\0') {
      std::string base = dos::BaseName(found);
      convert::TextScanner s(base);
      int32_t n = 0;
      reading_.fileDate = (s.Long(n) && s.AtEnd() && n > 0) ? WholeDate(float(n)) : 0;
      if (reading_.fileDate == 0) {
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
    const bool userFormat = run_.settings.formatFile[0] != '\0';
    // Lines of the user's format that did not read before any line did:
    // said one by one once a line reads, or as one line when none does
    // (a file of another layout).
    struct Refused {
      int lineNumber;
      std::string why, text;
    };
    std::vector<Refused> refused;
    bool anyRead = false, firstLine = true, wrongLayout = false;
    auto sayWrongLayout = [&] {
      core::ConsolePrint(core::MessageText(kMsgWrongLayout), platform::ShowControls(u.currentFile),
                         platform::ShowControls(run_.settings.formatFile), refused.front().lineNumber,
                         refused.front().why);
      ++u.linesRefused;
      refused.clear();
    };
    while (!core::AbortFlag() && ReadTextLine(f, line, ended)) {
      ++u.lineCount;
      // A byte-order mark before the first line is no part of it.
      if (u.lineCount == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
      if (line.find_first_not_of(" \t") == std::string::npos) continue;  // a blank line holds no quote
      io::QuoteRecord record;
      std::string symbol;
      const bool first = firstLine;
      firstLine = false;
      if (!ReadQuoteLine(line, record, symbol)) {
        if (!userFormat || u.lineFault.empty()) continue;
        // A first line that does not read names the columns.
        if (first) continue;
        if (anyRead) {
          SayLineNotApplied(u.lineCount, u.lineFault, line);
          ++u.linesRefused;
          continue;
        }
        refused.push_back({u.lineCount, u.lineFault, line});
        if (refused.size() > kRefusedBeforeWrongLayout) {
          wrongLayout = true;
          break;
        }
        continue;
      }
      if (!anyRead) {
        anyRead = true;
        for (const Refused& r : refused) SayLineNotApplied(r.lineNumber, r.why, r.text);
        u.linesRefused += int(refused.size());
        refused.clear();
      }
      if (symbol != u.currentSymbol) {
        u.lastDate = 0;
        EndGroup();
        EmptyDayBuffer();
        u.currentSymbol = symbol;
        if (platform::HasControl(symbol) || symbol.size() > kMaxSymbol) {
          core::ConsolePrint(core::MessageText(platform::HasControl(symbol) ? kMsgSymbolUnusable : kMsgSymbolTooLong),
                             platform::ShowControls(symbol));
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
    if (wrongLayout || (!anyRead && !refused.empty())) sayWrongLayout();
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
