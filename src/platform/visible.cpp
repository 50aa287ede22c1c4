#include "platform/visible.h"

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

void Caret(std::string& out, unsigned char c) {
  out.push_back('^');
  out.push_back(CaretLetter(c));
}

bool Marks(unsigned char c, const char* keep, Marked marked) {
  if (c == 0x7F && marked == Marked::kC0) return false;
  if (c < 0x20 || c == 0x7F) return c == 0 || !std::strchr(keep, c);
  return c > 0x7F && marked == Marked::kAllControls;
}

// Length of a well-formed UTF-8 sequence at `i` (2 to 4), or 0.
size_t Utf8Length(const std::string& s, size_t i, unsigned& codePoint) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size() || b >= 0xF8) return 0;
  unsigned cp = b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  codePoint = cp;
  return n;
}

}  // namespace

char CaretLetter(unsigned char c) { return c == 0x7F ? '?' : char(c + 0x40); }

bool HasControlsToShow(const char* text, size_t size, const char* keep, Marked marked) {
  size_t i = 0;
  // Printable ASCII is never marked: eight bytes at a time, a byte below
  // 0x20, at 0x7F or from 0x80 on sets its top bit in `odd` (a borrow out
  // of a byte below 0x20 may flag the byte above it too, which the byte
  // by byte look below then clears).
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kTops = 0x8080808080808080ULL;
  for (; i + 8 <= size; i += 8) {
    uint64_t x;
    std::memcpy(&x, text + i, sizeof x);
    uint64_t odd = (x | (x - 0x20 * kOnes) | (x + kOnes)) & kTops;
    if (odd != 0) break;
  }
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) continue;
    if (Marks(c, keep, marked)) return true;
  }
  return false;
}

std::string_view ShowControls(std::string_view text, std::string& shown, const char* keep, Marked marked) {
  if (!HasControlsToShow(text.data(), text.size(), keep, marked)) return text;
  shown = ShowControls(std::string(text), keep, marked);
  return shown;
}

std::string ShowControls(const std::string& text, const char* keep, Marked marked) {
  // Most texts hold nothing to show: leave them as they are.
  if (!HasControlsToShow(text.data(), text.size(), keep, marked)) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (Marks(c, keep, marked)) Caret(out, c);
      else out.push_back(char(c));
      continue;
    }
    if (marked != Marked::kAllControls) {
      out.push_back(char(c));
      continue;
    }
    unsigned cp = 0;
    size_t n = Utf8Length(text, i, cp);
    if (n != 0) {
      if (cp >= 0x80 && cp <= 0x9F) {
        out += "M-";
        Caret(out, static_cast<unsigned char>(cp - 0x80));
      } else {
        out.append(text, i, n);
      }
      i += n - 1;
      continue;
    }
    if (c <= 0x9F) {
      out += "M-";
      Caret(out, static_cast<unsigned char>(c - 0x80));
      continue;
    }
    out.push_back(char(c));
  }
  return out;
}

}  // namespace platform
