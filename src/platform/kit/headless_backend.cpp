// The headless back end: standard output is no terminal (cron, a script).
// Console text goes to standard output as plain lines and box texts to
// standard error; no key is ever typed, so every wait ends at once.
//
// These are the bytes that reach a log or a terminal as they stand, so a
// control character in them (a capture's name holding ESC) is shown in
// caret form here, whatever the caller composed. Console lines are
// buffered (a daily run prints thousands) and flushed once a clock tick; a
// box text flushes them first so the two streams keep their order.
#include <cstdio>

#include "platform/dos.h"
#include "platform/kit/backend.h"
#include "platform/kit/visible.h"

namespace kit::detail {
namespace {

class HeadlessBackend : public ScreenBackend {
 public:
  bool Start(int& rows, int& cols) override {
    rows = 25;
    cols = 80;
    return true;
  }
  void Stop() override { std::fflush(stdout); }
  void Present(const std::vector<Cell>&, int, int, int, int, bool) override {}
  int TakeKey(int) override { return kKeyNone; }
  bool HasKeyboard() const override { return false; }
  void DropTypedKeys() override {}
  void Bell() override {
    std::fflush(stdout);  // the bell goes straight to the terminal, after the lines before it
    dos::Bell();
  }
  void ConsoleText(std::string_view text) override {
    std::string shown;
    ShownConsoleText(ShowControls(text, shown, "\n\t"));
  }
  void ShownConsoleText(std::string_view out) override {
    std::fwrite(out.data(), 1, out.size(), stdout);
    // At most one flush a clock tick: a log followed with tail -f stays
    // current, and a run that dies loses no more than its last moment.
    uint32_t now = dos::ClockTicks();
    if (now != lastFlush_) {
      lastFlush_ = now;
      std::fflush(stdout);
    }
  }
  void BoxText(const std::string& text) override {
    std::string out = ShowControls(text, "\n\t");
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    std::fflush(stdout);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }

 private:
  uint32_t lastFlush_ = 0;
};

}  // namespace

std::unique_ptr<ScreenBackend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace kit::detail
