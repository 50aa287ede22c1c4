/*
 * Walks the format once from left to right: literal runs are copied, each "%" is parsed into a
 * Conversion, and the next argument is rendered by the branch of its letter. Both number branches
 * hand bare digits to PutNumber, which adds sign and padding; "%f" tries FixedByScaling first and
 * std::to_chars after it. The text grows in a local string that reaches the caller only at the
 * very end, so a refusal halfway leaves `out` as it was.
 */
#include "core/fast_printf.h"

#include <charconv>
#include <cmath>

namespace core {
namespace {

// Tested after each digit, so the running int reaches at most 255 * 10 + 9 = 2559 and cannot
// overflow, however many digits follow.
constexpr int kMaxField = 255;

struct Conversion {
  bool left = false, plus = false, space = false, zero = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: "%f" prints six decimals, "%.0f" none.
  int precision = -1;
};

void Pad(std::string& out, size_t n, char c) { out.append(n, c); }

// Sign, digits and padding as printf lays out a number.
void PutNumber(std::string& out, const Conversion& sp, bool negative, const char* digits, size_t n) {
  // A minus wins over both flags and plus wins over blank; 0 means no sign and takes no column.
  char sign = negative ? '-' : sp.plus ? '+' : sp.space ? ' ' : 0;
  size_t len = n + (sign ? 1 : 0);
  // Compared before subtracting, because the unsigned difference would wrap when the number is
  // wider than its field.
  size_t fill = sp.width > 0 && size_t(sp.width) > len ? size_t(sp.width) - len : 0;
  if (sp.left) {
    if (sign) out.push_back(sign);
    out.append(digits, n);
    Pad(out, fill, ' ');
  } else if (sp.zero) {
    // The sign goes ahead of the zeros: "%06d" of -42 gives "-00042".
    if (sign) out.push_back(sign);
    Pad(out, fill, '0');
    out.append(digits, n);
  } else {
    Pad(out, fill, ' ');
    if (sign) out.push_back(sign);
    out.append(digits, n);
  }
}

// Fixed notation of a finite, non-negative value by scaling and rounding
// once, when that cannot differ from the exact decimal rounding: the
// scaled value stays below 2^40 (its rounding error below 2^-13) and is
// not within 1/1000 of a tie. Everything else takes the exact path.
bool FixedByScaling(double a, int precision, char* buf, size_t& len) {
  static const double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (precision < 0 || precision > 9) return false;
  double scaled = a * kPow10[precision];
  if (!(scaled < 1099511627776.0)) return false;
  double whole = std::floor(scaled);
  double frac = scaled - whole;
  // 2.675 is stored slightly below that, yet times 100 it lands on 267.5: rounding here could give
  // 2.68 where the exact digits give 2.67.
  if (std::fabs(frac - 0.5) < 1e-3) return false;
  unsigned long long r = static_cast<unsigned long long>(whole) + (frac > 0.5 ? 1 : 0);
  char digits[24];
  size_t n = size_t(std::to_chars(digits, digits + sizeof digits, r).ptr - digits);
  size_t p = size_t(precision);
  len = 0;
  if (p == 0) {
    for (size_t i = 0; i < n; ++i) buf[len++] = digits[i];
    return true;
  }
  // Too few digits to reach the units place: 0.05 with precision 2 scales to "5", so "0.", one
  // zero and "5" are written.
  if (n <= p) {
    buf[len++] = '0';
    buf[len++] = '.';
    for (size_t i = n; i < p; ++i) buf[len++] = '0';
    for (size_t i = 0; i < n; ++i) buf[len++] = digits[i];
    return true;
  }
  // 1234.567 with precision 2 was rounded to 123457; the last two digits go behind the point,
  // giving "1234.57".
  for (size_t i = 0; i < n - p; ++i) buf[len++] = digits[i];
  buf[len++] = '.';
  for (size_t i = n - p; i < n; ++i) buf[len++] = digits[i];
  return true;
}

}  // namespace

bool FastPrintf(const std::string& format, const PrintfArg* args, size_t count, std::string& out) {
  std::string result;
  result.reserve(2 * format.size() + 64);
  size_t used = 0;
  const size_t n = format.size();
  for (size_t p = 0; p < n;) {
    char ch = format[p];
    if (ch != '%') {
      size_t next = format.find('%', p);
      if (next == std::string::npos) next = n;
      result.append(format, p, next - p);
      p = next;
      continue;
    }
    ++p;
    if (p < n && format[p] == '%') {
      result.push_back('%');
      ++p;
      continue;
    }
    Conversion sp;
    for (; p < n; ++p) {
      char f = format[p];
      if (f == '-') sp.left = true;
      else if (f == '+') sp.plus = true;
      else if (f == ' ') sp.space = true;
      else if (f == '0') sp.zero = true;
      else break;
    }
    while (p < n && format[p] >= '0' && format[p] <= '9') {
      sp.width = sp.width * 10 + (format[p++] - '0');
      if (sp.width > kMaxField) return false;
    }
    if (p < n && format[p] == '.') {
      ++p;
      sp.precision = 0;
      while (p < n && format[p] >= '0' && format[p] <= '9') {
        sp.precision = sp.precision * 10 + (format[p++] - '0');
        if (sp.precision > kMaxField) return false;
      }
    }
    // printf ignores "0" beside "-"; clearing it also lets "%-05s" pass the text branch, which
    // refuses zero fill.
    if (sp.left) sp.zero = false;
    bool sized = false;
    while (p < n && (format[p] == 'l' || format[p] == 'h')) {
      sized = true;
      ++p;
    }
    if (p >= n) return false;
    char conv = format[p++];
    // Must come before the read below, as `args` may be null when `count` is 0.
    if (used >= count) return false;
    const PrintfArg& a = args[used++];
    switch (conv) {
      case 'd':
      case 'i': {
        if (a.kind != PrintfArg::kInt) return false;
        if (sp.precision >= 0) return false;  // printf's minimum digits: rare, left to the general path
        char buf[32];
        // Negated as unsigned, since the lowest long long has no positive counterpart and negating
        // it signed would overflow.
        unsigned long long mag = a.i < 0 ? 0ULL - static_cast<unsigned long long>(a.i) : static_cast<unsigned long long>(a.i);
        auto r = std::to_chars(buf, buf + sizeof buf, mag);
        PutNumber(result, sp, a.i < 0, buf, size_t(r.ptr - buf));
        break;
      }
      case 'f': {
        if (sized || a.kind != PrintfArg::kDouble || !std::isfinite(a.d)) return false;
        char buf[400];
        int prec = sp.precision < 0 ? 6 : sp.precision;
        // The sign bit, unlike a test for below zero, keeps the minus of -0.0, as printf does.
        bool negative = std::signbit(a.d);
        size_t len = 0;
        if (!FixedByScaling(std::fabs(a.d), prec, buf, len)) {
          auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(a.d), std::chars_format::fixed, prec);
          // `buf` can be too small: 1e308 with "%.255f" needs 309 digits, a point and 255
          // decimals, 565 characters, and to_chars then reports an error.
          if (r.ec != std::errc()) return false;
          len = size_t(r.ptr - buf);
        }
        PutNumber(result, sp, negative, buf, len);
        break;
      }
      case 's': {
        if (sized || a.kind != PrintfArg::kText || sp.zero || sp.plus || sp.space) return false;
        size_t len = a.n;
        // Precision caps the text before padding is counted: "%-6.3s" of "ABCDE" gives "ABC" and
        // three blanks.
        if (sp.precision >= 0 && size_t(sp.precision) < len) len = size_t(sp.precision);
        size_t fill = sp.width > 0 && size_t(sp.width) > len ? size_t(sp.width) - len : 0;
        if (!sp.left) Pad(result, fill, ' ');
        result.append(a.s, len);
        if (sp.left) Pad(result, fill, ' ');
        break;
      }
      case 'c': {
        if (sized || a.kind != PrintfArg::kChar || sp.precision >= 0 || sp.zero || sp.plus || sp.space) return false;
        size_t fill = sp.width > 1 ? size_t(sp.width) - 1 : 0;
        if (!sp.left) Pad(result, fill, ' ');
        result.push_back(a.c);
        if (sp.left) Pad(result, fill, ' ');
        break;
      }
      default:
        return false;
    }
  }
  // Values left over mean the format does not fit its arguments, so the finished text is dropped.
  if (used != count) return false;
  out.swap(result);
  return true;
}

}  // namespace core
