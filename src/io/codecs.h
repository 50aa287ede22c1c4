// The number and date codecs of the data files. The rest of the program
// sees IEEE singles and date values only; these pure functions convert to
// and from Microsoft Binary Format singles (MetaStock), day numbers (CP and
// TT), TT scaled 16-bit prices and TT 24-bit counts. No state, no I/O.
//
// Date value: a single holding YYMMDD with YY = year - 1900 (921127.0 is
// 27 November 1992; 1261222.0 is 22 December 2026).
// Day number: 16-bit count of days, 61 = 1 March 1900, every fourth year a
// leap year; it keeps counting past 1999 (no century wrap), so 2026 dates
// get the numbers the files' other readers expect. Valid up to 2079.
#pragma once

#include <array>
#include <cstdint>

#include "io/coding.h"

namespace io {

using MbfBytes = std::array<uint8_t, 4>;  // b0 b1 b2 b3 in file order

// MBF bytes to the IEEE single with the same value (exact for every value
// the other direction produces from a normal single below 2^126).
// (Inline: every record read decodes seven of them.)
inline float MbfToIeee(const MbfBytes& in) {
  if (in[3] == 0) return 0.0f;  // covers all-zero as well
  uint32_t exponent = static_cast<uint8_t>(in[3] - 2);
  uint32_t bits = (static_cast<uint32_t>(in[2] & 0x80) << 24) | (exponent << 23) |
                  (static_cast<uint32_t>(in[2] & 0x7F) << 16) | (static_cast<uint32_t>(in[1]) << 8) | in[0];
  return BitsFloat(bits);
}
MbfBytes IeeeToMbf(float in);

struct DateParts {
  int16_t year = 0;  // years since 1900
  int16_t month = 0;
  int16_t day = 0;
};
// Splits a date value; a value that is not a finite date-sized number
// gives (0, 0, 0).
DateParts SplitDateValue(float value);
DateParts DayToDate(uint16_t n);
uint16_t DateToDay(int year, int month, int day);
// Day number (plus base) to date value, and back (minus base).
float DayToDateValue(uint16_t day, uint16_t base);
uint16_t DateValueToDay(float value, uint16_t base);

// The stored day of CP files is the day number minus this (1 = 1 Jan 1983).
constexpr uint16_t kCpDayBase = 30316;

// TT prices under the file's price code. Decode returns the value in
// extended precision; the caller stores it as a single.
long double TtPriceDecode(int16_t code, uint16_t stored);
// Out-of-range values give 65535, negative ones 0; codes neither table
// lists give 65535.
uint16_t TtPriceEncode(int16_t code, double value);
// True when TtPriceEncode can store prices under the code at all (codes
// below -18 and codes outside both tables store nothing but 65535).
bool TtPriceCodeWritable(int16_t code);

// TT 24-bit counts (volume, open interest), little-endian.
float Count24Decode(const uint8_t* bytes);
// Rounds to the nearest whole count; counts beyond the field's range are
// stored as the nearest value it holds (0 or 16,777,215).
void Count24Encode(double value, uint8_t* bytes);

}  // namespace io
