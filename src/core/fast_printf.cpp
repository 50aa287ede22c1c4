#include "core/fast_printf.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/fixed_text.h"

namespace core {
namespace {

using Conversion = PrintfPlan::Conversion;

// Tested after each digit, so the running int reaches at most 255 * 10 + 9 = 2559 and cannot
// overflow, however many digits follow.
constexpr int kMaxField = 255;

// The text of one format's values, gathered in a buffer on the stack and
// handed to the string in a few large appends rather than one per field.
class Sink {
 public:
  static constexpr size_t kSize = 1024;
  explicit Sink(std::string& out) : out_(out) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { Flush(); }
  // Room for n characters, n at most kSize; Took(n) says how many went in.
  char* Room(size_t n) {
    if (used_ + n > kSize) Flush();
    return buf_ + used_;
  }
  void Took(size_t n) { used_ += n; }
  void Append(const char* s, size_t n) {
    if (n > kSize / 2) {
      Flush();
      out_.append(s, n);
      return;
    }
    std::memcpy(Room(n), s, n);
    used_ += n;
  }
  // The same for a text readable for kSlack bytes past its end.
  void AppendPadded(const char* s, size_t n);
  void Fill(size_t n, char c) {
    for (size_t part; n > 0; n -= part) {
      part = n < kSize / 2 ? n : kSize / 2;
      std::memset(Room(part), c, part);
      used_ += part;
    }
  }
  void Flush() {
    out_.append(buf_, used_);
    used_ = 0;
  }
  // Forgets what was gathered: the string is as it was at `size`.
  void Drop(size_t size) {
    used_ = 0;
    out_.resize(size);
  }

 private:
  std::string& out_;
  size_t used_ = 0;
  char buf_[kSize];
};

// Sign, digits and padding as printf lays out a number (digits of at most
// kMaxDigits characters). The fields of the lines of figures are short:
// their pieces are moved in blocks of a fixed size, which the compiler
// turns into a few stores, so the digits' buffer must be readable for
// kSlack bytes past them, and the sink gets kSlack bytes of room more.
constexpr size_t kMaxDigits = 400;
constexpr size_t kSlack = 24;
static_assert(kMaxField + kMaxDigits + kSlack + 1 <= Sink::kSize, "a number's field fits the sink");

void Sink::AppendPadded(const char* s, size_t n) {
  if (n > kSlack) {
    Append(s, n);
    return;
  }
  std::memcpy(Room(kSlack), s, kSlack);
  used_ += n;
}

void PutFill(char* w, char c, size_t n) {
  if (n <= 8) {
    const char block[8] = {c, c, c, c, c, c, c, c};
    std::memcpy(w, block, 8);
  } else {
    std::memset(w, c, n);
  }
}

void PutDigits(char* w, const char* digits, size_t n) {
  if (n <= kSlack) std::memcpy(w, digits, kSlack);
  else std::memcpy(w, digits, n);
}

[[gnu::always_inline]] inline void PutNumber(Sink& out, const Conversion& sp, bool negative, const char* digits, size_t n) {
  char sign = negative ? '-' : sp.plus ? '+' : sp.space ? ' ' : 0;
  size_t len = n + (sign ? 1 : 0);
  size_t fill = sp.width > 0 && size_t(sp.width) > len ? size_t(sp.width) - len : 0;
  char* w = out.Room(len + fill + kSlack);
  if (sp.left) {
    if (sign) *w++ = sign;
    PutDigits(w, digits, n);
    PutFill(w + n, ' ', fill);
  } else if (sp.zero) {
    if (sign) *w++ = sign;
    PutFill(w, '0', fill);
    PutDigits(w + fill, digits, n);
  } else {
    PutFill(w, ' ', fill);
    w += fill;
    if (sign) *w++ = sign;
    PutDigits(w, digits, n);
  }
  out.Took(len + fill);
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
// value is not of the kind the conversion takes. In line in the loops over
// a format's pieces: a line of figures is a dozen calls, and a call costs
// as much as the sign and padding of its value.
[[gnu::always_inline]] inline bool PutValue(Sink& out, const Conversion& sp, const PrintfArg& a) {
  switch (sp.conversion) {
    case 'd':
    case 'i': {
      if (a.kind != PrintfArg::kInt) return false;
      char buf[32 + kSlack];
      unsigned long long mag = a.i < 0 ? 0ULL - static_cast<unsigned long long>(a.i) : static_cast<unsigned long long>(a.i);
      auto r = std::to_chars(buf, buf + 32, mag);
      PutNumber(out, sp, a.i < 0, buf, size_t(r.ptr - buf));
      return true;
    }
    case 'f': {
      if (a.kind != PrintfArg::kDouble || !std::isfinite(a.d)) return false;
      char buf[kMaxDigits + kSlack];
      char* const end = buf + kMaxDigits;
      const int prec = sp.precision < 0 ? 6 : sp.precision;
      const char* digits = ExactFixedDigitsBefore(std::fabs(a.d), prec, end);
      size_t len = 0;
      if (digits) {
        len = size_t(end - digits);
      } else {
        auto r = std::to_chars(buf, end, std::fabs(a.d), std::chars_format::fixed, prec);
        if (r.ec != std::errc()) return false;
        digits = buf;
        len = size_t(r.ptr - buf);
      }
      PutNumber(out, sp, std::signbit(a.d), digits, len);
      return true;
    }
    case 's': {
      if (a.kind != PrintfArg::kText) return false;
      size_t len = a.n;
      if (sp.precision >= 0 && size_t(sp.precision) < len) len = size_t(sp.precision);
      size_t fill = sp.width > 0 && size_t(sp.width) > len ? size_t(sp.width) - len : 0;
      if (!sp.left) out.Fill(fill, ' ');
      out.Append(a.s, len);
      if (sp.left) out.Fill(fill, ' ');
      return true;
    }
    case 'c': {
      if (a.kind != PrintfArg::kChar) return false;
      size_t fill = sp.width > 1 ? size_t(sp.width) - 1 : 0;
      if (!sp.left) out.Fill(fill, ' ');
      out.Append(&a.c, 1);
      if (sp.left) out.Fill(fill, ' ');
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
  {
    Sink sink(result);
    size_t used = 0;
    const size_t n = format.size();
    for (size_t p = 0; p < n;) {
      if (format[p] != '%') {
        size_t next = format.find('%', p);
        if (next == std::string::npos) next = n;
        sink.Append(format.data() + p, next - p);
        p = next;
        continue;
      }
      ++p;
      if (p < n && format[p] == '%') {
        sink.Append("%", 1);
        ++p;
        continue;
      }
      Conversion sp;
      if (!ReadConversion(format, p, sp) || used >= count || !PutValue(sink, sp, args[used++])) return false;
    }
    if (used != count) return false;
  }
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
      piece.from = uint32_t(p + 1);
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
    if (piece.conversion == 0) {
      const uint32_t at = uint32_t(text_.size());
      text_.append(format_, piece.from, piece.length);
      piece.from = at;
      // Neighbouring pieces of text are one append.
      if (!pieces_.empty() && pieces_.back().conversion == 0) {
        pieces_.back().length += piece.length;
        continue;
      }
    }
    pieces_.push_back(piece);
  }
  text_.append(kSlack, '\0');
  known_ = true;
}

bool PrintfPlan::AppendTo(std::string& out, const PrintfArg* args, size_t count) const {
  if (!known_ || count != conversions_) return false;
  const size_t start = out.size();
  Sink sink(out);
  size_t used = 0;
  for (const Conversion& piece : pieces_) {
    if (piece.conversion == 0) {
      sink.AppendPadded(text_.data() + piece.from, piece.length);
    } else if (!PutValue(sink, piece, args[used++])) {
      sink.Drop(start);
      return false;
    }
  }
  return true;
}

}  // namespace core
