#include "core/console.h"

#include <csignal>
#include <cstdio>

#include "platform/visible.h"

namespace core {
namespace {

constexpr size_t kPrintBuffer = 255;  // characters one print may hold

volatile std::sig_atomic_t gAbort = 0;
bool gHandlerInstalled = false;
uint8_t gColour = 15;
kit::WindowId gRunConsole = kit::kNoWindow;

extern "C" void OnInterrupt(int) { gAbort = 1; }
void OnInterruptKey() { gAbort = 1; }

// What the console printed, kept so that a batch run in a terminal can
// leave its lines on the screen when the kit gives the terminal back.
constexpr size_t kTranscriptLimit = 256 * 1024;
std::string gTranscript;

void KeepInTranscript(const std::string& text) {
  // Lines only: the bell has rung when the text was shown, and the
  // transcript is written back to the terminal in one piece at the end.
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\r' || text[i] == '\a') {
      gTranscript.append(text, from, i - from);
      from = i + 1;
    }
  gTranscript.append(text, from, std::string::npos);
  if (gTranscript.size() > kTranscriptLimit) {
    size_t cut = gTranscript.find('\n', gTranscript.size() - kTranscriptLimit / 2);
    gTranscript.erase(0, cut == std::string::npos ? gTranscript.size() - kTranscriptLimit / 2 : cut + 1);
  }
}

void WriteToScreen(const std::string& text) {
  if (!kit::IsUp()) {
    // Before the kit is up (or in a tool without it) lines go to stdout.
    std::string plain;
    for (char c : text)
      if (c != '\r') plain.push_back(c);
    std::fwrite(plain.data(), 1, plain.size(), stdout);
    std::fflush(stdout);
    return;
  }
  uint8_t own = kit::TextAttr();
  kit::SetTextAttr(gColour);
  kit::Teletype(text);
  kit::SetTextAttr(own);
  kit::Refresh();
}

void Pause() {
  kit::WindowId before = kit::ActiveWindow();
  int rows = kit::ScreenRows();
  int cols = kit::ScreenCols();
  kit::WindowId box = kit::OpenWindow(rows - 3, 40, rows - 1, cols - 1, kit::kSingle, 0x4F, 0x1F);
  if (box == kit::kNoWindow) {  // a screen too small for the box: pause all the same
    kit::ReadKey();
    return;
  }
  kit::PrintCentred(0, 0x9F, "Paused-press a key to continue");
  kit::Refresh();
  kit::ReadKey();
  kit::CloseWindow(box);
  kit::Activate(before);
  kit::Refresh();
}

}  // namespace

uint8_t SetConsoleColour(uint8_t attribute) {
  gColour = attribute;
  return gColour;
}

uint8_t ConsoleColour() { return gColour; }

void InstallInterruptHandler() {
  // A raw terminal delivers Ctrl-C as a key, not as a signal; the kit may
  // have been brought up again since, so the hook is set each time.
  if (kit::IsUp()) kit::SetInterruptKeyHook(OnInterruptKey);
  if (gHandlerInstalled) return;
  gHandlerInstalled = true;
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // The first interrupt asks the run to stop at its next line or security;
  // the handler then goes back to the default, so a second one ends the
  // program, as a second Ctrl-Break always did.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &sa, nullptr);
}

void ConsoleWrite(const std::string& text) {
  InstallInterruptHandler();
  // Names and symbols in a text come from outside: a control character
  // among them is shown, never sent to the screen or the terminal behind
  // it. Only the console's own line structure and bell act.
  std::string cut = platform::ShowControls(text.size() > kPrintBuffer ? text.substr(0, kPrintBuffer) : text,
                                      platform::kLineControls);
  bool lineFeed = cut.find('\n') != std::string::npos;
  KeepInTranscript(cut);
  if (kit::IsUp() && kit::IsHeadless()) {
    // Plain lines: no carriage return to add (the teletype would drop it).
    WriteToScreen(cut);
  } else {
    std::string out;
    out.reserve(cut.size() + 8);
    for (char c : cut) {
      out.push_back(c);
      if (c == '\n') out.push_back('\r');
    }
    WriteToScreen(out);
  }
  if (lineFeed) CheckKeys(true);
}

void CheckKeys(bool escapeAllowed) {
  if (gAbort || !kit::IsUp() || !kit::KeyWaiting()) return;
  int key = kit::ReadKey();
  // Ctrl-C is the interrupt key: it aborts, as Escape with Y does.
  if (key == kit::kKeyCtrlC || gAbort) {
    gAbort = 1;
    return;
  }
  if (key == kit::kKeyEsc && escapeAllowed) {
    if (AskAbort()) {
      if (gRunConsole != kit::kNoWindow) kit::Activate(gRunConsole);
      gAbort = 1;
    }
    return;
  }
  Pause();
}

bool AskAbort() {
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId box = kit::OpenWindow(0, 0, 2, 50, kit::kSingle, 0x1B, 0x1F);
  kit::SetTitle(box, "ESC Pressed", 0x9E);
  kit::PrintAt(0, 1, "Do you want to ABORT this run? (Y/N)");
  kit::Refresh();
  char answer = kit::ReadYesNo();
  kit::CloseWindow(box);
  kit::Activate(before);
  kit::Refresh();
  return answer == 'Y';
}

const std::string& ConsoleTranscript() { return gTranscript; }

void AddToTranscript(const std::string& text) {
  std::string lines = platform::ShowControls(text, platform::kLineControls);
  if (!lines.empty() && lines.back() != '\n') lines.push_back('\n');
  KeepInTranscript(lines);
}

bool AbortFlag() { return gAbort != 0; }
void SetAbortFlag(bool on) { gAbort = on ? 1 : 0; }

void SetRunConsoleWindow(kit::WindowId w) { gRunConsole = w; }
kit::WindowId RunConsoleWindow() { return gRunConsole; }

}  // namespace core
