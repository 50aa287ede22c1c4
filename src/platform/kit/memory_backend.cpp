// The memory back end: a screen nobody sees, for tests. Keys come from
// PushKeys and from testing::TypeKeys; when none is left a wait without
// limit gets Escape, so a test never hangs.
#include <deque>

#include "platform/kit/backend.h"
#include "platform/kit/testing.h"

namespace kit::detail {
namespace {

class MemoryBackend : public ScreenBackend {
 public:
  bool Start(int& rows, int& cols) override { return rows > 0 && cols > 0; }
  void Stop() override { typed_.clear(); }
  void Present(const std::vector<Cell>&, int, int, int, int, bool) override {}
  int TakeKey(int) override {
    if (typed_.empty()) return kKeyNone;
    int k = typed_.front();
    typed_.pop_front();
    return k;
  }
  bool HasKeyboard() const override { return false; }
  void DropTypedKeys() override {}
  void Bell() override {}
  void Type(const std::vector<int>& keys) { typed_.insert(typed_.end(), keys.begin(), keys.end()); }

 private:
  std::deque<int> typed_;
};

}  // namespace

std::unique_ptr<ScreenBackend> MakeMemoryBackend() { return std::make_unique<MemoryBackend>(); }

}  // namespace kit::detail

namespace kit::testing {

void TypeKeys(const std::vector<int>& keys) {
  auto* b = dynamic_cast<detail::MemoryBackend*>(detail::CurrentScreenBackend());
  if (b) b->Type(keys);
}

void TypeText(const std::string& text) {
  std::vector<int> keys;
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  TypeKeys(keys);
}

}  // namespace kit::testing
