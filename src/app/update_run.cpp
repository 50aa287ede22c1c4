// The update run: options, the optional download and conversion, then the
// update stages (data directories, report and symbol index, day buffer,
// applying the converted quotes or recomputing every daily security).
#include "app/update_run.h"

#include <cstdio>
#include <string>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/convert_captures.h"
#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/program_end.h"
#include "core/run_context.h"
#include "core/version.h"
#include "core/view.h"
#include "download/dialogue.h"
#include "io/directory_summary.h"  // -p
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/visible.h"
#include "ui/heap_display.h"
#include "update/run_options.h"
#include "update/update_stages.h"

namespace app {
namespace {

constexpr int kMsgHelpTopic = 36946;
constexpr int kMsgHelpTitle = 36947;
constexpr int kMsgNothingToConvert = 36954;
constexpr int kMsgElapsed = 36902;
constexpr int kMsgFormatFileUnreadable = 40043;  // format file, reason, converted file
constexpr const char* kDefaultConvertedName = "QRVASC.PRN";
// A call the run cannot carry out: no such option, or -p of a directory
// that is not there.
constexpr int16_t kResultWrongCall = 2;

void ShowRunHelp() {
  core::View().ShowHelp(kMsgHelpTopic, core::FormatMessage(kMsgHelpTitle, core::kVersionMajor,
                                                           core::kVersionMinor, std::string(__DATE__)));
}

}  // namespace

int16_t UpdateRun(int argc, char** argv) {
  core::Config& cfg = core::gConfig;
  int16_t result = 0;
  update::RunLocals locals;
  locals.convertedName = cfg.asciiOutputFile;

  core::RunContext& run = core::CurrentRun();
  core::SetAbortFlag(false);
  if (run.debug) ui::ShowHeap();
  run.today = core::TodayFromClock();
  core::SetConsoleColour(15);
  if (cfg.asciiOutputFile[0] == '\0')
    update::StoreCell(cfg.asciiOutputFile, sizeof cfg.asciiOutputFile, kDefaultConvertedName);
  // The converted quotes are read back from where the conversion writes
  // them: an unset name is the default one for both (taken before the
  // default, it left the update with no file to apply).
  if (locals.convertedName.empty()) locals.convertedName = cfg.asciiOutputFile;
  io::SelectFormat(cfg.dataFormat);
  const uint32_t startTicks = dos::ClockTicks();
  if (cfg.formatFile[0] != '\0') update::LoadFormatOrSay(cfg.formatFile);

  switch (update::ReadRunOptions(argc, argv, locals)) {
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
      cfg.onlyCreateRpts = 0;
      return -1;
    case update::OptionsEnd::kRun:
      break;
  }

  if (locals.downloadService > 0) {
    result = download::DownloadFromBatch(locals.downloadService, cfg.rawQuoteFile);
    if (result != 0 || !locals.updateAfterDownload) {
      cfg.onlyCreateRpts = 0;
      return result;
    }
    // -u goes on with the capture the download has just written (the
    // configured name, or the generated one), capture argument or not.
    locals.capture = true;
  }

  if (locals.capture) {
    result = convert::ConvertCaptures(cfg.rawQuoteFile, locals.convertedName, run);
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
    result = update::RunUpdateStages(locals.convertedName, stopped);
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
  if (run.debug) ui::ShowHeap();
  cfg.onlyCreateRpts = 0;
  return result;
}

}  // namespace app
