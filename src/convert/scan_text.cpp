#include "convert/scan_text.h"

#include <cstring>

#include <charconv>
#include <cmath>
#include <limits>

namespace convert {

std::string ScreenText(const char* line, int length) {
  size_t size = length > 0 ? size_t(length) : 0;
  size_t skip = 0;
  while (skip < size && line[skip] == '\f') ++skip;
  std::string s(line + skip, size - skip);
  // The LF stays while the CR before it goes: "12\r\n" becomes "12\n". A CR with no LF after it is
  // dropped as well.
  if (s.size() >= 2 && s[s.size() - 2] == '\r' && s.back() == '\n') s.erase(s.size() - 2, 1);
  else if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

const char* From(const std::string& s, size_t column) {
  // A column past the end gives the string's terminating NUL. The pointer lasts only while the
  // string is neither changed nor destroyed.
  return s.c_str() + (column < s.size() ? column : s.size());
}

char At(const std::string& s, size_t column) {
  if (column >= s.size()) return ' ';
  char c = s[column];
  return (c == '\n' || c == '\r') ? ' ' : c;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

void TextScanner::SkipSpace() {
  while (pos_ < length_ && IsScanSpace(text_[pos_])) ++pos_;
}

bool TextScanner::Long(int32_t& value) {
  size_t p = pos_;
  while (p < length_ && IsScanSpace(text_[p])) ++p;
  bool negative = false;
  if (p < length_ && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
  size_t digits = p;
  int64_t v = 0;
  // One more than the largest int32_t, so that -2147483648 can still be held before the sign is
  // applied.
  const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  while (p < length_ && text_[p] >= '0' && text_[p] <= '9') {
    // Growth stops at the limit, so the 64-bit value cannot overflow, yet the remaining digits are
    // still consumed.
    if (v < limit) v = v * 10 + (text_[p] - '0');
    ++p;
  }
  if (p == digits) return false;
  if (v > limit) v = limit;
  v = negative ? -v : v;
  // Only the positive side can be one too large: 2147483648 becomes 2147483647.
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  value = int32_t(v);
  pos_ = p;
  return true;
}

namespace {

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits with at most one '.' and no exponent, 15 digits or fewer: the
// digits make a whole number a double holds exactly, and so does the power
// of ten it is divided by, so the one rounding of the division gives the
// nearest double, as from_chars does. False for anything else.
bool QuickDecimal(const char* first, const char* last, double& value) {
  uint64_t digits = 0;
  int count = 0;
  int decimals = -1;
  for (const char* p = first; p < last; ++p) {
    if (*p == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (*p < '0' || *p > '9' || ++count > 15) return false;
    digits = digits * 10 + uint64_t(*p - '0');
    if (decimals >= 0) ++decimals;
  }
  value = double(digits);
  if (decimals > 0) value /= kExactPowersOfTen[decimals];
  return true;
}

}  // namespace

bool TextScanner::Float(float& value) {
  size_t p = pos_;
  while (p < length_ && IsScanSpace(text_[p])) ++p;
  // The usual price (a few digits, a point, no exponent) in one pass: the
  // digits and the power of ten are exact in a double, so its one rounding
  // gives what QuickDecimal gives. Anything else takes the general path.
  {
    const char* const t = text_;
    const size_t n = length_;
    size_t q = p;
    bool negative = false;
    if (q < n && (t[q] == '+' || t[q] == '-')) negative = t[q++] == '-';
    uint64_t digits = 0;
    const size_t firstDigit = q;
    while (q < n && static_cast<unsigned char>(t[q] - '0') <= 9) digits = digits * 10 + unsigned(t[q++] - '0');
    size_t count = q - firstDigit;
    int decimals = -1;
    if (q < n && t[q] == '.') {
      const size_t point = ++q;
      while (q < n && static_cast<unsigned char>(t[q] - '0') <= 9) digits = digits * 10 + unsigned(t[q++] - '0');
      decimals = static_cast<int>(q - point);
      count += q - point;
    }
    const bool exponent = q < n && (t[q] == 'e' || t[q] == 'E');
    if (count > 0 && count <= 15 && !exponent) {
      double d = double(digits);
      if (decimals > 0) d /= kExactPowersOfTen[decimals];
      if (negative) d = -d;
      value = float(d);
      pos_ = q;
      return true;
    }
  }
  size_t start = p;
  if (p < length_ && (text_[p] == '+' || text_[p] == '-')) ++p;
  size_t mantissa = p;
  while (p < length_ && text_[p] >= '0' && text_[p] <= '9') ++p;
  size_t intDigits = p - mantissa;
  size_t fracDigits = 0;
  if (p < length_ && text_[p] == '.') {
    size_t q = p + 1;
    while (q < length_ && text_[q] >= '0' && text_[q] <= '9') ++q;
    fracDigits = q - p - 1;
    if (intDigits + fracDigits > 0) p = q;
  }
  if (intDigits + fracDigits == 0) return false;
  if (p < length_ && (text_[p] == 'e' || text_[p] == 'E')) {
    size_t q = p + 1;
    if (q < length_ && (text_[q] == '+' || text_[q] == '-')) ++q;
    size_t expDigits = q;
    while (q < length_ && text_[q] >= '0' && text_[q] <= '9') ++q;
    if (q > expDigits) p = q;
  }
  // from_chars takes no leading '+'.
  const char* first = text_ + start;
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  double d = 0;
  if (QuickDecimal(first, text_ + p, d)) {
    // the same double from_chars gives, without its general path
  } else if (auto result = std::from_chars(first, text_ + p, d, std::chars_format::general);
             result.ec == std::errc::result_out_of_range) {
    // Beyond a double: what the C library gives, infinity or zero by the
    // exponent's sign.
    const char* e = first;
    while (e < text_ + p && *e != 'e' && *e != 'E') ++e;
    bool shrinks = e + 1 < text_ + p && e[1] == '-';
    d = shrinks ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return false;
  }
  // A number no float holds is no price: refused, never turned into an
  // infinity that would pass every check and be written as "inf".
  if (!(std::fabs(d) <= double(std::numeric_limits<float>::max()))) return false;
  if (negative) d = -d;
  value = float(d);
  pos_ = p;
  return true;
}

bool TextScanner::Literal(char c) {
  if (pos_ < length_ && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  return false;
}

bool TextScanner::Word(std::string& word, size_t maxChars) {
  size_t p = pos_;
  while (p < length_ && IsScanSpace(text_[p])) ++p;
  size_t start = p;
  while (p < length_ && !IsScanSpace(text_[p]) && p - start < maxChars) ++p;
  // Also the result when maxChars is 0.
  if (p == start) return false;
  word.assign(text_ + start, p - start);
  pos_ = p;
  return true;
}

}  // namespace convert
