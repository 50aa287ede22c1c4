// The update run, from its options to the conversion. The update stages
// (data directories, report, symbol index, applying the converted quotes)
// follow the conversion here once they exist; until then a run that would
// go on to them says so and ends.
#include "update/update_run.h"

#include <cstdio>
#include <cstdlib>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/convert_captures.h"
#include "core/config.h"
#include "core/console.h"
#include "core/entry.h"
#include "core/messages.h"
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/kit/help.h"
#include "platform/kit/kit.h"
#include "update/run_options.h"
#include "update/run_state.h"

namespace update {

RunState gRun;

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
  io::SelectFormat(cfg.dataFormat);
  if (cfg.formatFile[0] != '\0') LoadFormatOrSay(cfg.formatFile);

  switch (ReadRunOptions(argc, argv, locals)) {
    case OptionsEnd::kHelp:
      ShowRunHelp();
      EndProgram(0);
      return 0;
    case OptionsEnd::kSummary:
      core::ConsolePrint("The directory summary (-p) is not available yet.\n");
      return 0;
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
    // -x with nothing to convert would end in silence.
    if (!locals.capture) core::ConsolePrint(core::MessageText(kMsgNothingToConvert));
    return result;
  }

  if (result == 0) {
    if (cfg.onlyCreateRpts)
      core::ConsolePrint("Reports-only runs (-r) are not available yet; nothing was changed.\n");
    else if (locals.capture)
      core::ConsolePrint("Updating the data directories is not available yet; the converted quotes are in %s.\n",
                         locals.convertedName.empty() ? std::string(cfg.asciiOutputFile) : locals.convertedName);
    else
      core::ConsolePrint("Updating the data directories is not available yet; nothing was changed.\n");
  }
  cfg.onlyCreateRpts = 0;
  return result;
}

}  // namespace update
