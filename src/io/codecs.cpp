/*
 * Converts between the in-memory values (IEEE singles, YYMMDD date values, prices, counts) and the
 * forms the data files store. Dates take two steps: a date value is split into year, month and
 * day, and these are turned into a day number, with the way back in reverse. Each price code
 * selects a scale that decoding and encoding must share, so a change to one switch needs the same
 * change in the other and in the writable check. Encoders signal no errors: prices and counts
 * saturate, while day numbers wrap at 16 bits.
 */
#include "io/codecs.h"

#include <cmath>

#include "io/coding.h"

namespace io {

// MBF keeps the sign below the exponent byte, and its exponent is 2 higher: 1.0f (0x3F800000,
// exponent 127) becomes 00 00 00 81. Zero needs its own exit, since an exponent byte of 0 is what
// MbfToIeee reads as zero.
MbfBytes IeeeToMbf(float in) {
  uint32_t bits = FloatBits(in);
  MbfBytes out{0, 0, 0, 0};
  if (bits == 0) return out;
  uint32_t exponent = (bits >> 23) & 0xFF;
  out[3] = static_cast<uint8_t>(exponent + 2);
  out[2] = static_cast<uint8_t>(((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F));
  out[1] = static_cast<uint8_t>(bits >> 8);
  out[0] = static_cast<uint8_t>(bits);
  return out;
}

namespace {

// The split of a value with a fraction, in floating point: each remainder
// is exact (it needs no more bits than the value), and the quotients never
// round across a whole number in double.
DateParts SplitFractionalDateValue(float value) {
  DateParts p;
  const float kTenThousand = 10000.0f;
  const float kHundred = 100.0f;
  int32_t year = static_cast<int32_t>(std::trunc(static_cast<double>(value) / kTenThousand));
  // 921127.5 leaves 1127.5 after year 92, then 27.5 after month 11, and day 27.
  float rest = static_cast<float>(static_cast<double>(value) - static_cast<double>(year) * kTenThousand);
  int32_t month = static_cast<int32_t>(std::trunc(static_cast<double>(rest) / kHundred));
  float rest2 = static_cast<float>(static_cast<double>(rest) - static_cast<double>(month) * kHundred);
  int32_t day = static_cast<int32_t>(std::trunc(rest2));
  p.year = static_cast<int16_t>(year);
  p.month = static_cast<int16_t>(month);
  p.day = static_cast<int16_t>(day);
  return p;
}

}  // namespace

DateParts SplitDateValue(float value) {
  DateParts p;
  // A damaged date must not turn into an out-of-range conversion.
  if (!(std::fabs(value) < 2.0e9f)) return p;  // also NaN
  // Stored dates are whole numbers: integer division truncates towards
  // zero as the floating-point split does, at a fraction of its cost.
  const int32_t n = static_cast<int32_t>(value);
  // A value that changes on the round trip through int32 has a fraction.
  if (static_cast<float>(n) != value) return SplitFractionalDateValue(value);
  const int32_t rest = n % 10000;
  p.year = static_cast<int16_t>(n / 10000);
  p.month = static_cast<int16_t>(rest / 100);
  p.day = static_cast<int16_t>(rest % 100);
  return p;
}

// Inverse of DateToDay. Years run from March, so a leap day falls at the end and needs no special
// case. 30317 gives t = 30257, y = 82, r = 307, m = 10, d = 1: 1 January 1983.
DateParts DayToDate(uint16_t n) {
  // The subtraction wraps at 16 bits, so numbers 0 to 59 come out as days in mid-2079.
  int32_t t = static_cast<uint16_t>(n - 60);
  int32_t y = (4 * t - 1) / 1461;
  int32_t r = ((4 * t - 1) - 1461 * y + 4) / 4;
  int32_t m = (5 * r - 3) / 153;
  int32_t d = ((5 * r - 3) - 153 * m + 5) / 5;
  int32_t month;
  if (m < 10) {
    month = m + 3;
  } else {
    // January and February close the March-based year, so they belong to the next calendar year.
    month = m - 9;
    y = y + 1;
  }
  DateParts p;
  p.year = static_cast<int16_t>(y);
  p.month = static_cast<int16_t>(month);
  p.day = static_cast<int16_t>(d);
  return p;
}

uint16_t DateToDay(int year, int month, int day) {
  int32_t m, y;
  if (month > 2) {
    m = month - 3;
    y = year;
  } else {
    m = month + 9;
    y = year - 1;
  }
  // Counting on past 1999: the files' other readers number 2000 onwards
  // continuously, so no remainder by 100 here.
  int32_t n = (y * 1461) / 4 + (153 * m + 2) / 5 + day + 60;
  return static_cast<uint16_t>(n);
}

float DayToDateValue(uint16_t day, uint16_t base) {
  uint16_t n = static_cast<uint16_t>(day + base);
  DateParts p = DayToDate(n);
  // The sum stays far below 2^24, so the single holds it exactly.
  float v = static_cast<float>(p.year) * 10000.0f;
  v = v + static_cast<float>(p.month * 100);
  v = v + static_cast<float>(p.day);
  return v;
}

uint16_t DateValueToDay(float value, uint16_t base) {
  DateParts p = SplitDateValue(value);
  // A date before the base wraps to a large number instead of going negative.
  return static_cast<uint16_t>(DateToDay(p.year, p.month, p.day) - base);
}

namespace {

long double Pow10(int n) {
  long double v = 1.0L;
  for (int i = 0; i < n; ++i) v *= 10.0L;
  return v;
}

long double Pow2(int n) {
  long double v = 1.0L;
  for (int i = 0; i < n; ++i) v *= 2.0L;
  return v;
}

// Just under one half, so an exact half rounds down: 12.5 under code 0 stores 12.
constexpr long double kRound = 0.49999L;

uint16_t Store(long double x) {
  // Inside each code's limit the sum stays below 65536 but for rounding at
  // the very top; the field saturates instead of wrapping to 0.
  long double t = std::trunc(x);
  if (t >= 65535.0L) return 65535;
  if (t <= 0.0L) return 0;
  return static_cast<uint16_t>(t);
}

}  // namespace

long double TtPriceDecode(int16_t code, uint16_t stored) {
  int32_t c = code;
  int32_t l = stored;
  if (c >= 10 && c < 100) {
    // The tens digit lifts the range by 30000 steps: 500 under code 12 is 30500 / 100 = 305. A
    // stored 0 stays 0.
    if (stored != 0) l = stored + (c / 10) * 30000;
    c = c % 10;
  }
  const long double L = l;
  switch (c) {
    case 0: return L;
    case 1: return L / 10.0L;
    case 2: return L / 100.0L;
    case 3: return L / 1000.0L;
    case 4: return L / 10000.0L;
    case 5: return L / 100000.0L;
    case 100: return L * 100.0L;
    case 1000: return L * 1000.0L;
    // Codes -1 to -7 pack the whole part and a count of fractions as decimal digits: 10116 under
    // code -5 is 101 + 16/32 = 101.5.
    case -1: return (l / 10) + (l % 10) * 0.5L;
    case -2: return (l / 10) + (l % 10) * 0.25L;
    case -3: return (l / 10) + (l % 10) * 0.125L;
    case -4: return (l / 100) + (l % 100) * 0.0625L;
    case -5: return (l / 100) + (l % 100) * 0.03125L;
    case -6: return (l / 100) + (l % 100) * 0.015625L;
    case -7: return (l / 1000) + (l % 1000) * 0.0078125L;
    default: break;
  }
  const long double v = stored;
  if (c <= -10 && c >= -19) return v / Pow2(-c - 10);
  if (c == -20) return v;
  if (c < -20) return v / (2.0L * Pow10(-c - 21));
  return 0.0L;
}

uint16_t TtPriceEncode(int16_t code, double value) {
  int32_t c = code;
  long double x = value;
  if (c >= 10 && c < 100) {
    // Takes off what decoding adds, in price units: 305 under code 12 becomes 5 and stores 500. A
    // price below the offset turns negative and stores 0.
    if (x > 0) x = x - static_cast<long double>((c / 10) * 30000) / Pow10(c % 10);
    c = c % 10;
  }
  if (x < 0) return 0;
  if (c <= -10) {
    // Indexed by -c - 10. The limits of 0 for -19 and -20 admit no price, so these codes can be
    // read but not written.
    static const long double kLimits[] = {65535, 32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 0, 0};
    if (c < -20) return 65535;  // no encoding is defined below -20
    long double limit = kLimits[-c - 10];
    if (x < limit) return Store(x * Pow2(-c - 10) + kRound);
    return 65535;
  }
  long double w = std::trunc(x);
  long double f = x - w;
  switch (c) {
    case 0: return x < 65536.0L ? Store(x + kRound) : 65535;
    case 1: return x < 6553.6L ? Store(10.0L * x + kRound) : 65535;
    case 2: return x < 655.36L ? Store(100.0L * x + kRound) : 65535;
    case 3: return x < 65.536L ? Store(1000.0L * x + kRound) : 65535;
    case 4: return x < 6.5536L ? Store(10000.0L * x + kRound) : 65535;
    case 5: return x < 0.65536L ? Store(100000.0L * x + kRound) : 65535;
    case 100: return x < 6553600.0L ? Store(x / 100.0L + kRound) : 65535;
    case 1000: return x < 65536000.0L ? Store(x / 1000.0L + kRound) : 65535;
    // A fraction rounding up to a whole needs no carry: 10.9 under code -1 stores 102, which
    // decodes as 10 + 2 * 0.5 = 11.
    case -1: return x < 6554.0L ? Store(std::trunc(10.0L * w + kRound) + std::trunc(2.0L * f + kRound)) : 65535;
    case -2: return x < 6554.0L ? Store(std::trunc(10.0L * w + kRound) + std::trunc(4.0L * f + kRound)) : 65535;
    case -3: return x <= 6553.625L ? Store(std::trunc(10.0L * w + kRound) + std::trunc(8.0L * f + kRound)) : 65535;
    case -4: return x < 656.0L ? Store(std::trunc(100.0L * w + kRound) + std::trunc(16.0L * f + kRound)) : 65535;
    case -5: return x < 656.0L ? Store(std::trunc(100.0L * w + kRound) + std::trunc(32.0L * f + kRound)) : 65535;
    case -6: return x <= 655.546875L ? Store(std::trunc(100.0L * w + kRound) + std::trunc(64.0L * f + kRound)) : 65535;
    case -7: return x <= 65.546875L ? Store(std::trunc(1000.0L * w + kRound) + std::trunc(128.0L * f + kRound)) : 65535;
    default: return 65535;
  }
}

// Must list the same codes as TtPriceEncode; a ones digit of 6 to 9 has no scale there.
bool TtPriceCodeWritable(int16_t code) {
  int32_t c = code;
  if (c >= 10 && c < 100) c = c % 10;
  if (c >= 0 && c <= 5) return true;
  if (c == 100 || c == 1000) return true;
  if (c >= -7 && c <= -1) return true;
  return c <= -10 && c >= -18;
}

float Count24Decode(const uint8_t* bytes) {
  return static_cast<float>(bytes[0] + 256 * bytes[1] + 65536 * bytes[2]);
}

void Count24Encode(double value, uint8_t* bytes) {
  double n = std::trunc(value + 0.5);
  uint32_t stored;
  if (!(n > 0)) {
    stored = 0;  // also NaN
  } else if (n >= 16777215.0) {
    stored = 16777215;
  } else {
    stored = static_cast<uint32_t>(n);
  }
  bytes[0] = static_cast<uint8_t>(stored);
  bytes[1] = static_cast<uint8_t>(stored >> 8);
  bytes[2] = static_cast<uint8_t>(stored >> 16);
}

}  // namespace io
