#include "core/console.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/visible.h"

namespace core {
namespace {

constexpr size_t kPrintBuffer = 255;  // characters one print may hold

volatile std::sig_atomic_t gAbort = 0;
bool gHandlerInstalled = false;
uint8_t gColour = 15;
RunScreen* gRunConsole = nullptr;
std::function<void()> gBeforeOutput;

extern "C" void OnInterrupt(int) { gAbort = 1; }
void OnInterruptKey() { gAbort = 1; }

// What the console printed, kept so that a batch run in a terminal can
// leave its lines on the screen when the kit gives the terminal back.
constexpr size_t kTranscriptLimit = 256 * 1024;
std::string gTranscript;

// Where the next carriage return or bell stands in [from, end), or end.
const char* NextReturnOrBell(const char* from, const char* end) {
  const void* r = std::memchr(from, '\r', size_t(end - from));
  const char* stop = r ? static_cast<const char*>(r) : end;
  const void* a = std::memchr(from, '\a', size_t(stop - from));
  return a ? static_cast<const char*>(a) : stop;
}

// What one look over a console text finds: whether it holds a control
// to show, and where its line controls stand.
struct TextScan {
  bool toShow = false;  // or a byte from 0x80, looked at more closely by ShowControls
  bool lineFeed = false;
  bool bell = false;
  size_t returns = 0;
  size_t lastReturn = 0;
};

TextScan ScanText(const char* text, size_t size) {
  TextScan scan;
  // Printable ASCII eight bytes at a time, as platform::HasControlsToShow
  // looks (a byte flagged in a word is looked at on its own).
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kTops = 0x8080808080808080ULL;
  size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      uint64_t x;
      std::memcpy(&x, text + i, sizeof x);
      if (((x | (x - 0x20 * kOnes) | (x + kOnes)) & kTops) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t stop = i + 8 < size ? i + 8 : size;
    for (; i < stop; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c < 0x7F) continue;
      if (c == '\n') {
        scan.lineFeed = true;
      } else if (c == '\r') {
        ++scan.returns;
        scan.lastReturn = i;
      } else if (c == '\a') {
        scan.bell = true;
      } else if (c != '\t') {
        scan.toShow = true;
      }
    }
  }
  return scan;
}

void KeepInTranscript(const std::string& text, const TextScan& scan) {
  // Lines only: the bell has rung when the text was shown, and the
  // transcript is written back to the terminal in one piece at the end.
  // Most texts are a line with at most a carriage return at its end.
  if (!scan.bell && scan.returns == 0) {
    gTranscript.append(text);
  } else if (!scan.bell && scan.returns == 1 && scan.lastReturn + 1 == text.size()) {
    gTranscript.append(text, 0, text.size() - 1);
  } else {
    const char* from = text.data();
    const char* end = from + text.size();
    for (;;) {
      const char* stop = NextReturnOrBell(from, end);
      gTranscript.append(from, size_t(stop - from));
      if (stop == end) break;
      from = stop + 1;
    }
  }
  if (gTranscript.size() > kTranscriptLimit) {
    size_t cut = gTranscript.find('\n', gTranscript.size() - kTranscriptLimit / 2);
    gTranscript.erase(0, cut == std::string::npos ? gTranscript.size() - kTranscriptLimit / 2 : cut + 1);
  }
}

}  // namespace

uint8_t SetConsoleColour(uint8_t attribute) {
  gColour = attribute;
  return gColour;
}

uint8_t ConsoleColour() { return gColour; }

void InstallInterruptHandler() {
  // A raw terminal delivers Ctrl-C as a key, not as a signal; the screen
  // may have been brought up again since, so the action is given each time.
  View().SetInterruptKeyAction(OnInterruptKey);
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
  if (gBeforeOutput) {
    std::function<void()> hook = std::move(gBeforeOutput);
    gBeforeOutput = nullptr;
    hook();
    if (!gBeforeOutput) gBeforeOutput = std::move(hook);
  }
  // Names and symbols in a text come from outside: a control character
  // among them is shown, never sent to the screen or the terminal behind
  // it. Only the console's own line structure and bell act.
  std::string head, shown;
  const std::string* cut = &text;
  if (text.size() > kPrintBuffer) cut = &(head = text.substr(0, kPrintBuffer));
  // One look over the text finds both what to show and its line controls.
  TextScan scan = ScanText(cut->data(), cut->size());
  if (scan.toShow && platform::HasControlsToShow(cut->data(), cut->size(), platform::kLineControls)) {
    cut = &(shown = platform::ShowControls(*cut, platform::kLineControls));
    scan = ScanText(cut->data(), cut->size());
  }
  KeepInTranscript(*cut, scan);
  View().ConsoleText(*cut, gColour);
  if (scan.lineFeed) CheckKeys(true);
}

void CheckKeys(bool escapeAllowed) {
  if (gAbort) return;
  ConsoleKey key = View().TakeConsoleKey();
  if (key == ConsoleKey::kNone) return;
  // Ctrl-C is the interrupt key: it aborts, as Escape with Y does.
  if (key == ConsoleKey::kInterrupt || gAbort) {
    gAbort = 1;
    return;
  }
  if (key == ConsoleKey::kEscape && escapeAllowed) {
    if (AskAbort()) {
      if (gRunConsole) gRunConsole->ActivateConsole();
      gAbort = 1;
    }
    return;
  }
  View().ConsolePause();
}

bool AskAbort() { return View().AskAbort(); }

const std::string& ConsoleTranscript() { return gTranscript; }

void AddToTranscript(const std::string& text) {
  std::string lines = platform::ShowControls(text, platform::kLineControls);
  if (!lines.empty() && lines.back() != '\n') lines.push_back('\n');
  KeepInTranscript(lines, ScanText(lines.data(), lines.size()));
}

bool AbortFlag() { return gAbort != 0; }
void SetAbortFlag(bool on) { gAbort = on ? 1 : 0; }

void SetRunConsole(RunScreen* screen) { gRunConsole = screen; }
void SetBeforeConsoleOutput(std::function<void()> hook) { gBeforeOutput = std::move(hook); }
RunScreen* RunConsole() { return gRunConsole; }

}  // namespace core
