// The update run: options, the optional download and conversion, then the
// update stages (data directories, report and symbol index, day buffer,
// applying the converted quotes or recomputing every daily security).
#include "update/update_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/convert_captures.h"
#include "core/config.h"
#include "core/console.h"
#include "core/entry.h"
#include "core/messages.h"
#include "io/data_directory.h"
#include "io/format_driver.h"
#include "io/symbol_index.h"
#include "platform/dos.h"
#include "platform/kit/help.h"
#include "platform/kit/kit.h"
#include "update/quote_matching.h"
#include "update/report.h"
#include "update/run_options.h"
#include "update/security_update.h"
#include "update/texts.h"
#include "update/run_state.h"
#include "io/directory_summary.h"  // -p

namespace update {

RunState gRun;
UpdateState gUpdate;

void FatalStop(int reason) { throw RunStopped{reason}; }
void StopProgram(int exitCode) { throw RunStopped{0, exitCode}; }

namespace {

constexpr int kMsgHelpTopic = 36946;
constexpr int kMsgHelpTitle = 36947;
constexpr int kMsgNothingToConvert = 36954;
constexpr const char* kDefaultConvertedName = "QRVASC.PRN";

ProgramEndHandler gEndHandler = nullptr;
RunStageHooks gHooks;

void ShowRunHelp() {
  std::string title = core::FormatMessage(kMsgHelpTitle, core::kVersionMajor, core::kVersionMinor,
                                          std::string(__DATE__));
  core::HelpScreen screen;
  if (!kit::IsUp() || kit::IsHeadless()) {
    // No screen to show it on: the help goes out as plain lines.
    std::string text = title + "\n";
    if (core::FindHelp(kMsgHelpTopic, screen))
      for (const std::string& line : screen.lines) text += line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  kit::ShowHelp(kMsgHelpTopic, title);
}


constexpr int kMsgHeaderLine1 = 36864;
constexpr int kMsgHeaderLine2 = 36865;
constexpr int kMsgNoDirectory = 36896;
constexpr int kMsgElapsed = 36902;
constexpr int kMsgCannotOpenDirectory = 36967;
constexpr int kMsgLeftOut = 36968;
constexpr int16_t kResultNotApplied = 104;

// A note of the data-file layer as one line of ours, without its line end.
std::string NoteLine(const io::DirectoryNote& note) {
  std::string text = note.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return Printable(text);
}

void OpenRunWindows() {
  UpdateState& u = gUpdate;
  if (!kit::IsUp()) return;
  int rows = kit::ScreenRows();
  int cols = kit::ScreenCols();
  u.headerWindow = kit::OpenWindow(0, 0, 2, cols - 1, kit::kNoBorder, 0x0E, 0x0E);
  u.consoleWindow = kit::OpenWindow(3, 0, rows - 1, cols - 1, kit::kNoBorder, 0x0E, 0x0E);
  core::SetRunHeaderWindow(u.headerWindow);
  core::SetRunConsoleWindow(u.consoleWindow);
  if (u.consoleWindow != kit::kNoWindow) kit::Activate(u.consoleWindow);
  kit::Refresh();
}

void ShowRunHeader() {
  UpdateState& u = gUpdate;
  if (!kit::IsUp() || u.headerWindow == kit::kNoWindow || !kit::IsOpen(u.headerWindow)) return;
  kit::Activate(u.headerWindow);
  kit::PrintAt(1, 1, 0x0E, core::MessageText(kMsgHeaderLine1));
  kit::PrintAt(2, 1, 0x0E, core::MessageText(kMsgHeaderLine2));
  if (u.consoleWindow != kit::kNoWindow && kit::IsOpen(u.consoleWindow)) {
    // The security lines start at the top of a clean window (what was
    // printed before stays in the run's transcript).
    kit::Activate(u.consoleWindow);
    kit::Clear();
  }
  kit::Refresh();
}

void OpenDataDirectories() {
  UpdateState& u = gUpdate;
  const core::Config& cfg = core::gConfig;
  u.slots.clear();
  for (int i = 0; i < core::kMaxDataDirs && int(u.slots.size()) < kMaxDirectorySlots; ++i) {
    const char* path = cfg.dataDir[i];
    if (path[0] == '\0') continue;
    io::OpenStatus status = io::OpenStatus::kCannotOpen;
    errno = 0;
    io::DirectoryHandle d = io::OpenDataDirectory(path, status);
    if (status == io::OpenStatus::kBusy) {
      // Another updater writes it: its quotes cannot be applied this time.
      core::ConsolePrint(core::MessageText(io::kMsgDirectoryBusy), Printable(path));
      ++u.busyDirectories;
      continue;
    }
    if (!d) {
      int err = errno;
      core::ConsolePrint(core::MessageText(kMsgCannotOpenDirectory), Printable(UpperCase(path)));
      // Why, in the system's words: not there, a file and not a folder...
      if (err != 0) core::ConsolePrint(core::MessageText(kMsgDirectoryReason), dos::ErrorText(err));
      core::ConsolePrint(core::MessageText(kMsgLeftOut));
      // A directory that is there but cannot be read: its quotes are lost
      // to an I/O error, which the run's result says.
      if (err != 0 && err != ENOENT && err != ENOTDIR) {
        core::ConsolePrint(core::MessageText(kMsgDirectoryUnreadable), Printable(path), dos::ErrorText(err));
        ++u.busyDirectories;
      }
      continue;
    }
    u.slots.push_back(DirectorySlot{d, path});
    for (const io::DirectoryNote& note : io::DirectoryNotes(d)) core::ConsolePrint("%s\n", NoteLine(note));
  }
}

// Closes whatever the update stages hold open, in the order that gets what
// was written to the files: the security (its master record and header),
// the directories, the report and the index; then frees the day buffer.
void CloseUpdateStages() {
  UpdateState& u = gUpdate;
  if (u.security) {
    io::gDriver.CloseSecurity(u.security);
    u.security = nullptr;
  }
  // The files each directory left alone are said in the report too, after
  // the security lines.
  for (DirectorySlot& slot : u.slots)
    if (slot.handle)
      for (const io::DirectoryNote& note : io::DirectoryNotes(slot.handle)) ReportNote(NoteLine(note));
  for (DirectorySlot& slot : u.slots)
    if (slot.handle) io::gDriver.CloseDirectory(slot.handle);
  u.slots.clear();
  u.currentDirectory = -1;
  CloseReport();
  if (u.buffer.records) FreeDayBuffer();
  io::FreeSymbolTable();
}

int16_t RunUpdateStages(const std::string& convertedName) {
  UpdateState& u = gUpdate;
  int16_t result = 0;
  u.notUpdated = 0;
  u.busyDirectories = 0;
  u.securityLineFormat.clear();  // fetched afresh: the message file may have changed
  u.reportLineFormat.clear();
  OpenRunWindows();
  OpenDataDirectories();
  if (u.slots.empty()) {
    if (kit::IsUp()) kit::ErrorPopup(core::MessageText(kMsgNoDirectory));
    else core::ConsolePrint("%s\n", core::MessageText(kMsgNoDirectory));
    FatalStop(3);
  }
  OpenReport();
  AllocateDayBuffer();
  {
    std::vector<io::DirectoryHandle> handles;
    for (const DirectorySlot& slot : u.slots) handles.push_back(slot.handle);
    if (io::BuildSymbolIndex(handles.data(), int(handles.size())) < 0) IndexWriteFailed();
  }
  ShowRunHeader();
  if (core::gConfig.onlyCreateRpts) RecomputeAllSecurities();
  else result = int16_t(ApplyConvertedQuotes(convertedName));
  CloseUpdateStages();
  if (u.notUpdated > 0) core::ConsolePrint(core::MessageText(kMsgNotUpdatedCount), u.notUpdated);
  if (u.notUpdated > 0 || u.busyDirectories > 0) result = kResultNotApplied;
  return result;
}
}  // namespace

void SetProgramEndHandler(ProgramEndHandler handler) { gEndHandler = handler; }

void EndProgram(int code) {
  if (gEndHandler) {
    gEndHandler(code);
    return;
  }
  std::fflush(stdout);
  if (kit::IsUp()) {
    bool onTerminal = kit::CurrentBackend() == kit::Backend::Terminal;
    kit::CloseAllWindows();
    kit::Shutdown();
    // The terminal gets its own screen back: leave the run's lines on it,
    // so the user sees why the program ended.
    if (onTerminal) {
      const std::string& lines = core::ConsoleTranscript();
      std::fwrite(lines.data(), 1, lines.size(), stdout);
      std::fflush(stdout);
    }
  }
  std::exit(code);
}

void SetRunStageHooks(const RunStageHooks& hooks) { gHooks = hooks; }
const RunStageHooks& StageHooks() { return gHooks; }

int16_t UpdateRun(int argc, char** argv) {
  core::Config& cfg = core::gConfig;
  int16_t result = 0;
  RunLocals locals;
  locals.convertedName = cfg.asciiOutputFile;

  core::SetAbortFlag(false);
  if (convert::gConv.debug && gHooks.heapDisplay) gHooks.heapDisplay();
  convert::TodayFromClock();
  core::SetConsoleColour(15);
  if (cfg.asciiOutputFile[0] == '\0') StoreCell(cfg.asciiOutputFile, sizeof cfg.asciiOutputFile, kDefaultConvertedName);
  // The converted quotes are read back from where the conversion writes
  // them: an unset name is the default one for both (taken before the
  // default, it left the update with no file to apply).
  if (locals.convertedName.empty()) locals.convertedName = cfg.asciiOutputFile;
  io::SelectFormat(cfg.dataFormat);
  const uint32_t startTicks = dos::ClockTicks();
  if (cfg.formatFile[0] != '\0') LoadFormatOrSay(cfg.formatFile);

  switch (ReadRunOptions(argc, argv, locals)) {
    case OptionsEnd::kHelp:
      ShowRunHelp();
      EndProgram(0);
      return 0;
    case OptionsEnd::kSummary:
      io::ShowDirectorySummary(locals.summaryDirectory);  // an unusable directory ends the run, too
      return 0;
    case OptionsEnd::kRefused:
      cfg.onlyCreateRpts = 0;
      return -1;
    case OptionsEnd::kRun:
      break;
  }

  if (locals.downloadService > 0) {
    if (gHooks.download) {
      result = gHooks.download(locals.downloadService, cfg.rawQuoteFile);
    } else {
      core::ConsolePrint("Downloading (-D) is not available yet; nothing was downloaded.\n");
      result = 0;
      locals.updateAfterDownload = false;
    }
    if (result != 0 || !locals.updateAfterDownload) {
      cfg.onlyCreateRpts = 0;
      return result;
    }
    // -u goes on with the capture the download has just written (the
    // configured name, or the generated one), capture argument or not.
    locals.capture = true;
  }

  if (locals.capture) {
    result = convert::ConvertCaptures(cfg.rawQuoteFile, locals.convertedName);
    if (result == convert::kConversionLimits) {
      EndProgram(convert::kConversionLimits);
      return convert::kConversionLimits;
    }
  }
  if (locals.convertOnly) {
    // -x with nothing to convert would end in silence, and as a good run.
    if (!locals.capture) {
      core::ConsolePrint(core::MessageText(kMsgNothingToConvert));
      result = -1;
    }
    return result;
  }

  // A converted file the update never read (its conversion failed) may
  // hold an earlier run's quotes that were not applied: it is kept.
  bool applied = false;
  if (result == 0 && (!locals.convertedName.empty() || cfg.onlyCreateRpts)) {
    try {
      applied = true;
      result = RunUpdateStages(locals.convertedName);
    } catch (const RunStopped& stop) {
      // The stop path still closes what the run holds, so that what was
      // written reaches the master file and the headers, and leaves no
      // reports-only mode behind for a later run from the menu.
      // Closing may end the program itself (a report cut short, an index
      // write that fails): then what is still open is closed once more,
      // and the first reason to end is the one kept.
      int exitCode = stop.exitCode;
      for (int attempt = 0; attempt < 3; ++attempt) {
        try {
          CloseUpdateStages();
          break;
        } catch (const RunStopped& again) {
          if (exitCode == 0) exitCode = again.exitCode;
        }
      }
      int16_t stopped = gUpdate.notUpdated > 0 || gUpdate.busyDirectories > 0 ? kResultNotApplied : 0;
      gUpdate.notUpdated = 0;
      gUpdate.busyDirectories = 0;
      cfg.onlyCreateRpts = 0;
      if (exitCode != 0) {
        EndProgram(exitCode);
        return int16_t(exitCode);  // a test's end handler returns
      }
      return stopped;
    }
  }
  if (cfg.saveAsciiOutput == 0 && applied && !locals.convertedName.empty())
    platform::CurrentEnv().Remove(locals.convertedName);

  core::ConsolePrint(core::MessageText(kMsgElapsed), double(dos::ClockTicks() - startTicks) / 18.2);
  if (convert::gConv.debug && gHooks.heapDisplay) gHooks.heapDisplay();
  cfg.onlyCreateRpts = 0;
  return result;
}

}  // namespace update
