// The update run: options, the optional download and conversion, then the
// update stages (data directories, report and symbol index, day buffer,
// applying the converted quotes or recomputing every daily security).
#include "app/update_run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/convert_captures.h"
#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/program_end.h"
#include "core/run_context.h"
#include "core/version.h"
#include "core/view.h"
#include "download/dialogue.h"
#include "download/web_quotes.h"
#include "io/directory_summary.h"  // -p
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/text.h"
#include "platform/visible.h"
#include "ui/heap_display.h"
#include "update/run_context.h"
#include "update/run_options.h"
#include "update/update_stages.h"

namespace app {

using namespace msg;

namespace {

constexpr const char* kDefaultConvertedName = "QRVASC.PRN";
// A call the run cannot carry out: no such option, or -p of a directory
// that is not there.
constexpr int16_t kResultWrongCall = 2;

void ShowRunHelp() {
  core::View().ShowHelp(kMsgHelpTopic, core::FormatMessage(kMsgHelpTitle, core::kVersionMajor,
                                                           core::kVersionMinor, std::string(__DATE__)));
}

// The run as its stages see it, made afresh for every run: the settings
// are a copy of the program's at its start (the run's options change the
// copy; PublishOptions says what of them the program keeps). Today's date
// and the debug flag are the program run's (core::CurrentRun), taken here.
update::RunContext StartRun() {
  core::RunContext& program = core::CurrentRun();
  program.today = core::TodayFromClock();
  return update::RunContext{core::gConfig, update::RunOptions(), program, io::SelectedFamily()};
}

// What of a run's options outlasts it: every setting an option changed,
// for a later run from the menu and a later save of the settings, except
// reports-only (-r), which is this run's alone. (The conversion and the
// download read the program's settings: they see the run's options this
// way.) The debug flag (-!) holds for the rest of the program run, the
// conversion's too.
void PublishOptions(update::RunContext& run) {
  const int16_t reportsOnly = core::gConfig.onlyCreateRpts;
  core::gConfig = run.settings;
  core::gConfig.onlyCreateRpts = reportsOnly;
  if (run.options.debug) run.program.debug = true;
}

// -D 6 (-u): the web download writes one CSV file per security; -u
// imports exactly the files it wrote, read through WEBFORMAT, in one pass
// of the update stages. Securities not downloaded (105) do not keep the
// others from their days; a code of the update itself takes 105's place.
int16_t WebDownloadAndImport(update::RunContext& run, uint32_t startTicks) {
  core::Config& cfg = run.settings;
  int16_t result = download::DownloadFromBatch(download::kServiceWeb + 1, nullptr);
  if (!run.options.updateAfterDownload || (result != 0 && result != download::kWebSomeFailed)) return result;
  const std::vector<std::string> files = download::LastWebFiles();
  if (files.empty()) return result;  // nothing came: nothing to apply, nothing rewritten
  // WEBFORMAT names a format file as -f does: STOOQ is STOOQ.FMT.
  const std::string webFormat = platform::Trimmed(cfg.webFormat, platform::Trim::kBlanks, platform::Ends::kBoth);
  update::StoreCell(cfg.formatFile, sizeof cfg.formatFile,
                    webFormat.empty() ? std::string() : dos::DefaultExtension(webFormat, "FMT"));
  if (cfg.formatFile[0] != '\0') {
    update::LoadFormatOrSay(cfg.formatFile);
    int err = convert::EnsureFormatLoaded(cfg.formatFile);
    if (err != 0) {
      core::ConsolePrint(core::MessageText(kMsgFormatFileUnreadable), platform::ShowControls(cfg.formatFile),
                         dos::ErrorText(err), platform::ShowControls(files.front()));
      return convert::kOutputNotCreated;
    }
  }
  bool stopped = false;
  update::UpdateStages stages(run);
  const int16_t updated = stages.Run(files, stopped);
  if (!stopped) core::ConsolePrint(core::MessageText(kMsgElapsed), double(dos::ClockTicks() - startTicks) / 18.2);
  return updated != 0 ? updated : result;
}

}  // namespace

int16_t UpdateRun(int argc, char** argv) {
  int16_t result = 0;
  core::SetAbortFlag(false);
  // The converted quotes are read back from where the conversion writes
  // them: an unset name is the default one for both (ReadRunOptions starts
  // the run's name from it).
  if (core::gConfig.asciiOutputFile[0] == '\0')
    update::StoreCell(core::gConfig.asciiOutputFile, sizeof core::gConfig.asciiOutputFile, kDefaultConvertedName);
  io::SelectFormat(core::gConfig.dataFormat);
  update::RunContext run = StartRun();
  core::Config& cfg = run.settings;
  if (run.program.debug) ui::ShowHeap();
  core::SetConsoleColour(15);
  const uint32_t startTicks = dos::ClockTicks();
  if (cfg.formatFile[0] != '\0') update::LoadFormatOrSay(cfg.formatFile);

  run.options = update::ReadRunOptions(argc, argv, cfg);
  PublishOptions(run);
  update::RunOptions& locals = run.options;
  switch (locals.end) {
    case update::OptionsEnd::kHelp: {
      // An option that does not exist was said; the help shows the ones
      // that do, and a script learns from the code that its call is wrong.
      const int code = locals.unknownOption ? kResultWrongCall : 0;
      ShowRunHelp();
      core::EndProgram(code);
    }
    case update::OptionsEnd::kSummary:
      // A directory that cannot be shown was said, with why.
      if (io::ShowDirectorySummary(locals.summaryDirectory) == io::kSummaryUnusable) return kResultWrongCall;
      return 0;
    case update::OptionsEnd::kRefused:
      return -1;
    case update::OptionsEnd::kRun:
      break;
  }

  if (locals.downloadService == download::kServiceWeb + 1) return WebDownloadAndImport(run, startTicks);
  if (locals.downloadService > 0) {
    result = download::DownloadFromBatch(locals.downloadService, cfg.rawQuoteFile);
    // The capture's name may be one the download made up (and keeps, for
    // the program's settings as for this run).
    update::StoreCell(cfg.rawQuoteFile, sizeof cfg.rawQuoteFile, core::gConfig.rawQuoteFile);
    if (result != 0 || !locals.updateAfterDownload) return result;
    // -u goes on with the capture the download has just written (the
    // configured name, or the generated one), capture argument or not.
    locals.capture = true;
  }

  if (locals.capture) {
    result = convert::ConvertCaptures(cfg.rawQuoteFile, locals.convertedName, run.program);
    if (result == convert::kConversionLimits) core::EndProgram(convert::kConversionLimits);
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
      core::ConsolePrint(core::MessageText(kMsgFormatFileUnreadable), platform::ShowControls(cfg.formatFile),
                         dos::ErrorText(err), platform::ShowControls(locals.convertedName));
      // Its quotes were not applied: the file stays for the next run.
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
    update::UpdateStages stages(run);
    result = stages.Run(locals.convertedName, stopped);
    // The quotes a stopped run did not reach stay in the converted file,
    // for the run that follows.
    if (stopped) return result;
  }
  if (cfg.saveAsciiOutput == 0 && applied && result == 0 && !locals.convertedName.empty())
    platform::CurrentEnv().Remove(locals.convertedName);

  core::ConsolePrint(core::MessageText(kMsgElapsed), double(dos::ClockTicks() - startTicks) / 18.2);
  if (run.program.debug) ui::ShowHeap();
  return result;
}

}  // namespace app
