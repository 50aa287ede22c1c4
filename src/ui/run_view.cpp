#include "ui/run_view.h"

#include <algorithm>

#include "core/console.h"
#include "core/messages.h"
#include "platform/kit/kit.h"
#include "platform/kit/picklist.h"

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

bool OnScreen() { return kit::IsUp() && !kit::IsHeadless(); }

// Padded to the window's width: a shorter text must not leave the end of
// a longer one standing.
std::string Padded(std::string text) {
  if (int(text.size()) < kit::WindowCols() - 1) text.resize(size_t(kit::WindowCols() - 1), ' ');
  return text;
}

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
    if (!kit::IsUp()) return;
    if (console_ != kit::kNoWindow) kit::CloseWindow(console_);
    if (status_ != kit::kNoWindow) kit::CloseWindow(status_);
    if (before_ != kit::kNoWindow) kit::Activate(before_);
    kit::Refresh();
  }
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
    kit::Teletype(std::string(1, char(shown)));
    if (before != terminal_ && kit::IsOpen(before)) kit::Activate(before);
  }
  void Status(const std::string& line) override {
    if (status_ != kit::kNoWindow && kit::IsOpen(status_)) {
      kit::WindowId before = kit::ActiveWindow();
      kit::Activate(status_);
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

}  // namespace

void ScreenView::TimedBox(const std::string& text, uint32_t ticks) {
  if (!OnScreen()) return LinesView::TimedBox(text, ticks);
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (!lines.empty() && lines.back().empty() && lines.size() > 1) lines.pop_back();
  // As tall as the text has line ends, as wide as its longest line with
  // tabs expanded.
  int lineEnds = int(std::count(text.begin(), text.end(), '\n'));
  int longest = 0;
  for (const std::string& l : lines) {
    int w = 0;
    for (char c : l) w = c == '\t' ? (w / 8 + 1) * 8 : w + 1;
    longest = std::max(longest, w);
  }
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenWindow(0, 10, lineEnds + 2, longest + 14, kit::kSingle, kTimedBoxAttr, kTimedBoxAttr);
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
  if (!OnScreen()) return LinesView::PickSummaryLine(directory, lines, startLine);
  kit::PickStyle style;
  style.title = core::SafeSprintf("Summary Display for %s", directory);
  return kit::PickList(lines, kSummaryTop, kSummaryLeft, kit::ScreenRows() - 1, kit::ScreenCols() - 3, style,
                       startLine);
}

std::unique_ptr<core::ConversionScreen> ScreenView::OpenConversionScreen(const std::string& title) {
  if (!OnScreen()) return LinesView::OpenConversionScreen(title);
  return std::make_unique<ConversionWindows>(title);
}

std::unique_ptr<core::SessionScreen> ScreenView::OpenSessionScreen() {
  if (!OnScreen()) return LinesView::OpenSessionScreen();
  return std::make_unique<SessionWindows>();
}

std::unique_ptr<core::ProgressBox> ScreenView::OpenProgressBox(const std::string& heading) {
  if (!OnScreen()) return LinesView::OpenProgressBox(heading);
  return std::make_unique<LoadingBox>(heading);
}

}  // namespace ui
