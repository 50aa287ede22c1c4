/*
 * Checks the conversions between stored bytes and numbers: MBF singles, date values, day numbers,
 * coded prices and 24-bit counts. Tables of worked values pin down the edge cases, and most are
 * run by loops that name the failing row. Where a table would be too thin, a sweep takes over: MBF
 * singles and hundredths prices go out and back, the date split is held against a floating-point
 * reference, and day numbers against a separately written calendar. The tests share only small
 * helpers and case structs, so they can run in any order.
 */
#include "io/codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace io {
namespace {

// Comparing bit patterns tells 0.0f from -0.0f, which == would treat as equal. The copy through
// memcpy avoids reading a float through a pointer of another type, which is undefined behaviour.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The MBF bytes run from the lowest mantissa byte to the exponent byte, with the sign in the top
// bit of the third. For 12.34, the exponent byte 0x84 (132) means 2^(132-129) = 8, and the
// mantissa 0x4570A4 / 2^23 = 0.5425, so the value is 8 * 1.5425. The IEEE exponent field for the
// same number is 130, two less.
struct MbfCase {
  const char* id;
  MbfBytes mbf;
  float value;
};

TEST(MbfCodec, WorkedValuesBothWays) {
  const MbfCase cases[] = {
      {"one", {0x00, 0x00, 0x00, 0x81}, 1.0f},
      {"two", {0x00, 0x00, 0x00, 0x82}, 2.0f},
      {"minus one", {0x00, 0x00, 0x80, 0x81}, -1.0f},
      {"date 1992", {0x70, 0xE2, 0x60, 0x94}, 921127.0f},
      {"date 2000", {0x50, 0x2A, 0x74, 0x94}, 1000101.0f},
      {"date 2026", {0x30, 0xF5, 0x19, 0x95}, 1261222.0f},
      {"fixture first date", {0x40, 0x4A, 0x06, 0x95}, 1100104.0f},
      {"price", {0xA4, 0x70, 0x45, 0x84}, 12.34f},
      {"zero", {0x00, 0x00, 0x00, 0x00}, 0.0f},
  };
  for (const MbfCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Bits(MbfToIeee(c.mbf)), Bits(c.value));
    EXPECT_EQ(IeeeToMbf(c.value), c.mbf);
  }
}

// These patterns convert one way only: they all collapse to +0.0f, whose own encoding is four zero
// bytes, so the original mantissa cannot come back.
TEST(MbfCodec, ZeroExponentByteIsZeroWhateverTheMantissa) {
  EXPECT_EQ(Bits(MbfToIeee({0x12, 0x34, 0x56, 0x00})), 0u);
  EXPECT_EQ(Bits(MbfToIeee({0x00, 0x00, 0x80, 0x00})), 0u);  // no negative zero either
}

// The sign bit is kept and the exponent field 0 is raised by two like any other, so the result is
// not the all-zero pattern that +0.0f gets. Decoding takes the two off again and restores the
// sign.
TEST(MbfCodec, NegativeZeroBecomesTheTinyValueWithExponentTwo) {
  EXPECT_EQ(IeeeToMbf(-0.0f), (MbfBytes{0x00, 0x00, 0x80, 0x02}));
  EXPECT_EQ(Bits(MbfToIeee({0x00, 0x00, 0x80, 0x02})), Bits(-0.0f));
}

TEST(MbfCodec, EveryNormalSingleBelowTwoToThe126RoundTripsExactly) {
  // A walk over exponents and mantissa patterns, both signs.
  for (uint32_t e = 1; e < 253; ++e) {
    // Empty, lowest bit only, two alternating patterns and all ones: a lost, shifted or rounded
    // mantissa bit shows up in at least one. Exponent field 0 is left out of the walk because zero
    // and the subnormals are not normal singles.
    for (uint32_t m : {0u, 1u, 0x2AAAAAu, 0x555555u, 0x7FFFFFu}) {
      for (uint32_t s : {0u, 1u}) {
        // Sign, exponent and mantissa are put together as an IEEE single: s = 1, e = 127, m = 0
        // gives 0xBF800000, which is -1.0f.
        uint32_t bits = (s << 31) | (e << 23) | m;
        float f;
        std::memcpy(&f, &bits, 4);
        ASSERT_EQ(Bits(MbfToIeee(IeeeToMbf(f))), bits) << std::hex << bits;
      }
    }
  }
}

// A date value is year * 10000 + month * 100 + day, with years counted from 1900. So 1261222
// splits into 126, 12 and 22, which is 22 December 2026.
struct SplitCase {
  const char* id;
  float value;
  int year, month, day;
};

// The split does not validate: month 13 comes through unchanged, so callers must check ranges
// themselves. Values that are not finite or are far too large give 0/0/0, which is also what a
// zero value gives.
TEST(DateValue, Split) {
  const SplitCase cases[] = {
      {"1992", 921127.0f, 92, 11, 27},
      {"first of 2000", 1000101.0f, 100, 1, 1},
      {"2026", 1261222.0f, 126, 12, 22},
      {"1960", 600101.0f, 60, 1, 1},
      {"month 13 is kept for the caller to reject", 921327.0f, 92, 13, 27},
      {"zero", 0.0f, 0, 0, 0},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
      {"infinite", std::numeric_limits<float>::infinity(), 0, 0, 0},
      {"far too large", 1.0e30f, 0, 0, 0},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.id);
    DateParts p = SplitDateValue(c.value);
    EXPECT_EQ(p.year, c.year);
    EXPECT_EQ(p.month, c.month);
    EXPECT_EQ(p.day, c.day);
  }
}

// The split done wholly in floating point, as dates were split before the
// integer path: the reference the split must agree with on every value.
DateParts FloatingSplit(float value) {
  // The early return below hands this back untouched, so the comparison relies on a new DateParts
  // being 0/0/0.
  DateParts p;
  if (!std::isfinite(value) || std::fabs(value) >= 2.0e9f) return p;
  // Truncation is towards zero at each step, so a negative value gives negative parts: -921127
  // gives year -92, leaves -1127, then month -11 and day -27. Rounding down instead would give
  // year -93.
  int32_t year = static_cast<int32_t>(std::trunc(static_cast<double>(value) / 10000.0f));
  float rest = static_cast<float>(static_cast<double>(value) - static_cast<double>(year) * 10000.0f);
  int32_t month = static_cast<int32_t>(std::trunc(static_cast<double>(rest) / 100.0f));
  float rest2 = static_cast<float>(static_cast<double>(rest) - static_cast<double>(month) * 100.0f);
  // Narrowing to 16 bits is part of the expected result: 327680000 has year 32768, which becomes
  // -32768, and 655360000 has year 65536, which becomes 0.
  p.year = static_cast<int16_t>(year);
  p.month = static_cast<int16_t>(month);
  p.day = static_cast<int16_t>(static_cast<int32_t>(std::trunc(rest2)));
  return p;
}

::testing::AssertionResult SplitsAsFloatingPoint(float value) {
  const DateParts got = SplitDateValue(value);
  const DateParts want = FloatingSplit(value);
  if (got.year == want.year && got.month == want.month && got.day == want.day)
    return ::testing::AssertionSuccess();
  // The bits are printed along with the value because decimal output is rounded and may not
  // identify the exact float that failed.
  return ::testing::AssertionFailure() << "value " << value << " (bits " << std::hex << Bits(value) << std::dec
                                       << ") split " << got.year << "/" << got.month << "/" << got.day
                                       << ", floating point " << want.year << "/" << want.month << "/" << want.day;
}

TEST(DateValue, SplitAgreesWithTheFloatingPointSplitAtTheEdges) {
  const float cases[] = {
      1991231.0f, 1000000.0f, 999999.0f, 9999.0f, 10000.0f, 99.0f, 100.0f, 1.0f, 0.0f, -0.0f,
      -1.0f, -99.0f, -100.0f, -10000.0f, -921127.0f, -1991231.0f,
      // fractions: the same truncation towards zero at each step
      921127.5f, 921127.25f, 9999.999f, 0.5f, -0.5f, -921127.75f, 99.99f, 100.01f,
      // whole numbers past 2^24 (steps of 2 and more), years past int16
      16777216.0f, 16777218.0f, 19991232.0f, 327679999.0f, 327680000.0f, 655360000.0f,
      1999999872.0f, 2.0e9f, -2.0e9f, 1999999999.0f, -1999999872.0f,
      // tiny and special values
      1.0e-30f, -1.0e-30f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
      std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(),
  };
  // EXPECT lets every edge value report its own failure, while the long sweeps use ASSERT to stop
  // at the first.
  for (float v : cases) EXPECT_TRUE(SplitsAsFloatingPoint(v));
}

// The whole numbers stay far below 2^24, so each converts to float exactly and no date is skipped
// or tested twice.
TEST(DateValue, SplitAgreesWithTheFloatingPointSplitOverAWideSweep) {
  // Every whole number of the dates in use, both signs...
  for (int32_t n = -2200000; n <= 2200000; ++n) ASSERT_TRUE(SplitsAsFloatingPoint(static_cast<float>(n)));
  // ...and a walk over all bit patterns (fractions, every exponent, NaNs).
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 251) {
    float f;
    // The counter is 64 bits wide so that it can pass 0xFFFFFFFF and end the loop; a 32-bit one
    // would wrap round for ever. The odd step of 251 keeps the low mantissa bits changing over
    // about 17 million patterns.
    const uint32_t b = static_cast<uint32_t>(bits);
    std::memcpy(&f, &b, 4);
    ASSERT_TRUE(SplitsAsFloatingPoint(f));
  }
}

struct DayCase {
  const char* id;
  int year, month, day;
  uint16_t number;
};

// Each row is checked in both directions. The numbers run on through the century, 36525 to 36526,
// and through 29 February 2000; the last row is the largest value a uint16_t can hold.
TEST(DayNumber, WorkedValuesAndDatesAfter1999) {
  const DayCase cases[] = {
      {"first supported day", 0, 3, 1, 61},
      {"1983", 83, 1, 1, 30317},
      {"1992", 92, 11, 27, 33935},
      {"end of 1999", 99, 12, 31, 36525},
      {"first of 2000", 100, 1, 1, 36526},
      {"leap day 2000", 100, 2, 29, 36585},
      {"March 2000 counts on", 100, 3, 1, 36586},
      {"2026", 126, 12, 22, 46378},
      {"last day a 16-bit number holds", 179, 6, 4, 65535},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(DateToDay(c.year, c.month, c.day), c.number);
    DateParts p = DayToDate(c.number);
    EXPECT_EQ(p.year, c.year);
    EXPECT_EQ(p.month, c.month);
    EXPECT_EQ(p.day, c.day);
  }
}

// Days since 1 March 1900 by the proleptic Gregorian calendar, written
// independently of the code under test.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  // Here z counts days from 1 January 1970, and the shift moves day 0 to 1 March of year 0. With
  // years starting in March, the leap day falls at the end of a year. For z = -25508 the sum is
  // 693960, which works out as era 4, year 300 of the era and day 0 of that year: 1 March 1900.
  z += 719468;
  // An era is 400 years, or 146097 days. Subtracting 146096 first makes the division round down
  // for negative z.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // From March on, five months span 153 days, so this gives the month with March as 0 and needs no
  // table of month lengths.
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February are months 10 and 11 of the March-based year, so they belong to the next
  // calendar year.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

TEST(DayNumber, AgreesWithTheCalendarFrom1900To2079June) {
  // 1 March 1900 is day 61; from there one number per calendar day.
  const int64_t march1900 = -25508;  // days from 1970-01-01
  // n is an int because a uint16_t could never exceed 65535, and the loop would not end.
  for (int n = 61; n <= 65535; ++n) {
    int y, m, d;
    CivilFromDays(march1900 + (n - 61), y, m, d);
    DateParts p = DayToDate(static_cast<uint16_t>(n));
    ASSERT_EQ(p.year, y - 1900) << n;
    ASSERT_EQ(p.month, m) << n;
    ASSERT_EQ(p.day, d) << n;
    ASSERT_EQ(DateToDay(y - 1900, m, d), n) << y << "-" << m << "-" << d;
  }
}

// The base is subtracted from the day number when storing and added back when reading: 921127 is
// day 33935, and 33935 - 30316 = 3619. With base 0 the plain day number is used.
TEST(DayNumber, DateValueConversions) {
  EXPECT_EQ(DayToDateValue(1, kCpDayBase), 830101.0f);
  EXPECT_EQ(DateValueToDay(921127.0f, kCpDayBase), 3619);
  EXPECT_EQ(DayToDateValue(3619, kCpDayBase), 921127.0f);
  EXPECT_EQ(DateValueToDay(1261222.0f, 0), 46378);
  EXPECT_EQ(DayToDateValue(46378, 0), 1261222.0f);
  EXPECT_EQ(DateValueToDay(1261222.0f, kCpDayBase), 46378 - 30316);
}

struct PriceCase {
  const char* id;
  int16_t code;
  uint16_t stored;
  double value;
};

// Codes 0 to 5 divide by a power of ten. Codes -1 to -7 keep the numerator in the last digits:
// 1235 with -3 is 123 and 5/8, and 12127 with -7 is 12 and 127/128. Codes -11 to -19 divide by a
// power of two, so 1024 with -19 is 1024/512. Code 12 adds an offset, 300 + 5/100, except that a
// stored 0 stays 0.
TEST(TtPrice, DecodeTable) {
  const PriceCase cases[] = {
      {"whole", 0, 1234, 1234.0},
      {"tenths", 1, 1234, 123.4},
      {"hundredths", 2, 1234, 12.34},
      {"thousandths", 3, 1234, 1.234},
      {"code 4", 4, 1234, 0.1234},
      {"code 5", 5, 1234, 0.01234},
      {"hundreds", 100, 12, 1200.0},
      {"thousands", 1000, 12, 12000.0},
      {"halves", -1, 1231, 123.5},
      {"quarters", -2, 1233, 123.75},
      {"eighths", -3, 1235, 123.625},
      {"sixteenths", -4, 12315, 123.9375},
      {"32nds", -5, 12331, 123.96875},
      {"64ths", -6, 12363, 123.984375},
      {"128ths", -7, 12127, 12.9921875},
      {"binary whole", -10, 1000, 1000.0},
      {"binary halves", -11, 3, 1.5},
      {"512ths", -19, 1024, 2.0},
      {"code -20", -20, 777, 777.0},
      {"below -20", -21, 10, 5.0},
      {"below -20 again", -22, 10, 0.5},
      {"offset code", 12, 5, 300.05},
      {"offset code, zero stays zero", 12, 0, 0.0},
      {"offset code 31", 31, 100, 9010.0},
      {"unknown code", 7, 1234, 0.0},
  };
  for (const PriceCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_FLOAT_EQ(static_cast<float>(TtPriceDecode(c.code, c.stored)), static_cast<float>(c.value));
  }
}

// Results are clamped, not wrapped: 700.00 in hundredths would need 70000 and stores 65535, and
// negative prices store 0. Adding 0.49999 before truncation sends 1234.5 down to 1234. Unsupported
// codes also give 65535, so that result alone does not tell an overflow from a bad code.
TEST(TtPrice, EncodeTable) {
  const PriceCase cases[] = {
      {"hundredths", 2, 1234, 12.34},
      {"hundredths too large", 2, 65535, 700.0},
      {"negative", 2, 0, -1.0},
      {"eighths", -3, 1235, 123.625},
      {"eighths at the limit", -3, 65535, 6553.625},
      {"halves", -1, 1231, 123.5},
      {"quarters", -2, 1233, 123.75},
      {"128ths", -7, 12127, 12.9921875},
      {"offset code", 12, 5, 300.05},
      {"offset code below its offset", 12, 0, 100.0},
      {"whole", 0, 1234, 1234.4},
      {"a half rounds down (0.49999)", 0, 1234, 1234.5},
      {"just above a half rounds up", 0, 1235, 1234.5001},
      {"rounding at the top saturates", 0, 65535, 65535.7},
      {"hundreds", 100, 12, 1200.0},
      {"thousands", 1000, 12, 12000.0},
      {"binary halves", -11, 3, 1.5},
      {"binary over its limit", -11, 65535, 40000.0},
      {"code -19 stores nothing", -19, 65535, 1.0},
      {"unknown code", 7, 65535, 1.0},
      {"below -20 undefined", -21, 65535, 1.0},
  };
  for (const PriceCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(TtPriceEncode(c.code, c.value), c.stored);
  }
}

TEST(TtPrice, HundredthsRoundTripEveryStoredValue) {
  for (uint32_t v = 0; v <= 65535; ++v) {
    // Going through float is deliberate strain: the price loses precision there, and the encoder's
    // rounding must still recover the exact stored number.
    float f = static_cast<float>(TtPriceDecode(2, static_cast<uint16_t>(v)));
    ASSERT_EQ(TtPriceEncode(2, f), v) << v;
  }
}

// Being readable does not make a code writable: -19, -20 and -21 all decode above but are refused
// here.
TEST(TtPrice, WritableCodes) {
  for (int16_t c : {0, 1, 2, 5, 12, 35, 100, 1000, -1, -7, -10, -18}) EXPECT_TRUE(TtPriceCodeWritable(c)) << c;
  for (int16_t c : {6, 9, 16, 99, -8, -9, -19, -20, -21, 101}) EXPECT_FALSE(TtPriceCodeWritable(c)) << c;
}

// The count is stored lowest byte first: 1234567 is 0x12D687, hence 87, D6, 12. Unlike prices, an
// exact half rounds up, so 0.5 stores 1.
TEST(Count24, EncodeAndDecode) {
  uint8_t b[3];
  Count24Encode(1234567.4, b);
  EXPECT_EQ(b[0], 0x87);
  EXPECT_EQ(b[1], 0xD6);
  EXPECT_EQ(b[2], 0x12);
  EXPECT_EQ(Count24Decode(b), 1234567.0f);

  // Beyond the field: the nearest count it holds, never a wrapped one.
  struct {
    double value;
    uint8_t b0, b1, b2;
  } const edges[] = {{16777216.0, 0xFF, 0xFF, 0xFF}, {1.0e12, 0xFF, 0xFF, 0xFF}, {-5.0, 0, 0, 0},
                     {0.5, 1, 0, 0},                 {0.4, 0, 0, 0},            {16777215.0, 0xFF, 0xFF, 0xFF}};
  for (const auto& e : edges) {
    Count24Encode(e.value, b);
    EXPECT_EQ(b[0], e.b0) << e.value;
    EXPECT_EQ(b[1], e.b1) << e.value;
    EXPECT_EQ(b[2], e.b2) << e.value;
  }
}

}  // namespace
}  // namespace io
