// The update stages: data directories, report and symbol index, day
// buffer, applying the converted quotes or recomputing every daily
// security, and the closing of all of it on every path.

#include <cerrno>
#include <cstdio>

#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/program_end.h"
#include "core/view.h"
#include "io/data_directory.h"
#include "io/directory_summary.h"
#include "io/format_driver.h"
#include "io/symbol_index.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/visible.h"
#include "update/texts.h"
#include "update/update_stages.h"

namespace update {

using namespace msg;

namespace {

// The run's windows (HoldRunWindows): they outlive the stages of a run
// from the menu, which shows its last lines in them until CloseRunWindows.
std::unique_ptr<core::RunScreen> gRunWindows;

}  // namespace

void FatalStop(int reason) { throw RunStopped{reason}; }

UpdateStages::UpdateStages(RunContext& run) : run_(run) {
  reading_.format99Column = run.options.format99Column;
  if (run.options.haveFormat99Symbol) reading_.format99Symbol = &run.options.format99Symbol;
}

void UpdateStages::StopAndEndProgram(int exitCode) {
  if (exitCode == kResultReportUnusable) u_.reportFailed = true;
  if (exitCode == kResultIndexUnusable) u_.indexFailed = true;
  throw RunStopped{0, exitCode};
}

void UpdateStages::IndexWriteFailed() {
  if (!u_.indexFailed) SayIndexWriteFailed();
  StopAndEndProgram(kResultIndexUnusable);
}

namespace {

// A note of the data-file layer as one line of ours, without its line end.
std::string NoteLine(const io::DirectoryNote& note) {
  std::string text = note.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return platform::ShowControls(text);
}

void OpenRunWindows() { HoldRunWindows(core::View().OpenRunScreen()); }

void ShowRunHeader() {
  if (gRunWindows)
    gRunWindows->ShowHeader(core::MessageText(kMsgHeaderLine1), core::MessageText(kMsgHeaderLine2));
}

// Another updater (cron and a run by hand, or the charting program's own)
// may hold a directory for minutes, or as long as it sits in a dialogue:
// the run waits for it, says so once, and a run on the screen may be
// stopped with Esc meanwhile (a run from cron is stopped by Ctrl-C).
io::LockWait DirectoryLockWait() {
  io::LockWait wait;
  const bool onScreen = core::View().OnScreen();
  wait.onWaiting = [onScreen, minutes = int(wait.limitNs / (60LL * 1000000000))](const char* path) {
    core::ConsolePrint(core::MessageText(kMsgWaitingForDirectory), platform::ShowControls(path), minutes);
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

}  // namespace

namespace {

// NEW_SECURITY_DIR names directory i + 1, a folder with nothing in it, in
// a run that may add securities.
bool IsEmptyNewSecurityFolder(const core::Config& cfg, int i, const char* path) {
  if (cfg.newSecurityDir != i + 1 || cfg.onlyCreateRpts || cfg.skipMissingSymbols) return false;
  std::vector<std::string> names;
  const int err = errno;
  const bool empty = dos::StatFile(path).isDirectory && platform::CurrentEnv().ListDirectory(path, names) && names.empty();
  errno = err;
  return empty;
}

}  // namespace

// The directories left untouched because another updater held them.
int UpdateStages::OpenDataDirectories() {
  UpdateState& u = u_;
  const core::Config& cfg = run_.settings;
  u.slots.clear();
  int busy = 0;
  const io::LockWait wait = DirectoryLockWait();
  for (int i = 0; i < core::kMaxDataDirs && int(u.slots.size()) < kMaxDirectorySlots; ++i) {
    const char* path = cfg.dataDir[i];
    if (path[0] == '\0') continue;
    io::OpenStatus status = io::OpenStatus::kCannotOpen;
    errno = 0;
    io::DirectoryHandle d = run_.family.OpenDataDirectory(path, status, wait, cfg.onlyCreateRpts == 0);
    if (status == io::OpenStatus::kBusy) {
      // Another updater writes it: its quotes cannot be applied this time.
      core::ConsolePrint(core::MessageText(kMsgDirectoryBusy), platform::ShowControls(path));
      ++u.busyDirectories;
      ++busy;
      continue;
    }
    // The CP and TT families open any path: one that is no folder would
    // pass for a directory without securities.
    if (d && !dos::StatFile(path).isDirectory) {
      run_.family.CloseDirectory(d);
      d = nullptr;
      errno = ENOTDIR;
    }
    if (!d && IsEmptyNewSecurityFolder(cfg, i, path)) {
      // Nothing to open yet: it becomes a data directory when the first
      // security for it comes, so a run that adds none leaves it empty.
      u.emptyNewSecurityDir = path;
      continue;
    }
    if (!d) {
      int err = errno;
      // The path as the user wrote it: a folder "data" is not "DATA".
      core::ConsolePrint(core::MessageText(kMsgCannotOpenDirectory), platform::ShowControls(path));
      // Why: not there, a file and not a folder, no master file...
      core::ConsolePrint(core::MessageText(kMsgDirectoryReason), io::WhyNoDataDirectory(path, err));
      core::ConsolePrint(core::MessageText(kMsgLeftOut));
      // A directory that is there but cannot be read: its quotes are lost
      // to an I/O error, which the run's result says.
      if (err != 0 && err != ENOENT && err != ENOTDIR)
        core::ConsolePrint(core::MessageText(kMsgDirectoryUnreadable), platform::ShowControls(path), dos::ErrorText(err));
      // The quotes of its securities cannot be applied, whatever the cause.
      ++u.busyDirectories;
      continue;
    }
    u.slots.push_back(DirectorySlot{d, path});
    for (const io::DirectoryNote& note : run_.family.DirectoryNotes(d)) core::ConsolePrint("%s\n", NoteLine(note));
  }
  return busy;
}

// Closes whatever the update stages hold open, in the order that gets what
// was written to the files: the security (its master record and header),
// the directories, the report and the index; then frees the day buffer.
// A report or index that cannot be written whole is noted in the stages' state.
void UpdateStages::CloseUpdateStages() {
  UpdateState& u = u_;
  DrainHeld();
  core::SetBeforeConsoleOutput(nullptr);
  if (u.security) {
    run_.family.CloseSecurity(u.security);
    u.security = nullptr;
  }
  // The files each directory left alone are said in the report too, after
  // the security lines.
  for (DirectorySlot& slot : u.slots)
    if (slot.handle)
      for (const io::DirectoryNote& note : run_.family.DirectoryNotes(slot.handle)) ReportNote(NoteLine(note));
  for (DirectorySlot& slot : u.slots)
    if (slot.handle) run_.family.CloseDirectory(slot.handle);
  u.slots.clear();
  u.currentDirectory = -1;
  CloseReport();
  if (u.buffer.records) FreeDayBuffer();
  io::FreeSymbolTable();
}

namespace {

// True when the converted-quote name matches a file, whose quotes a run
// that stopped before reading them has not applied.
bool HasQuotesToApply(const std::string& convertedName) {
  int err = 0;
  return !convertedName.empty() && (!dos::FindFiles(convertedName, &err).empty() || err != 0);
}

}  // namespace

// A run stopped inside its update stages (FatalStop, or the report or the
// index unusable): the quotes it had not applied yet are said, with the
// file and the line they begin at. True when there were any.
bool UpdateStages::SayQuotesLeft(const std::vector<std::string>& convertedNames) {
  UpdateState& u = u_;
  if (run_.settings.onlyCreateRpts) return false;
  if (!u.applying) {
    bool any = false;
    for (const std::string& convertedName : convertedNames) {
      if (!HasQuotesToApply(convertedName)) continue;
      core::ConsolePrint(core::MessageText(kMsgNoQuoteApplied), platform::ShowControls(convertedName));
      any = true;
    }
    return any;
  }
  if (u.currentFile.empty()) return false;
  if (u.lineCount == 0) {
    // Stopped before its first line (a format 6 file without a date).
    core::ConsolePrint(core::MessageText(kMsgNoQuoteApplied), platform::ShowControls(u.currentFile));
    return true;
  }
  if (u.security && !u.currentSymbol.empty())
    core::ConsolePrint(core::MessageText(kMsgStoppedInSecurity), u.lineCount, platform::ShowControls(u.currentFile),
                       platform::ShowControls(u.currentSymbol));
  else
    core::ConsolePrint(core::MessageText(kMsgStoppedAtLine), u.lineCount, platform::ShowControls(u.currentFile));
  return true;
}

int16_t UpdateStages::RunStages(const std::vector<std::string>& convertedNames) {
  UpdateState& u = u_;
  int16_t result = 0;
  u.notUpdated = 0;
  u.notUpdatedSymbols.clear();
  u.busyDirectories = 0;
  u.linesRefused = 0;
  u.groupsCut = 0;
  u.emptyNewSecurityDir.clear();
  u.reportFailed = false;
  u.indexFailed = false;
  u.applying = false;
  u.currentFile.clear();
  u.lineCount = 0;
  u.securityLineFormat.clear();  // fetched afresh: the message file may have changed
  u.reportLineFormat.clear();
  OpenRunWindows();
  const int busy = OpenDataDirectories();
  // An empty folder for new securities is a directory to come.
  if (u.slots.empty() && u.emptyNewSecurityDir.empty()) {
    // Every directory busy is no fault of the setup: the next run finds
    // them free.
    int configured = 0;
    for (int i = 0; i < core::kMaxDataDirs; ++i) configured += run_.settings.dataDir[i][0] != '\0';
    const int message = busy > 0 && busy == configured ? kMsgEveryDirectoryBusy : kMsgNoDirectory;
    if (!core::View().TryErrorPopup(core::MessageText(message))) core::ConsolePrint("%s\n", core::MessageText(message));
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
  // Whatever is printed while securities wait for their commit comes
  // after their lines.
  core::SetBeforeConsoleOutput([this] { CommitHeldBeforeOutput(); });
  if (run_.settings.onlyCreateRpts) {
    RecomputeAllSecurities();
  } else {
    u.applying = true;
    for (const std::string& convertedName : convertedNames) {
      const int16_t one = int16_t(ApplyConvertedQuotes(convertedName));
      if (result == 0) result = one;
    }
    CommitHeld();
    ThrowKeptStop();
    u.applying = false;
  }
  CloseUpdateStages();
  if (u.notUpdated > 0) core::ConsolePrint(core::MessageText(kMsgNotUpdatedCount), u.notUpdated);
  return result;
}

int16_t UpdateStages::Run(const std::string& convertedName, bool& stopped) {
  return Run(std::vector<std::string>{convertedName}, stopped);
}

int16_t UpdateStages::Run(const std::vector<std::string>& convertedNames, bool& stopped) {
  UpdateState& u = u_;
  RunFailures failures;
  bool quotesLeft = false;
  stopped = false;
  try {
    failures.files = RunStages(convertedNames);
  } catch (const RunStopped& stop) {
    stopped = true;
    quotesLeft = SayQuotesLeft(convertedNames);
    // The stop path still closes what the run holds, so that what was
    // written reaches the master file and the headers.
    CloseUpdateStages();
    // Quotes left by a report or index that failed are that failure's:
    // the run ends with its code unless quotes were lost for their own
    // reasons too. Any other stop is one the quotes ran into.
    if (stop.exitCode == 0 && quotesLeft) failures.quotesNotApplied = true;
  }
  u.applying = false;
  if (u.notUpdated > 0 || u.busyDirectories > 0 || u.linesRefused > 0 || u.groupsCut > 0)
    failures.quotesNotApplied = true;
  failures.indexUnusable = u.indexFailed;
  failures.reportUnusable = u.reportFailed;
  const bool endsProgram = u.indexFailed || u.reportFailed;
  u.notUpdated = 0;
  u.notUpdatedSymbols.clear();
  u.busyDirectories = 0;
  u.indexFailed = u.reportFailed = false;
  int16_t result = RunResultOf(failures);
  if (endsProgram) core::EndProgram(result);
  return result;
}

int16_t RunResultOf(const RunFailures& f) {
  if (f.files != 0) return f.files;
  if (f.quotesNotApplied) return kResultNotApplied;
  if (f.indexUnusable) return kResultIndexUnusable;
  if (f.reportUnusable) return kResultReportUnusable;
  return 0;
}

void HoldRunWindows(std::unique_ptr<core::RunScreen> windows) {
  gRunWindows = std::move(windows);
  core::SetRunConsole(gRunWindows.get());
}

core::RunScreen* HeldRunWindows() { return gRunWindows.get(); }

void CloseRunWindows() {
  if (gRunWindows) gRunWindows->Close();
  gRunWindows.reset();
  core::SetRunConsole(nullptr);
}

}  // namespace update
