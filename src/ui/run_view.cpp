/*
 * Shows an update run in kit windows and asks its questions there, handing most calls to LinesView
 * when there is no screen to use. The kit prints into whichever window is active, so the code here
 * activates a window before writing and mostly puts the earlier one back afterwards. The Open
 * methods return objects that hold their windows' ids; most close them when destroyed, while the
 * run's own pair waits for Close.
 */
#include "ui/run_view.h"

#include <algorithm>

#include "core/console.h"
#include "core/messages.h"
#include "platform/kit/help.h"
#include "platform/kit/kit.h"
#include "platform/kit/picklist.h"
#include "ui/run_questions.h"
#include "ui/web_progress.h"

namespace ui {
namespace {

// The conversion's console over its status window.
constexpr uint8_t kStatusBorder = 0x0F;
constexpr uint8_t kStatusText = 0x0E;
constexpr uint8_t kStatusTitle = 0x0F;
constexpr uint8_t kConsoleAttr = 0x07;

// A download session's terminal over its one-row status line.
constexpr uint8_t kTerminalText = 0x1E;
constexpr uint8_t kTerminalBorder = 0x1F;
constexpr uint8_t kSessionStatusAttr = 0x4F;
constexpr int kSessionStatusColumn = 5;

constexpr uint8_t kProgressAttr = 0x1F;
constexpr uint8_t kTimedBoxAttr = 0x0F;

// The summary's pick list fills the screen inside a margin.
constexpr int kSummaryTop = 2;
constexpr int kSummaryLeft = 3;

// The update run's header over its console.
constexpr uint8_t kRunWindowAttr = 0x0E;

// The security lines' pause bar.
constexpr uint8_t kPauseBarText = 0x07;
constexpr uint8_t kPauseBarBorder = 0x70;

// The run console's pause box and its abort question.
constexpr uint8_t kPauseBoxBorder = 0x4F;
constexpr uint8_t kPauseBoxText = 0x1F;
constexpr uint8_t kPauseBoxMessage = 0x9F;
constexpr uint8_t kAbortBorder = 0x1B;
constexpr uint8_t kAbortText = 0x1F;
constexpr uint8_t kAbortTitle = 0x9E;

// A kit that is up but headless doesn't count. Methods that test only kit::IsUp() use their
// windows in a headless run as well.
bool KitOnScreen() { return kit::IsUp() && !kit::IsHeadless(); }

// Padded to the window's width: a shorter text must not leave the end of
// a longer one standing.
std::string Padded(std::string text) {
  // Measures the active window, so the target must be activated first. One column is left out
  // because StatusRow prints from column 1: a width of 78 pads to 77, filling columns 1 to 77.
  // Longer text is not cut.
  if (int(text.size()) < kit::WindowCols() - 1) text.resize(size_t(kit::WindowCols() - 1), ' ');
  return text;
}

// The status window takes the bottom four rows and the console the rest: on 25 rows, 21 to 24 and
// 0 to 20. The console is activated last, so the conversion's output lands there.
class ConversionWindows : public core::ConversionScreen {
 public:
  explicit ConversionWindows(const std::string& title) {
    before_ = kit::ActiveWindow();
    int rows = kit::ScreenRows();
    int cols = kit::ScreenCols();
    status_ = kit::OpenWindow(rows - 4, 0, rows - 1, cols - 1, kit::kSingle, kStatusBorder, kStatusText);
    if (status_ != kit::kNoWindow) kit::SetTitle(status_, title, kStatusTitle);
    console_ = kit::OpenWindow(0, 0, rows - 5, cols - 1, kit::kNoBorder, kConsoleAttr, kConsoleAttr);
    if (console_ != kit::kNoWindow) kit::Activate(console_);
    kit::Refresh();
  }
  ~ConversionWindows() override {
    // The kit may have been shut down before this object goes; its windows are then left alone.
    if (!kit::IsUp()) return;
    if (console_ != kit::kNoWindow) kit::CloseWindow(console_);
    if (status_ != kit::kNoWindow) kit::CloseWindow(status_);
    if (before_ != kit::kNoWindow) kit::Activate(before_);
    kit::Refresh();
  }
  // The window that was active gets the output back afterwards, so a status update can come in the
  // middle of console printing.
  void StatusRow(int row, const std::string& text) override {
    if (!kit::IsUp() || status_ == kit::kNoWindow || !kit::IsOpen(status_)) return;
    kit::WindowId active = kit::ActiveWindow();
    kit::Activate(status_);
    kit::PrintAt(row, 1, Padded(text));
    if (active != kit::kNoWindow) kit::Activate(active);
    kit::Refresh();
  }

 private:
  kit::WindowId before_ = kit::kNoWindow;
  kit::WindowId status_ = kit::kNoWindow;
  kit::WindowId console_ = kit::kNoWindow;
};

// On 25 rows the terminal has rows 0 to 23 and the status line row 24. The constructor gives the
// active place back to the earlier window; TerminalByte and Status switch to their own window just
// for the write.
class SessionWindows : public core::SessionScreen {
 public:
  SessionWindows() {
    kit::WindowId before = kit::ActiveWindow();
    int rows = kit::ScreenRows(), cols = kit::ScreenCols();
    terminal_ = kit::OpenWindow(0, 0, rows - 2, cols - 1, kit::kSingle, kTerminalBorder, kTerminalText);
    if (terminal_ != kit::kNoWindow) kit::Clear();
    status_ = kit::OpenWindow(rows - 1, 0, rows - 1, cols - 1, kit::kNoBorder, kSessionStatusAttr,
                              kSessionStatusAttr);
    if (status_ != kit::kNoWindow) kit::Clear();
    if (kit::IsOpen(before)) kit::Activate(before);
    kit::Refresh();
  }
  ~SessionWindows() override {
    if (!kit::IsUp()) return;
    if (status_ != kit::kNoWindow && kit::IsOpen(status_)) kit::CloseWindow(status_);
    if (terminal_ != kit::kNoWindow && kit::IsOpen(terminal_)) kit::CloseWindow(terminal_);
    kit::Refresh();
  }
  void TerminalByte(uint8_t shown) override {
    if (terminal_ == kit::kNoWindow || !kit::IsOpen(terminal_)) return;
    kit::WindowId before = kit::ActiveWindow();
    kit::Activate(terminal_);
    // The string is built by length, so a zero byte is passed on as one character too.
    kit::Teletype(std::string(1, char(shown)));
    if (before != terminal_ && kit::IsOpen(before)) kit::Activate(before);
  }
  void Status(const std::string& line) override {
    if (status_ != kit::kNoWindow && kit::IsOpen(status_)) {
      kit::WindowId before = kit::ActiveWindow();
      kit::Activate(status_);
      // Cleared first, or the end of a longer line would stay behind a shorter one.
      kit::Clear();
      kit::PrintAt(0, kSessionStatusColumn, line);
      if (before != status_ && kit::IsOpen(before)) kit::Activate(before);
      kit::Refresh();
    } else if (kit::IsHeadless()) {
      // Nobody sees a status line in a batch run: each becomes a console line.
      core::ConsoleWrite(line + "\n");
    }
  }

 private:
  kit::WindowId terminal_ = kit::kNoWindow;
  kit::WindowId status_ = kit::kNoWindow;
};

// Two rows inside the border: the heading on row 0, the latest progress line on row 1. Progress
// leaves the box active; the earlier window comes back only when the box is destroyed.
class LoadingBox : public core::ProgressBox {
 public:
  explicit LoadingBox(const std::string& heading) {
    before_ = kit::ActiveWindow();
    box_ = kit::OpenWindow(0, 0, 3, 50, kit::kSingle, kProgressAttr, kProgressAttr);
    if (box_ == kit::kNoWindow) return;
    kit::PrintAt(0, 0, heading);
    kit::Refresh();
  }
  ~LoadingBox() override {
    if (box_ == kit::kNoWindow) return;
    kit::Activate(box_);
    kit::GotoXY(1, 0);
    kit::ClearEol();
    kit::CloseWindow(box_);
    if (kit::IsOpen(before_)) kit::Activate(before_);
    kit::Refresh();
  }
  void Progress(const std::string& line) override {
    if (box_ == kit::kNoWindow) return;
    kit::Activate(box_);
    kit::GotoXY(1, 0);
    kit::ClearEol();
    kit::PrintAt(1, 0, line);
    kit::Refresh();
  }

 private:
  kit::WindowId before_ = kit::kNoWindow;
  kit::WindowId box_ = kit::kNoWindow;
};

// The header takes rows 0 to 2 and the console everything below. There is no destructor that
// closes them: the windows stay until Close is called, so the run's last lines can remain in view
// after the run.
class RunWindows : public core::RunScreen {
 public:
  RunWindows() {
    int rows = kit::ScreenRows();
    int cols = kit::ScreenCols();
    header_ = kit::OpenWindow(0, 0, 2, cols - 1, kit::kNoBorder, kRunWindowAttr, kRunWindowAttr);
    console_ = kit::OpenWindow(3, 0, rows - 1, cols - 1, kit::kNoBorder, kRunWindowAttr, kRunWindowAttr);
    if (console_ != kit::kNoWindow) kit::Activate(console_);
    kit::Refresh();
  }
  // Starts the console afresh under the new header and leaves it active, so what the run prints
  // next goes there.
  void ShowHeader(const std::string& line1, const std::string& line2) override {
    if (!kit::IsUp() || header_ == kit::kNoWindow || !kit::IsOpen(header_)) return;
    kit::Activate(header_);
    kit::PrintAt(1, 1, kRunWindowAttr, line1);
    kit::PrintAt(2, 1, kRunWindowAttr, line2);
    if (console_ != kit::kNoWindow && kit::IsOpen(console_)) {
      kit::Activate(console_);
      kit::Clear();
    }
    kit::Refresh();
  }
  // False tells the caller to choose another window for its lines, as RunFromMenu does with its
  // own. This is also the answer after Close, which resets both ids.
  bool ActivateConsole() override {
    if (console_ == kit::kNoWindow) return false;
    kit::Activate(console_);
    return true;
  }
  void Close() override {
    if (header_ != kit::kNoWindow && kit::IsOpen(header_)) kit::CloseWindow(header_);
    if (console_ != kit::kNoWindow && kit::IsOpen(console_)) kit::CloseWindow(console_);
    // With the ids reset, a second Close does nothing.
    header_ = console_ = kit::kNoWindow;
  }

 private:
  kit::WindowId header_ = kit::kNoWindow;
  kit::WindowId console_ = kit::kNoWindow;
};

}  // namespace

bool ScreenView::OnScreen() { return KitOnScreen(); }

void ScreenView::ClearToLineEnd() {
  if (KitOnScreen()) kit::ClearEol();
}

// Does nothing unless a key is already waiting, so it can be called between lines without holding
// up the run. `barText` is called only when there is a pause, and its text is padded to the full
// screen width.
void ScreenView::PauseOnTypedKey(const std::function<std::string()>& barText) {
  if (!KitOnScreen() || !kit::KeyWaiting()) return;
  // The key that asked for the pause is dropped here; otherwise the ReadKey below would take it
  // and end the pause at once.
  kit::FlushKeys();
  kit::WindowId before = kit::ActiveWindow();
  int rows = kit::ScreenRows(), cols = kit::ScreenCols();
  kit::WindowId bar = kit::OpenWindow(rows - 1, 0, rows - 1, cols - 1, kit::kNoBorder, kPauseBarText, kPauseBarBorder);
  std::string text = barText();
  if (int(text.size()) < cols) text.resize(size_t(cols), ' ');
  if (bar != kit::kNoWindow) kit::PrintAt(0, 0, text);
  kit::Refresh();
  kit::ReadKey();
  if (bar != kit::kNoWindow) kit::CloseWindow(bar);
  if (before != kit::kNoWindow) kit::Activate(before);
  kit::Refresh();
}

// Tests only that the kit is up, so a headless kit comes this way too. The box is three rows high
// at the bottom right, which leaves one row inside the border for the message.
void ScreenView::ConsolePause() {
  if (!kit::IsUp()) return LinesView::ConsolePause();
  kit::WindowId before = kit::ActiveWindow();
  int rows = kit::ScreenRows();
  int cols = kit::ScreenCols();
  kit::WindowId box = kit::OpenWindow(rows - 3, 40, rows - 1, cols - 1, kit::kSingle, kPauseBoxBorder, kPauseBoxText);
  if (box == kit::kNoWindow) {  // a screen too small for the box: pause all the same
    kit::ReadKey();
    return;
  }
  kit::PrintCentred(0, kPauseBoxMessage, "Paused-press a key to continue");
  kit::Refresh();
  kit::ReadKey();
  kit::CloseWindow(box);
  kit::Activate(before);
  kit::Refresh();
}

bool ScreenView::AskAbort() {
  if (!kit::IsUp()) return LinesView::AskAbort();
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId box = kit::OpenWindow(0, 0, 2, 50, kit::kSingle, kAbortBorder, kAbortText);
  kit::SetTitle(box, "ESC Pressed", kAbortTitle);
  kit::PrintAt(0, 1, "Do you want to ABORT this run? (Y/N)");
  kit::Refresh();
  char answer = kit::ReadYesNo();
  kit::CloseWindow(box);
  kit::Activate(before);
  kit::Refresh();
  // Only 'Y' aborts; with another answer the run goes on.
  return answer == 'Y';
}

std::unique_ptr<core::RunScreen> ScreenView::OpenRunScreen() {
  if (!kit::IsUp()) return LinesView::OpenRunScreen();
  return std::make_unique<RunWindows>();
}

// The class name in front of the fallback call is needed: without it the override would call
// itself. The same holds for the methods below.
core::NewSecurityAnswer ScreenView::AskNewSecurity(const core::NewSecurityQuestion& question) {
  if (!KitOnScreen()) return LinesView::AskNewSecurity(question);
  return AskNewSecurityOnScreen(question);
}

bool ScreenView::AskTypedSymbol(std::string& answer) {
  if (!KitOnScreen()) return LinesView::AskTypedSymbol(answer);
  return AskTypedSymbolOnScreen(answer);
}

void ScreenView::ShowHelp(int topic, const std::string& title) {
  if (!KitOnScreen()) return LinesView::ShowHelp(topic, title);
  kit::ShowHelp(topic, title);
}

void ScreenView::TimedBox(const std::string& text, uint32_t ticks) {
  if (!KitOnScreen()) return LinesView::TimedBox(text, ticks);
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Text ending in a line feed leaves an empty last piece: "a\nb\n" splits into "a", "b" and "",
  // and the last is dropped. A text that is empty altogether keeps its one empty line.
  if (!lines.empty() && lines.back().empty() && lines.size() > 1) lines.pop_back();
  // As tall as the text has line ends, as wide as its longest line with
  // tabs expanded.
  int lineEnds = int(std::count(text.begin(), text.end(), '\n'));
  int longest = 0;
  for (const std::string& l : lines) {
    int w = 0;
    // A tab moves to the next multiple of 8: in "ab\tc" the width goes 2, 8, 9.
    for (char c : l) w = c == '\t' ? (w / 8 + 1) * 8 : w + 1;
    longest = std::max(longest, w);
  }
  kit::WindowId before = kit::ActiveWindow();
  // The right edge leaves room for the border, one column before the text and two after it: a
  // longest line of 9 gives columns 10 to 23, 12 of them inside.
  kit::WindowId w = kit::OpenWindow(0, 10, lineEnds + 2, longest + 14, kit::kSingle, kTimedBoxAttr, kTimedBoxAttr);
  // Without a window there is no wait either; the call returns at once.
  if (w == kit::kNoWindow) return;
  for (size_t i = 0; i < lines.size(); ++i) kit::PrintAt(int(i), 1, lines[i]);
  kit::Refresh();
  kit::ReadKeyTimeout(ticks);
  kit::CloseWindow(w);
  if (kit::IsOpen(before)) kit::Activate(before);
  kit::Refresh();
}

int ScreenView::PickSummaryLine(const std::string& directory, const std::vector<std::string>& lines,
                                int startLine) {
  if (!KitOnScreen()) return LinesView::PickSummaryLine(directory, lines, startLine);
  kit::PickStyle style;
  style.title = core::SafeSprintf("Summary Display for %s", directory);
  // On a screen of 25 rows and 80 columns the list covers rows 2 to 24 and columns 3 to 77.
  return kit::PickList(lines, kSummaryTop, kSummaryLeft, kit::ScreenRows() - 1, kit::ScreenCols() - 3, style,
                       startLine);
}

// The caller owns the returned screen, and letting go of it closes the windows. The session screen
// and progress box below work the same way.
std::unique_ptr<core::ConversionScreen> ScreenView::OpenConversionScreen(const std::string& title) {
  if (!KitOnScreen()) return LinesView::OpenConversionScreen(title);
  return std::make_unique<ConversionWindows>(title);
}

std::unique_ptr<core::SessionScreen> ScreenView::OpenSessionScreen() {
  if (!KitOnScreen()) return LinesView::OpenSessionScreen();
  return std::make_unique<SessionWindows>();
}

std::unique_ptr<core::ProgressBox> ScreenView::OpenProgressBox(const std::string& heading) {
  if (!KitOnScreen()) return LinesView::OpenProgressBox(heading);
  return std::make_unique<LoadingBox>(heading);
}

std::unique_ptr<core::DownloadProgress> ScreenView::OpenDownloadProgress(const std::string& title) {
  if (!KitOnScreen()) return LinesView::OpenDownloadProgress(title);
  return OpenWebProgress(title);
}

}  // namespace ui
