#include "core/entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/param_file.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/kit/boxes.h"
#include "platform/kit/help.h"
#include "platform/kit/visible.h"

namespace core {
namespace {

constexpr int kMsgRunEnded = 37898;
constexpr int kMsgPressKey = 37899;
constexpr int kMsgMemoryTitle = 37916;
constexpr int kMsgFreeHeap = 37917;
constexpr int kMsgMemoryUsed = 37918;
constexpr int kMsgLargestFree = 37919;
constexpr int kMsgScreenSize = 37920;

constexpr int kMsgKeyHint = 40208;

constexpr uint32_t kBatchEndWait = 90;  // ticks, about five seconds
constexpr int kMenuRows = 25;
constexpr int kMenuColumns = 80;

// What a run holds open at most: a master file for each of 50 data
// directories (with its extended masters), the security being updated,
// the report, the symbol index, the converted quote file, a capture, and
// the standard streams, with room to spare.
constexpr int kRunOpenFiles = 256;

ProgramHooks gHooks;
kit::WindowId gRunHeader = kit::kNoWindow;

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

void AltM() { ShowMemory(); }
void AltH() {
  if (gHooks.heapDisplay) gHooks.heapDisplay();
  else kit::MessageBox("The heap display is not built yet in this version.");
}

void CloseRunWindows() {
  kit::WindowId console = RunConsoleWindow();
  if (gRunHeader != kit::kNoWindow && kit::IsOpen(gRunHeader)) kit::CloseWindow(gRunHeader);
  if (console != kit::kNoWindow && kit::IsOpen(console)) kit::CloseWindow(console);
  gRunHeader = kit::kNoWindow;
  SetRunConsoleWindow(kit::kNoWindow);
}

}  // namespace

void SetRunHeaderWindow(kit::WindowId w) { gRunHeader = w; }
kit::WindowId RunHeaderWindow() { return gRunHeader; }

void ShowMemory() {
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenWindow(0, 0, 8, 50, kit::kSingle, 0x1E, 0x1F);
  kit::SetTitle(w, MessageText(kMsgMemoryTitle), 0x1E);
  // The heap figures come in paragraphs of 16 bytes, as a DOS memory
  // manager would count them.
  std::vector<heap::BlockInfo> blocks = heap::Walk();
  size_t largest = blocks.empty() ? heap::FreeBytes() : 0;  // an arena not yet touched is one block
  for (const heap::BlockInfo& b : blocks)
    if (!b.inUse && b.size > largest) largest = b.size;
  long freeHeap = long(heap::FreeBytes());
  long usedParas = long(heap::UsedBytes() / 16);
  long largestParas = long(largest / 16);
  kit::PrintAt(1, 1, FormatMessage(kMsgFreeHeap, freeHeap));
  kit::PrintAt(2, 1, FormatMessage(kMsgMemoryUsed, usedParas * 16));
  kit::PrintAt(3, 1, FormatMessage(kMsgLargestFree, largestParas * 16));
  kit::PrintAt(4, 1, FormatMessage(kMsgScreenSize, kit::ScreenCols(), kit::ScreenRows()));
  kit::Refresh();
  kit::ReadKey();
  kit::CloseWindow(w);
  kit::Activate(before);
  kit::Refresh();
}

int16_t RunFromMenu(const char* text) {
  static char empty[] = "";
  std::string option = text ? text : "";
  char* argv[3] = {empty, empty, empty};
  int argc = 1;
  if (!option.empty()) {
    argv[1] = option.data();
    argc = 2;
  }
  // A run that ends before its update stages (a failed conversion, an
  // unusable directory) opens no console window of its own: its lines and
  // the closing messages go to this window at the console's place instead
  // of into the menu that started it.
  kit::WindowId own = kit::OpenWindow(3, 0, 24, 79, kit::kNoBorder, 0x0E, 0x0E);
  int16_t result = gHooks.updateRun ? gHooks.updateRun(argc, argv) : 0;
  kit::Teletype("\a");  // the bell goes through the kit, which owns the terminal
  kit::WindowId console = RunConsoleWindow();
  if (console != kit::kNoWindow) kit::Activate(console);
  else if (own != kit::kNoWindow && kit::IsOpen(own)) kit::Activate(own);
  ConsoleWrite(MessageText(kMsgRunEnded));
  ConsoleWrite(MessageText(kMsgPressKey));
  kit::FlushKeys();
  kit::ReadKey();
  CloseRunWindows();
  if (own != kit::kNoWindow && kit::IsOpen(own)) kit::CloseWindow(own);
  kit::Refresh();
  return result;
}

void SetProgramHooks(const ProgramHooks& hooks) { gHooks = hooks; }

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

int ProgramMain(int argc, char** argv, const ProgramHooks& hooks) {
  GuardStandardStreams();
  SetProgramHooks(hooks);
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
                   kit::ShowControls(term ? term : "").c_str(), kit::LastError().c_str());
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

  if (hooks.selectFormat) hooks.selectFormat(gConfig.dataFormat);
  gConfig.onlyCreateRpts = 0;

  int exitCode = 0;
  if (batch) {
    int16_t result = hooks.updateRun ? hooks.updateRun(argc, argv) : 0;
    kit::FlushKeys();
    kit::ReadKeyTimeout(kBatchEndWait);
    exitCode = uint8_t(result);
  } else {
    kit::OpenWindow(0, 0, kit::ScreenRows() - 1, kit::ScreenCols() - 1, kit::kNoBorder, 0x07, 0x07);
    kit::WindowId banner = hooks.drawMainScreen ? hooks.drawMainScreen() : kit::kNoWindow;
    if (banner != kit::kNoWindow) {
      kit::Activate(banner);
      kit::PrintAt(0, 48, 0x3F, SafeSprintf("%d.%02d", kVersionMajor, kVersionMinor));
    }
    kit::Refresh();
    if (hooks.runMainMenu) hooks.runMainMenu();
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
      std::fprintf(stderr, "%s\n", kit::ShowControls(warning).c_str());
  return exitCode;
}

}  // namespace core
