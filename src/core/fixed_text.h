// Fixed notation of a double with the digits printf("%.*f") gives in the
// C locale and the default rounding mode, without printf. The data files
// hold their figures as floats, and every line of figures the update
// writes shows a few of them with a precision of up to 6: the scaled value
// of such a figure is an exact integer division, so the digits come from
// integer arithmetic alone; anything else is left to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace core {

// Appends what snprintf(buf, n, "%.*f", precision, v) writes, for every
// double v and every precision >= 0 (NaN and infinities as printf shows
// them; a negative zero with its sign).
void AppendFixed(std::string& out, double v, int precision);

// The digits of a finite magnitude (v >= 0, no sign) in fixed notation,
// when they can be worked out exactly in integers: a precision of at most
// kMaxExactPrecision and v * 10^precision below 2^63. They are written
// backwards, ending just before `end`, with room for kExactFixedChars
// before it; the answer is where they begin, or nullptr when v is outside
// that range (the caller then formats it the general way). Inline, as the
// message formatter's fast path spends its time here.
inline constexpr int kMaxExactPrecision = 9;
inline constexpr size_t kExactFixedChars = 32;

namespace fixed_detail {
inline constexpr uint64_t kPow10[] = {1,         10,         100,         1000,         10000,
                               100000,    1000000,    10000000,    100000000,    1000000000};
static_assert(sizeof kPow10 / sizeof kPow10[0] == kMaxExactPrecision + 1, "a power for every precision");

// The largest m whose m * 10^p fits 64 bits.
inline constexpr uint64_t kMaxScaled[] = {
    ~uint64_t(0) / 1,        ~uint64_t(0) / 10,        ~uint64_t(0) / 100,        ~uint64_t(0) / 1000,
    ~uint64_t(0) / 10000,    ~uint64_t(0) / 100000,    ~uint64_t(0) / 1000000,    ~uint64_t(0) / 10000000,
    ~uint64_t(0) / 100000000, ~uint64_t(0) / 1000000000};

// 2^63 / 10^p, a little less so that a double just below it scales below 2^63.
inline constexpr double kLimit[] = {9.2e18, 9.2e17, 9.2e16, 9.2e15, 9.2e14, 9.2e13, 9.2e12, 9.2e11, 9.2e10, 9.2e9};
static_assert(sizeof kLimit / sizeof kLimit[0] == kMaxExactPrecision + 1, "a limit for every precision");

// "00" to "99": two digits a step.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace fixed_detail

[[gnu::always_inline]] inline char* ExactFixedDigitsBefore(double a, int precision, char* end) {
  if (precision < 0 || precision > kMaxExactPrecision) return nullptr;
  if (!(a >= 0) || !(a < fixed_detail::kLimit[precision])) return nullptr;  // also NaN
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
  // A float widened to a double has at most 24 significant bits: without
  // its trailing zero bits the scaled value mostly fits 64 bits.
  if (m != 0) {
    const int zeros = __builtin_ctzll(m);
    m >>= zeros;
    e += zeros;
  }
  uint64_t q = 0;
  if (e >= 0) {
    // A whole number below 2^63: shifting it cannot overflow.
    q = (m << e) * fixed_detail::kPow10[precision];
  } else if (e > -64 && m <= fixed_detail::kMaxScaled[precision]) {
    const uint64_t scaled = m * fixed_detail::kPow10[precision];
    const int shift = -e;
    const uint64_t half = uint64_t(1) << (shift - 1);
    const uint64_t rem = scaled & ((half << 1) - 1);
    q = scaled >> shift;
    if (rem > half || (rem == half && (q & 1))) ++q;
  } else {
    unsigned __int128 scaled = static_cast<unsigned __int128>(m) * fixed_detail::kPow10[precision];  // < 2^83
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
  // The digits from the last one back: the decimals, the point, then the
  // whole part (at least one digit).
  char* w = end;
  int decimals = precision;
  for (; decimals >= 2; decimals -= 2) {
    const char* pair = fixed_detail::kDigitPairs + 2 * (q % 100);
    *--w = pair[1];
    *--w = pair[0];
    q /= 100;
  }
  if (decimals == 1) {
    *--w = char('0' + q % 10);
    q /= 10;
  }
  if (precision > 0) *--w = '.';
  while (q >= 100) {
    const char* pair = fixed_detail::kDigitPairs + 2 * (q % 100);
    *--w = pair[1];
    *--w = pair[0];
    q /= 100;
  }
  if (q >= 10) {
    *--w = fixed_detail::kDigitPairs[2 * q + 1];
    *--w = fixed_detail::kDigitPairs[2 * q];
  } else {
    *--w = char('0' + q);
  }
  return w;
}

}  // namespace core
