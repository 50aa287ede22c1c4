#include "convert/price_text.h"

#include <cstdint>
#include <cstring>

#include <fmt/printf.h>

namespace convert {
namespace {

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000};
constexpr int kFastDecimals = 3;

// Writes the decimal digits of `value`, at least `atLeast` of them, ending
// just before `end`; returns where they begin.
template <class Unsigned>
char* DigitsIn(char* end, Unsigned value, int atLeast) {
  char* p = end;
  do {
    *--p = char('0' + value % 10);
    value /= 10;
    --atLeast;
  } while (value != 0 || atLeast > 0);
  return p;
}

// Prices and volumes fit 32 bits, whose division is the cheaper one.
char* DigitsBefore(char* end, uint64_t value, int atLeast) {
  return value <= UINT32_MAX ? DigitsIn(end, uint32_t(value), atLeast) : DigitsIn(end, value, atLeast);
}

}  // namespace

void AppendFixed(std::string& out, double value, int decimals) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = int((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  // The value is exactly mantissa * 2^exponent. Whole numbers from 2^52 up,
  // infinities and NaN are left to the general formatter: no price or
  // volume comes near them.
  const uint64_t mantissa = biased == 0 ? fraction : fraction | (uint64_t(1) << 52);
  const int exponent = biased == 0 ? -1074 : biased - 1075;
  if (decimals < 0 || decimals > kFastDecimals || biased == 0x7FF || exponent >= 0) {
    out += fmt::sprintf("%.*f", decimals, value);
    return;
  }
  // Scaled by 10^decimals the value is an exact binary fraction N / 2^shift;
  // printf rounds it to the nearest whole number, a tie to the even one.
  using u128 = unsigned __int128;
  const u128 scaled = u128(mantissa) * kPowersOfTen[decimals];  // below 2^63
  const int shift = -exponent;
  uint64_t whole = 0;
  if (shift < 64) {
    whole = uint64_t(scaled >> shift);
    const u128 rest = scaled - (u128(whole) << shift);
    const u128 half = u128(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }
  // From 2^64 on the scaled value is below a half (it is below 2^63), so it
  // rounds to 0, keeping its sign as printf does ("-0.000").
  const uint64_t unit = kPowersOfTen[decimals];
  char text[48];
  char* const end = text + sizeof text;
  char* begin = end;
  if (decimals > 0) {
    begin = DigitsBefore(end, whole % unit, decimals);
    *--begin = '.';
  }
  begin = DigitsBefore(begin, whole / unit, 1);
  if (negative) *--begin = '-';
  out.append(begin, size_t(end - begin));
}

void AppendHex(std::string& out, uint32_t value, int width, int digits) {
  char text[16];
  char* const end = text + sizeof text;
  char* p = end;
  do {
    *--p = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (end - p < digits && p > text) *--p = '0';
  const int n = int(end - p);
  if (width > n) out.append(size_t(width - n), ' ');
  out.append(p, size_t(n));
}

}  // namespace convert
