#include "core/fixed_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace core {
namespace {

constexpr uint64_t kPow10[] = {1,         10,         100,         1000,         10000,
                               100000,    1000000,    10000000,    100000000,    1000000000};
static_assert(sizeof kPow10 / sizeof kPow10[0] == kMaxExactPrecision + 1, "a power for every precision");

// 2^63 / 10^p, a little less so that a double just below it scales below 2^63.
constexpr double LimitFor(int p) { return 9.2e18 / double(kPow10[p]); }

}  // namespace

size_t ExactFixedDigits(double a, int precision, char* buf) {
  if (precision < 0 || precision > kMaxExactPrecision) return 0;
  if (!(a >= 0) || !(a < LimitFor(precision))) return 0;  // also NaN
  // a = m * 2^e with m a whole number of at most 53 bits.
  uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  int biased = int(bits >> 52);  // the sign bit is clear
  int e = -1074;
  if (biased != 0) {
    m |= uint64_t(1) << 52;
    e = biased - 1075;
  }
  uint64_t q = 0;
  if (e >= 0) {
    // A whole number below 2^63: shifting it cannot overflow.
    q = (m << e) * kPow10[precision];
  } else {
    unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPow10[precision];  // < 2^83
    int shift = -e;
    if (shift >= 127) {
      q = 0;  // far below half a unit of the last digit
    } else {
      unsigned __int128 one = static_cast<unsigned __int128>(1) << shift;
      unsigned __int128 half = one >> 1;
      unsigned __int128 rem = scaled & (one - 1);
      q = static_cast<uint64_t>(scaled >> shift);
      if (rem > half || (rem == half && (q & 1))) ++q;
    }
  }
  char digits[24];
  size_t n = size_t(std::to_chars(digits, digits + sizeof digits, q).ptr - digits);
  size_t p = size_t(precision);
  size_t len = 0;
  if (p == 0) {
    std::memcpy(buf, digits, n);
    return n;
  }
  if (n <= p) {
    buf[len++] = '0';
    buf[len++] = '.';
    for (size_t i = n; i < p; ++i) buf[len++] = '0';
    std::memcpy(buf + len, digits, n);
    return len + n;
  }
  std::memcpy(buf, digits, n - p);
  len = n - p;
  buf[len++] = '.';
  std::memcpy(buf + len, digits + (n - p), p);
  return len + p;
}

void AppendFixed(std::string& out, double v, int precision) {
  if (precision < 0) precision = 6;  // as printf takes a negative precision given through '*'
  char buf[kExactFixedChars];
  size_t n = std::isfinite(v) ? ExactFixedDigits(std::fabs(v), precision, buf) : 0;
  if (n > 0) {
    if (std::signbit(v)) out.push_back('-');
    out.append(buf, n);
    return;
  }
  int need = std::snprintf(nullptr, 0, "%.*f", precision, v);
  if (need <= 0) return;
  size_t at = out.size();
  out.resize(at + size_t(need) + 1);
  std::snprintf(&out[at], size_t(need) + 1, "%.*f", precision, v);
  out.resize(at + size_t(need));
}

}  // namespace core
