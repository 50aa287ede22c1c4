#include "core/fast_printf.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/fixed_text.h"

namespace core {
namespace {

using Conversion = PrintfPlan::Conversion;

constexpr int kMaxField = 255;

// Sign, digits and padding as printf lays out a number, put together in
// one piece (digits of at most kMaxDigits characters).
constexpr size_t kMaxDigits = 400;
void PutNumber(std::string& out, const Conversion& sp, bool negative, const char* digits, size_t n) {
  char field[kMaxField + kMaxDigits + 1];
  char sign = negative ? '-' : sp.plus ? '+' : sp.space ? ' ' : 0;
  size_t len = n + (sign ? 1 : 0);
  size_t fill = sp.width > 0 && size_t(sp.width) > len ? size_t(sp.width) - len : 0;
  char* w = field;
  if (sp.left) {
    if (sign) *w++ = sign;
    std::memcpy(w, digits, n);
    w += n;
    std::memset(w, ' ', fill);
    w += fill;
  } else if (sp.zero) {
    if (sign) *w++ = sign;
    std::memset(w, '0', fill);
    w += fill;
    std::memcpy(w, digits, n);
    w += n;
  } else {
    std::memset(w, ' ', fill);
    w += fill;
    if (sign) *w++ = sign;
    std::memcpy(w, digits, n);
    w += n;
  }
  out.append(field, size_t(w - field));
}

// Reads the conversion after a '%' at format[p] (p just past it); false
// for one FastPrintf does not know. "%%" is a piece of literal text.
bool ReadConversion(const std::string& format, size_t& p, Conversion& sp) {
  const size_t n = format.size();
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
  if (sp.left) sp.zero = false;
  while (p < n && (format[p] == 'l' || format[p] == 'h')) {
    sp.sized = true;
    ++p;
  }
  if (p >= n) return false;
  sp.conversion = format[p++];
  switch (sp.conversion) {
    case 'd':
    case 'i':
      return sp.precision < 0;  // printf's minimum digits: rare, left to the general path
    case 'f':
      return !sp.sized;
    case 's':
      return !sp.sized && !sp.zero && !sp.plus && !sp.space;
    case 'c':
      return !sp.sized && sp.precision < 0 && !sp.zero && !sp.plus && !sp.space;
    default:
      return false;
  }
}

// One value through a conversion ReadConversion accepted; false when the
// value is not of the kind the conversion takes.
bool PutValue(std::string& out, const Conversion& sp, const PrintfArg& a) {
  switch (sp.conversion) {
    case 'd':
    case 'i': {
      if (a.kind != PrintfArg::kInt) return false;
      char buf[32];
      unsigned long long mag = a.i < 0 ? 0ULL - static_cast<unsigned long long>(a.i) : static_cast<unsigned long long>(a.i);
      auto r = std::to_chars(buf, buf + sizeof buf, mag);
      PutNumber(out, sp, a.i < 0, buf, size_t(r.ptr - buf));
      return true;
    }
    case 'f': {
      if (a.kind != PrintfArg::kDouble || !std::isfinite(a.d)) return false;
      char buf[kMaxDigits];
      int prec = sp.precision < 0 ? 6 : sp.precision;
      size_t len = ExactFixedDigits(std::fabs(a.d), prec, buf);
      if (len == 0) {
        auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(a.d), std::chars_format::fixed, prec);
        if (r.ec != std::errc()) return false;
        len = size_t(r.ptr - buf);
      }
      PutNumber(out, sp, std::signbit(a.d), buf, len);
      return true;
    }
    case 's': {
      if (a.kind != PrintfArg::kText) return false;
      size_t len = a.n;
      if (sp.precision >= 0 && size_t(sp.precision) < len) len = size_t(sp.precision);
      size_t fill = sp.width > 0 && size_t(sp.width) > len ? size_t(sp.width) - len : 0;
      if (!sp.left) out.append(fill, ' ');
      out.append(a.s, len);
      if (sp.left) out.append(fill, ' ');
      return true;
    }
    case 'c': {
      if (a.kind != PrintfArg::kChar) return false;
      size_t fill = sp.width > 1 ? size_t(sp.width) - 1 : 0;
      if (!sp.left) out.append(fill, ' ');
      out.push_back(a.c);
      if (sp.left) out.append(fill, ' ');
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool FastPrintf(const std::string& format, const PrintfArg* args, size_t count, std::string& out) {
  std::string result;
  result.reserve(2 * format.size() + 64);
  size_t used = 0;
  const size_t n = format.size();
  for (size_t p = 0; p < n;) {
    if (format[p] != '%') {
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
    if (!ReadConversion(format, p, sp) || used >= count || !PutValue(result, sp, args[used++])) return false;
  }
  if (used != count) return false;
  out.swap(result);
  return true;
}

PrintfPlan::PrintfPlan(std::string format) : format_(std::move(format)) {
  const size_t n = format_.size();
  for (size_t p = 0; p < n;) {
    Conversion piece;
    if (format_[p] != '%') {
      size_t next = format_.find('%', p);
      if (next == std::string::npos) next = n;
      piece.from = uint32_t(p);
      piece.length = uint32_t(next - p);
      p = next;
    } else if (p + 1 < n && format_[p + 1] == '%') {
      piece.from = uint32_t(p);
      piece.length = 1;
      p += 2;
    } else {
      ++p;
      if (!ReadConversion(format_, p, piece)) {
        pieces_.clear();
        return;
      }
      ++conversions_;
    }
    // Neighbouring pieces of text are one append.
    if (piece.conversion == 0 && !pieces_.empty() && pieces_.back().conversion == 0 &&
        pieces_.back().from + pieces_.back().length == piece.from)
      pieces_.back().length += piece.length;
    else
      pieces_.push_back(piece);
  }
  known_ = true;
}

bool PrintfPlan::AppendTo(std::string& out, const PrintfArg* args, size_t count) const {
  if (!known_ || count != conversions_) return false;
  const size_t start = out.size();
  size_t used = 0;
  for (const Conversion& piece : pieces_) {
    if (piece.conversion == 0) {
      out.append(format_, piece.from, piece.length);
    } else if (!PutValue(out, piece, args[used++])) {
      out.resize(start);
      return false;
    }
  }
  return true;
}

}  // namespace core
