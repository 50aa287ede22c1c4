/*
 * Draws a web download's progress in a box and polls the keyboard for a stop. The constructor
 * opens the box, Show redraws its three rows and the destructor closes it; after each drawing the
 * window active before gets the output back. If the box cannot be opened, drawing and closing do
 * nothing, but StopAsked still works.
 */
#include "ui/web_progress.h"

#include <algorithm>

#include "core/message_numbers.h"
#include "core/messages.h"
#include "platform/kit/keys.h"
#include "platform/kit/kit.h"

namespace ui {

namespace {

constexpr uint8_t kAttr = 0x1F;
constexpr uint8_t kBarAttr = 0x1E;
constexpr int kTop = 8, kLeft = 9, kBottom = 13, kRight = 70;
// Columns 9 to 70 are 62; less two borders and a blank on each side, 58 remain.
constexpr int kBarWidth = kRight - kLeft - 3;

class WebProgressWindow : public core::DownloadProgress {
 public:
  explicit WebProgressWindow(const std::string& title) {
    before_ = kit::ActiveWindow();
    box_ = kit::OpenWindow(kTop, kLeft, kBottom, kRight, kit::kSingle, kAttr, kAttr);
    if (box_ == kit::kNoWindow) return;
    kit::SetTitle(box_, title, kAttr);
    Back();
  }
  ~WebProgressWindow() override {
    if (box_ == kit::kNoWindow) return;
    kit::CloseWindow(box_);
    if (kit::IsOpen(before_)) kit::Activate(before_);
    kit::Refresh();
  }

  void Show(int done, int total, const std::string& symbol, const std::string& elapsed,
            const std::string& left) override {
    if (box_ == kit::kNoWindow) return;
    kit::Activate(box_);
    // Cleared first, or a shorter line would leave the tail of the one before.
    for (int row = 0; row < 3; ++row) {
      kit::GotoXY(row, 0);
      kit::ClearEol();
    }
    std::string line = core::FormatMessage(msg::kMsgWebProgress, done + 1, total, symbol);
    kit::PrintAt(0, 1, line.substr(0, size_t(kBarWidth)));
    // With 5 of 20 done, 5 * 58 / 20 fills 14 cells. A total of 0 gives an empty bar and no
    // division.
    const int filled = total > 0 ? std::min(kBarWidth, done * kBarWidth / total) : 0;
    // CP437 full and light shade blocks.
    kit::PrintAt(1, 1, kBarAttr, std::string(size_t(filled), '\xDB') + std::string(size_t(kBarWidth - filled), '\xB0'));
    kit::PrintAt(2, 1, core::FormatMessage(msg::kMsgWebTimes, elapsed, left).substr(0, size_t(kBarWidth)));
    Back();
  }

  bool StopAsked() override {
    bool stop = false;
    // Empties the key queue without waiting: other keys are dropped, and Escape counts wherever it
    // stood among them.
    while (kit::KeyWaiting())
      if (kit::ReadKey() == kit::kKeyEsc) stop = true;
    return stop;
  }

 private:
  void Back() {
    if (kit::IsOpen(before_)) kit::Activate(before_);
    kit::Refresh();
  }
  kit::WindowId before_ = kit::kNoWindow;
  kit::WindowId box_ = kit::kNoWindow;
};

}  // namespace

std::unique_ptr<core::DownloadProgress> OpenWebProgress(const std::string& title) {
  return std::make_unique<WebProgressWindow>(title);
}

}  // namespace ui
