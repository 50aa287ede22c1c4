#include "update/html_text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/fixed_text.h"

namespace update {

namespace {

// The length of the UTF-8 sequence at text[i] and its codepoint; 0 when
// the bytes there are no well-formed sequence.
size_t Utf8At(const std::string& text, size_t i, uint32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  size_t n = 0;
  uint32_t min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Codepoints an HTML page may not carry as text: controls other than tab,
// line feed and carriage return, C1 controls and the noncharacters.
bool Refused(uint32_t cp) {
  if (cp < 0x20) return cp != '\t' && cp != '\n' && cp != '\r';
  if (cp >= 0x7F && cp <= 0x9F) return true;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return true;
  return (cp & 0xFFFE) == 0xFFFE;
}

void PutCodepoint(std::string& out, uint32_t cp) {
  if (Refused(cp)) cp = 0xFFFD;
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  do {
    hex.insert(hex.begin(), kHex[cp & 15]);
    cp >>= 4;
  } while (cp != 0);
  out += "&#x" + hex + ";";
}

// The bytes that stand in a page as they are.
constexpr std::array<bool, 256> PlainBytes() {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[size_t(c)] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

// AppendHtmlEscaped of a text that is not plain.
void AppendEscapedEach(std::string& out, const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
          if (Refused(c)) PutCodepoint(out, c);
          else out += char(c);
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = Utf8At(text, i, cp);
    if (n == 0) {
      PutCodepoint(out, c);  // a byte of a DOS name, read as Latin-1
      ++i;
    } else if (Refused(cp)) {
      PutCodepoint(out, cp);
      i += n;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
}

}  // namespace

bool IsPlainText(std::string_view text) {
  for (char c : text)
    if (!kPlain[static_cast<unsigned char>(c)]) return false;
  return true;
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(out, text);
  return out;
}

void AppendHtmlEscaped(std::string& out, const std::string& text) {
  // Most names are plain printable ASCII: they go over whole.
  if (IsPlainText(text)) {
    out += text;
    return;
  }
  AppendEscapedEach(out, text);
}

void PageText::Flush() {
  out_.append(buf_, size_t(at_ - buf_));
  at_ = buf_;
}

void PageText::Escaped(const std::string& text) {
  const size_t n = text.size();
  if (n <= kSize) {
    // Copied as it is checked; taken back when it is not plain.
    char* p = Room(n);
    bool plain = true;
    for (size_t i = 0; i < n; ++i) {
      const char c = text[i];
      plain &= kPlain[static_cast<unsigned char>(c)];
      p[i] = c;
    }
    if (plain) {
      at_ = p + n;
      return;
    }
  } else if (IsPlainText(text)) {
    Add(std::string_view(text));
    return;
  }
  Flush();
  AppendEscapedEach(out_, text);
}

void PageText::Fixed(double v, int decimals, bool plus) {
  const bool negative = std::signbit(v);
  const char sign = negative ? '-' : plus ? '+' : '\0';
  // The digits end a block's length before the buffer does, so that they
  // are moved as one block of a fixed size (a few moves, not a call).
  char digits[2 * core::kExactFixedChars];
  char* const end = digits + core::kExactFixedChars;
  const char* first = std::isfinite(v) ? core::ExactFixedDigitsBefore(std::fabs(v), decimals, end) : nullptr;
  if (first) {
    char* w = Room(core::kExactFixedChars + 1);
    if (sign) *w++ = sign;
    std::memcpy(w, first, core::kExactFixedChars);
    at_ = w + (end - first);
    return;
  }
  // Far beyond the figures of a day, or no number: as printf writes it.
  if (plus && !negative) Add('+');
  Flush();
  core::AppendFixed(out_, v, decimals);
}

void PageText::IsoDate(long d) {
  if (d < 0 || d > 99999999) {
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(d / 10000), int(d / 100 % 100), int(d % 100));
    Add(std::string_view(text, n > 0 ? size_t(n) : 0));
    return;
  }
  char* p = Room(10);
  const auto two = [](char* at, long v) {
    at[0] = char('0' + v / 10);
    at[1] = char('0' + v % 10);
  };
  const long year = d / 10000;
  two(p, year / 100);
  two(p + 2, year % 100);
  p[4] = '-';
  two(p + 5, d / 100 % 100);
  p[7] = '-';
  two(p + 8, d % 100);
  at_ = p + 10;
}

}  // namespace update
