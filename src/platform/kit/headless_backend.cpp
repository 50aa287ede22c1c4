// The headless back end: standard output is no terminal (cron, a script).
// Console text goes to standard output as plain lines and box texts to
// standard error; no key is ever typed, so every wait ends at once.
#include <cstdio>

#include "platform/dos.h"
#include "platform/kit/backend.h"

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
  void Bell() override { dos::Bell(); }
  void ConsoleText(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  void BoxText(const std::string& text) override {
    std::string out = text;
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }
};

}  // namespace

std::unique_ptr<ScreenBackend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace kit::detail
