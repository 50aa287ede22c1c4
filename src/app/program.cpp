// Start-up in its order, the two run modes, and the end of the program.
#include "app/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/update_run.h"
#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/param_file.h"
#include "core/program_end.h"
#include "core/version.h"
#include "download/dialogue.h"
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/kit/boxes.h"
#include "platform/kit/help.h"
#include "platform/visible.h"
#include "ui/heap_display.h"
#include "ui/main_screen.h"
#include "ui/memory_display.h"
#include "ui/menus.h"
#include "ui/run_view.h"

namespace app {

using namespace msg;

namespace {

using namespace core;

constexpr uint32_t kBatchEndWait = 90;  // ticks, about five seconds
constexpr int kMenuRows = 25;
constexpr int kMenuColumns = 80;

// What a run holds open at most: a master file for each of 50 data
// directories (with its extended masters), the security being updated,
// the report, the symbol index, the converted quote file, a capture, and
// the standard streams, with room to spare.
constexpr int kRunOpenFiles = 256;

bool HaveTerminal() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

bool HelpFromMessageFile(int topic, std::string& title, std::vector<std::string>& lines) {
  HelpScreen screen;
  if (!FindHelp(topic, screen)) return false;
  title = screen.title;
  lines = screen.lines;
  return true;
}

// Faults of "qrv.cnf" are found before the console exists: they go to
// standard error, where a batch run's log keeps them and where a terminal
// shows them again when the full screen ends.
void SayConfigFault(const std::string& text) { std::fprintf(stderr, "qrv: %s\n", text.c_str()); }

void AltM() { ui::ShowMemory(); }
void AltH() { ui::ShowHeap(); }

// The menus' way to the update run and the download, which live above them.
class ProgramMenuActions final : public ui::MenuActions {
 public:
  explicit ProgramMenuActions(UpdateRunFunction updateRun) : updateRun_(updateRun) {}
  int16_t UpdateRun(int argc, char** argv) override { return updateRun_(argc, argv); }
  void Download(int service) override { download::DownloadFromMenu(service); }

 private:
  UpdateRunFunction updateRun_;
};

// A program started with a standard stream closed would hand that number
// to the first file it opens, and its progress lines would land in the
// converted quote file; such streams are opened on /dev/null first.
void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// The two long options a packaged program answers as users expect: they
// are no run options (those are "-" and one letter), so they start no run
// and need no terminal. The version line needs nothing else; the options
// are the help screen of -h, on standard output.
bool IsLongOption(int argc, char** argv, const char* name) {
  return argc > 1 && std::strcmp(argv[1], name) == 0;
}

void PrintVersion() {
  std::printf("qrv (Quorvane) %d.%02d\n", kVersionMajor, kVersionMinor);
  std::fflush(stdout);
}

void PrintRunOptions() {
  LinesView().ShowHelp(kMsgHelpTopic,
                       FormatMessage(kMsgHelpTitle, kVersionMajor, kVersionMinor, std::string(__DATE__)));
}

int RunProgramUntilEnd(int argc, char** argv, UpdateRunFunction updateRun) {
  GuardStandardStreams();
  if (IsLongOption(argc, argv, "--version")) {
    PrintVersion();
    return 0;
  }
  dos::RaiseOpenFileLimit(kRunOpenFiles);

  const bool batch = argc > 1;
  if (!batch && !HaveTerminal()) {
    std::fprintf(stderr,
                 "qrv: the menus need a terminal; run qrv in one, or give run options "
                 "(qrv -h lists them) for a batch run.\n");
    return 1;
  }

  const bool messagesLoaded = LoadFirstMessageFile(argc > 0 ? argv[0] : nullptr);
  if (!messagesLoaded) {
    for (const std::string& why : MessageFileWarnings()) std::fprintf(stderr, "qrv: %s\n", why.c_str());
    std::fprintf(stderr,
                 "qrv: no readable %s was found in the current directory, beside the program or in %s; "
                 "its messages cannot be shown.\n",
                 kMessageFileName, QRV_DATADIR);
  }
  if (IsLongOption(argc, argv, "--help")) {
    // Without the message file there is no list to print, and saying
    // nothing with 0 would pass for success.
    if (!messagesLoaded) return 1;
    PrintRunOptions();
    return 0;
  }
  // Read before the full screen takes the terminal, so that what is wrong
  // in it can be said in plain lines.
  ReadParameterFile(kConfigFileName, MainKeywordTable(), nullptr, SayConfigFault, Grammar::kSettings);

  bool onTerminal = ::isatty(STDOUT_FILENO) && kit::Init(kit::Backend::Terminal);
  if (onTerminal && !batch && (kit::ScreenRows() < kMenuRows || kit::ScreenCols() < kMenuColumns)) {
    // The menus and forms are laid out for 80 x 25; on less they would be
    // cut off and unusable.
    int rows = kit::ScreenRows(), cols = kit::ScreenCols();
    kit::Shutdown();
    std::fprintf(stderr,
                 "qrv: the menus need a terminal of at least %d columns and %d rows; this one has %d "
                 "columns and %d rows.\n",
                 kMenuColumns, kMenuRows, cols, rows);
    return 1;
  }
  if (!onTerminal) {
    if (!batch) {
      // The menus need a screen; a terminal the kit cannot drive is none.
      const char* term = std::getenv("TERM");
      std::fprintf(stderr, "qrv: the terminal (TERM=%s) cannot show the menus: %s\n",
                   platform::ShowControls(term ? term : "").c_str(), kit::LastError().c_str());
      return 1;
    }
    kit::Init(kit::Backend::Headless);  // a batch run goes on without the full screen
  }
  if (messagesLoaded)
    for (const std::string& warning : MessageFileWarnings()) ConsoleWrite(warning + "\n");
  kit::SetKeyHint(MessageOr(kMsgKeyHint, "Press any key to continue"));
  kit::SetPopupTextHook(AddToTranscript);
  kit::SetHelpProvider(HelpFromMessageFile);
  kit::SetHelpWindow(5, 2, kit::ScreenRows() - 2, kit::ScreenCols() - 3);
  kit::BindHotKey(kit::AltKey('h'), AltH);
  kit::BindHotKey(kit::AltKey('m'), AltM);

  io::SelectFormat(gConfig.dataFormat);
  gConfig.onlyCreateRpts = 0;

  int exitCode = 0;
  if (batch) {
    int16_t result = updateRun(argc, argv);
    kit::FlushKeys();
    kit::ReadKeyTimeout(kBatchEndWait);
    exitCode = uint8_t(result);
  } else {
    kit::OpenWindow(0, 0, kit::ScreenRows() - 1, kit::ScreenCols() - 1, kit::kNoBorder, 0x07, 0x07);
    kit::WindowId banner = ui::DrawMainScreen();
    if (banner != kit::kNoWindow) {
      kit::Activate(banner);
      kit::PrintAt(0, ui::kBannerVersionColumn, 0x3F, SafeSprintf("%d.%02d", kVersionMajor, kVersionMinor));
    }
    kit::Refresh();
    ProgramMenuActions actions(updateRun);
    ui::RunMainMenu(actions);
  }
  kit::CloseAllWindows();
  kit::Shutdown();
  // The terminal gets its own screen back; leave the run's lines on it, as
  // a run without the full screen would have printed them.
  if (batch && onTerminal) {
    const std::string& lines = ConsoleTranscript();
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);
  }
  // Warnings about the message file were drawn under the main screen at
  // once; the user sees them when the menus give the terminal back.
  if (!batch && messagesLoaded)
    for (const std::string& warning : MessageFileWarnings())
      std::fprintf(stderr, "%s\n", platform::ShowControls(warning).c_str());
  return exitCode;
}

// The end of a program stopped before its run was over. A fault of a data
// file takes the screen away at once and says its reason again below it;
// any other stop gives the terminal back with the run's lines on it, so
// the user sees why the program ended.
int EndNow(const ProgramEnd& end) {
  if (!end.farewell.empty()) {
    if (kit::IsUp()) {
      kit::Shutdown();
      std::fputs(end.farewell.c_str(), stderr);
    }
    std::fflush(stdout);
    return uint8_t(end.exitCode);
  }
  std::fflush(stdout);
  if (kit::IsUp()) {
    bool onTerminal = kit::CurrentBackend() == kit::Backend::Terminal;
    kit::CloseAllWindows();
    kit::Shutdown();
    if (onTerminal) {
      const std::string& lines = ConsoleTranscript();
      std::fwrite(lines.data(), 1, lines.size(), stdout);
      std::fflush(stdout);
    }
  }
  return uint8_t(end.exitCode);
}

}  // namespace

int RunProgram(int argc, char** argv, UpdateRunFunction updateRun) {
  try {
    return RunProgramUntilEnd(argc, argv, updateRun);
  } catch (const ProgramEnd& end) {
    return EndNow(end);
  }
}

int ProgramMain(int argc, char** argv) {
  // What the code below the screen shows goes through the run's view: the
  // screen's windows, or lines when the kit runs without a terminal.
  static ui::ScreenView view;
  core::SetRunView(&view);
  return RunProgram(argc, argv, UpdateRun);
}

}  // namespace app
