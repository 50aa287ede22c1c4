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
void StopProgram(int exitCode) {
  if (exitCode == kResultReportUnusable) gUpdate.reportFailed = true;
  if (exitCode == kResultIndexUnusable) gUpdate.indexFailed = true;
  throw RunStopped{0, exitCode};
}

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
constexpr int kMsgEveryDirectoryBusy = 40060;
constexpr int kMsgWaitingForDirectory = 40340;  // directory, minutes at most
constexpr int kMsgEscStopsTheWait = 40341;      // after it, on the screen
constexpr int kMsgElapsed = 36902;
constexpr int kMsgCannotOpenDirectory = 36967;
constexpr int kMsgLeftOut = 36968;
constexpr int kMsgStoppedAtLine = 40040;       // line, file
constexpr int kMsgStoppedInSecurity = 40041;   // line, file, symbol
constexpr int kMsgNoQuoteApplied = 40042;      // file
constexpr int kMsgFormatFileUnreadable = 40043;  // format file, reason, converted file
// A call the run cannot carry out: no such option, or -p of a directory
// that is not there.
constexpr int16_t kResultWrongCall = 2;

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

// Another updater (cron and a run by hand, or the charting program's own)
// may hold a directory for minutes, or as long as it sits in a dialogue:
// the run waits for it, says so once, and a run on the screen may be
// stopped with Esc meanwhile (a run from cron is stopped by Ctrl-C).
io::LockWait DirectoryLockWait() {
  io::LockWait wait;
  const bool onScreen = kit::IsUp() && !kit::IsHeadless();
  wait.onWaiting = [onScreen, minutes = int(wait.limitNs / (60LL * 1000000000))](const char* path) {
    core::ConsolePrint(core::MessageText(kMsgWaitingForDirectory), Printable(path), minutes);
    if (onScreen) core::ConsolePrint(core::MessageText(kMsgEscStopsTheWait));
    // A log followed as it grows shows why the run is still.
    std::fflush(stdout);
  };
  wait.keepWaiting = [onScreen] {
    if (onScreen) core::CheckKeys(true);
    return !core::AbortFlag();
  };
  return wait;
}

// The directories left untouched because another updater held them.
int OpenDataDirectories() {
  UpdateState& u = gUpdate;
  const core::Config& cfg = core::gConfig;
  u.slots.clear();
  int busy = 0;
  const io::LockWait wait = DirectoryLockWait();
  for (int i = 0; i < core::kMaxDataDirs && int(u.slots.size()) < kMaxDirectorySlots; ++i) {
    const char* path = cfg.dataDir[i];
    if (path[0] == '\0') continue;
    io::OpenStatus status = io::OpenStatus::kCannotOpen;
    errno = 0;
    io::DirectoryHandle d = io::SelectedFamily().OpenDataDirectory(path, status, wait, cfg.onlyCreateRpts == 0);
    if (status == io::OpenStatus::kBusy) {
      // Another updater writes it: its quotes cannot be applied this time.
      core::ConsolePrint(core::MessageText(io::kMsgDirectoryBusy), Printable(path));
      ++u.busyDirectories;
      ++busy;
      continue;
    }
    // The CP and TT families open any path: one that is no folder would
    // pass for a directory without securities.
    if (d && !dos::StatFile(path).isDirectory) {
      io::SelectedFamily().CloseDirectory(d);
      d = nullptr;
      errno = ENOTDIR;
    }
    if (!d) {
      int err = errno;
      // The path as the user wrote it: a folder "data" is not "DATA".
      core::ConsolePrint(core::MessageText(kMsgCannotOpenDirectory), Printable(path));
      // Why: not there, a file and not a folder, no master file...
      core::ConsolePrint(core::MessageText(kMsgDirectoryReason), io::WhyNoDataDirectory(path, err));
      core::ConsolePrint(core::MessageText(kMsgLeftOut));
      // A directory that is there but cannot be read: its quotes are lost
      // to an I/O error, which the run's result says.
      if (err != 0 && err != ENOENT && err != ENOTDIR)
        core::ConsolePrint(core::MessageText(kMsgDirectoryUnreadable), Printable(path), dos::ErrorText(err));
      // The quotes of its securities cannot be applied, whatever the cause.
      ++u.busyDirectories;
      continue;
    }
    u.slots.push_back(DirectorySlot{d, path});
    for (const io::DirectoryNote& note : io::SelectedFamily().DirectoryNotes(d)) core::ConsolePrint("%s\n", NoteLine(note));
  }
  return busy;
}

// Closes whatever the update stages hold open, in the order that gets what
// was written to the files: the security (its master record and header),
// the directories, the report and the index; then frees the day buffer.
// A report or index that cannot be written whole is noted in gUpdate.
void CloseUpdateStages() {
  UpdateState& u = gUpdate;
  if (u.security) {
    io::SelectedFamily().CloseSecurity(u.security);
    u.security = nullptr;
  }
  // The files each directory left alone are said in the report too, after
  // the security lines.
  for (DirectorySlot& slot : u.slots)
    if (slot.handle)
      for (const io::DirectoryNote& note : io::SelectedFamily().DirectoryNotes(slot.handle)) ReportNote(NoteLine(note));
  for (DirectorySlot& slot : u.slots)
    if (slot.handle) io::SelectedFamily().CloseDirectory(slot.handle);
  u.slots.clear();
  u.currentDirectory = -1;
  CloseReport();
  if (u.buffer.records) FreeDayBuffer();
  io::FreeSymbolTable();
}

// True when the converted-quote name matches a file, whose quotes a run
// that stopped before reading them has not applied.
bool HasQuotesToApply(const std::string& convertedName) {
  int err = 0;
  return !convertedName.empty() && (!dos::FindFiles(convertedName, &err).empty() || err != 0);
}

// A run stopped inside its update stages (FatalStop, or the report or the
// index unusable): the quotes it had not applied yet are said, with the
// file and the line they begin at. True when there were any.
bool SayQuotesLeft(const std::string& convertedName) {
  UpdateState& u = gUpdate;
  if (core::gConfig.onlyCreateRpts) return false;
  if (!u.applying) {
    if (!HasQuotesToApply(convertedName)) return false;
    core::ConsolePrint(core::MessageText(kMsgNoQuoteApplied), Printable(convertedName));
    return true;
  }
  if (u.currentFile.empty()) return false;
  if (u.lineCount == 0) {
    // Stopped before its first line (a format 6 file without a date).
    core::ConsolePrint(core::MessageText(kMsgNoQuoteApplied), Printable(u.currentFile));
    return true;
  }
  if (u.security && !u.currentSymbol.empty())
    core::ConsolePrint(core::MessageText(kMsgStoppedInSecurity), u.lineCount, Printable(u.currentFile),
                       Printable(u.currentSymbol));
  else
    core::ConsolePrint(core::MessageText(kMsgStoppedAtLine), u.lineCount, Printable(u.currentFile));
  return true;
}

int16_t RunUpdateStages(const std::string& convertedName) {
  UpdateState& u = gUpdate;
  int16_t result = 0;
  u.notUpdated = 0;
  u.notUpdatedSymbols.clear();
  u.busyDirectories = 0;
  u.reportFailed = false;
  u.indexFailed = false;
  u.applying = false;
  u.currentFile.clear();
  u.lineCount = 0;
  u.securityLineFormat.clear();  // fetched afresh: the message file may have changed
  u.reportLineFormat.clear();
  OpenRunWindows();
  const int busy = OpenDataDirectories();
  if (u.slots.empty()) {
    // Every directory busy is no fault of the setup: the next run finds
    // them free.
    int configured = 0;
    for (int i = 0; i < core::kMaxDataDirs; ++i) configured += core::gConfig.dataDir[i][0] != '\0';
    const int message = busy > 0 && busy == configured ? kMsgEveryDirectoryBusy : kMsgNoDirectory;
    if (kit::IsUp()) kit::ErrorPopup(core::MessageText(message));
    else core::ConsolePrint("%s\n", core::MessageText(message));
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
  if (core::gConfig.onlyCreateRpts) {
    RecomputeAllSecurities();
  } else {
    u.applying = true;
    result = int16_t(ApplyConvertedQuotes(convertedName));
    u.applying = false;
  }
  CloseUpdateStages();
  if (u.notUpdated > 0) core::ConsolePrint(core::MessageText(kMsgNotUpdatedCount), u.notUpdated);
  return result;
}

// The update stages and the code they end with. A stop is carried out
// here: what is open is closed, the quotes left are said, and a report or
// an index that became unusable ends the program (through EndProgram),
// with the code of the first failure in the order of RunResultOf.
int16_t UpdateStagesResult(const std::string& convertedName, bool& stopped) {
  UpdateState& u = gUpdate;
  RunFailures failures;
  bool quotesLeft = false;
  stopped = false;
  try {
    failures.files = RunUpdateStages(convertedName);
  } catch (const RunStopped& stop) {
    stopped = true;
    quotesLeft = SayQuotesLeft(convertedName);
    // The stop path still closes what the run holds, so that what was
    // written reaches the master file and the headers.
    CloseUpdateStages();
    // Quotes left by a report or index that failed are that failure's:
    // the run ends with its code unless quotes were lost for their own
    // reasons too. Any other stop is one the quotes ran into.
    if (stop.exitCode == 0 && quotesLeft) failures.quotesNotApplied = true;
  }
  u.applying = false;
  if (u.notUpdated > 0 || u.busyDirectories > 0) failures.quotesNotApplied = true;
  failures.indexUnusable = u.indexFailed;
  failures.reportUnusable = u.reportFailed;
  const bool endsProgram = u.indexFailed || u.reportFailed;
  u.notUpdated = 0;
  u.notUpdatedSymbols.clear();
  u.busyDirectories = 0;
  u.indexFailed = u.reportFailed = false;
  int16_t result = RunResultOf(failures);
  if (endsProgram) {
    core::gConfig.onlyCreateRpts = 0;
    EndProgram(result);
    throw RunStopped{0, result};  // a test's end handler returned
  }
  return result;
}
}  // namespace

int16_t RunResultOf(const RunFailures& f) {
  if (f.files != 0) return f.files;
  if (f.quotesNotApplied) return kResultNotApplied;
  if (f.indexUnusable) return kResultIndexUnusable;
  if (f.reportUnusable) return kResultReportUnusable;
  return 0;
}

namespace {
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
    case OptionsEnd::kHelp: {
      // An option that does not exist was said; the help shows the ones
      // that do, and a script learns from the code that its call is wrong.
      const int code = locals.unknownOption ? kResultWrongCall : 0;
      ShowRunHelp();
      EndProgram(code);
      return int16_t(code);
    }
    case OptionsEnd::kSummary:
      // A directory that cannot be shown was said, with why.
      if (io::ShowDirectorySummary(locals.summaryDirectory) == io::kSummaryUnusable) return kResultWrongCall;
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

  if (result == 0 && !cfg.onlyCreateRpts && !locals.convertedName.empty() && cfg.formatFile[0] != '\0') {
    // Lines read through a format that could not be read hold no quote:
    // the run ends as a conversion through it does, before any file is
    // touched.
    int err = convert::EnsureFormatLoaded(cfg.formatFile);
    if (err != 0) {
      core::ConsolePrint(core::MessageText(kMsgFormatFileUnreadable), Printable(cfg.formatFile), dos::ErrorText(err),
                         Printable(locals.convertedName));
      // Its quotes were not applied: the file stays for the next run.
      cfg.onlyCreateRpts = 0;
      return convert::kOutputNotCreated;
    }
  }

  // The converted file is removed (SAVE_ASCII_OUTPUT 0) only once the
  // update has applied every quote in it: a file whose conversion failed,
  // one a reports-only run never read, or one with quotes a busy or
  // damaged directory did not take may hold quotes still to be applied.
  bool applied = false;
  if (result == 0 && (!locals.convertedName.empty() || cfg.onlyCreateRpts)) {
    applied = !cfg.onlyCreateRpts;
    bool stopped = false;
    try {
      result = UpdateStagesResult(locals.convertedName, stopped);
    } catch (const RunStopped& stop) {
      // The program has ended (a test's end handler returned); leave no
      // reports-only mode behind for a later run from the menu.
      cfg.onlyCreateRpts = 0;
      return int16_t(stop.exitCode);
    }
    if (stopped) {
      // The quotes the run did not reach stay in the converted file, for
      // the run that follows.
      cfg.onlyCreateRpts = 0;
      return result;
    }
  }
  if (cfg.saveAsciiOutput == 0 && applied && result == 0 && !locals.convertedName.empty())
    platform::CurrentEnv().Remove(locals.convertedName);

  core::ConsolePrint(core::MessageText(kMsgElapsed), double(dos::ClockTicks() - startTicks) / 18.2);
  if (convert::gConv.debug && gHooks.heapDisplay) gHooks.heapDisplay();
  cfg.onlyCreateRpts = 0;
  return result;
}

}  // namespace update
