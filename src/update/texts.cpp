#include "update/texts.h"

#include "core/messages.h"
#include "io/codecs.h"
#include "platform/kit/kit.h"
#include "update/run_state.h"

namespace update {

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20) {
      out.push_back('^');
      out.push_back(char(c + 0x40));
    } else if (c == 0x7F) {
      out += "^?";
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string ShownDate(float dateValue) {
  io::DateParts d = io::SplitDateValue(dateValue);
  return core::SafeSprintf("%02d/%02d/%04d", int(d.month), int(d.day), int(d.year) + 1900);
}

void IndexWriteFailed() {
  constexpr int kMsgIndexFailed = 36971;
  if (kit::IsUp()) kit::ErrorPopup(core::MessageText(kMsgIndexFailed));
  StopProgram(103);
}

}  // namespace update
