// Securities the program creates, read back by a reader of its own: every
// byte is decoded by hand from the file layouts (offsets, MBF singles, day
// numbers, TT hundredths and 24-bit counts), without the program's layout
// headers or codecs, as the files' other readers see them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/format_driver.h"
#include "support/temp_dir.h"

namespace io {
namespace {

using testsupport::TempDir;

// Writes a fixed list of days through the selected format family into a temporary directory,
// closes the handles, then loads the resulting files as byte strings and checks them at hard-coded
// offsets. One table of days feeds both sides: QuoteOf turns a day into the record that is
// written, while DateValue and DayNumber give the date the bytes must decode to. The decoders
// build on U8, so the files are read as little-endian whatever the host. Each test must call
// SelectFormat before it uses SelectedFamily, and reads the files after the security and directory
// are closed.
struct Day {
  int year, month, day;  // full year
  double open, high, low, close, volume, openInterest;
};

// Days that matter: both sides of every century question, leap days, and
// the last day a user may apply. Prices in quarters (exact in binary and
// in TT hundredths), volumes whole.
std::vector<Day> Days() {
  const int dates[][3] = {{1990, 1, 2},  {1992, 11, 27}, {1996, 2, 29}, {1999, 12, 31}, {2000, 1, 1},
                          {2000, 2, 28}, {2000, 2, 29},  {2000, 3, 1},  {2001, 3, 1},   {2010, 7, 9},
                          {2024, 2, 29}, {2026, 1, 2},   {2026, 12, 22}};
  std::vector<Day> out;
  int k = 0;
  for (const auto& d : dates) {
    // Each day gets its own prices and volume, so a record written in the wrong place shows up.
    // For k = 1 the low is 10.25, open 10.75, high 11.25, close 11.00, volume 2007 and open
    // interest 100.
    const double low = 10.0 + 0.25 * k;
    // Open interest cycles through 0, 100 and 200, so zero is written as well, which MBF encodes
    // as a special case.
    out.push_back({d[0], d[1], d[2], low + 0.5, low + 1.0, low, low + 0.75, 1000.0 * (k + 1) + 7, k % 3 * 100.0});
    ++k;
  }
  return out;
}

// Years from 2000 on give seven digits: 31 December 1999 is 991231 and 1 January 2000 is 1000101.
// All these values are below 2^24, so a float holds them exactly.
float DateValue(const Day& d) { return static_cast<float>((d.year - 1900) * 10000 + d.month * 100 + d.day); }

// Narrowing to float loses nothing for the values of Days(), which is why the tests can compare
// with exact equality.
QuoteRecord QuoteOf(const Day& d) {
  QuoteRecord q;
  q.date = DateValue(d);
  q.open = static_cast<float>(d.open);
  q.high = static_cast<float>(d.high);
  q.low = static_cast<float>(d.low);
  q.close = static_cast<float>(d.close);
  q.volume = static_cast<float>(d.volume);
  q.openInterest = static_cast<float>(d.openInterest);
  return q;
}

// --- the hand reader --------------------------------------------------

int U8(const std::string& b, size_t at) { return static_cast<unsigned char>(b.at(at)); }
int U16(const std::string& b, size_t at) { return U8(b, at) | (U8(b, at + 1) << 8); }
// The cast to int16_t brings back the sign: bytes FF FF read as -1, where U16 gives 65535.
int S16(const std::string& b, size_t at) { return static_cast<int16_t>(U16(b, at)); }
uint32_t U32(const std::string& b, size_t at) {
  // The upper half is widened to unsigned before the shift, since shifting a large int value by 16
  // could overflow.
  return static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}
double Ieee(const std::string& b, size_t at) {
  const uint32_t u = U32(b, at);
  float f;
  // The bits are copied, not converted, so the float has exactly the stored pattern.
  std::memcpy(&f, &u, 4);
  return f;
}
// MBF: b3 is the exponent (value = 0.1mmm... x 2^(b3 - 128)), bit 7 of b2
// the sign, 23 mantissa bits after an implicit leading one.
double Mbf(const std::string& b, size_t at) {
  const int exponent = U8(b, at + 3);
  // A zero exponent byte means zero whatever the mantissa bytes hold, so it is tested before the
  // implicit one is added.
  if (exponent == 0) return 0.0;
  const long mantissa = 0x800000L | (static_cast<long>(U8(b, at + 2) & 0x7F) << 16) | (U8(b, at + 1) << 8) | U8(b, at);
  // The mantissa is a 24-bit integer, hence the extra 24. Bytes 00 00 20 84 give mantissa 0xA00000
  // and exponent 132, so 10485760 x 2^-20 = 10.
  const double v = std::ldexp(static_cast<double>(mantissa), exponent - 128 - 24);
  return (U8(b, at + 2) & 0x80) ? -v : v;
}
// Calendar days from 1 March 1900 (day number 61), Gregorian.
long DaysFromCivil(int y, int m, int d) {
  // January and February count as the end of the previous year, which puts the leap day last. 29
  // February 2000 gives 730484 and 1 March 2000 gives 730485.
  y -= m <= 2;
  const long era = y / 400;
  const long yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0 for
  // March, 31 for April, 61 for May.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}
// Starting at 61 counts a 29 February 1900 that the Gregorian calendar lacks, so the result fits
// this numbering only from 1 March 1900 on.
long DayNumber(const Day& d) { return DaysFromCivil(d.year, d.month, d.day) - DaysFromCivil(1900, 3, 1) + 61; }
int Count24(const std::string& b, size_t at) { return U8(b, at) | (U8(b, at + 1) << 8) | (U8(b, at + 2) << 16); }

// Adding n blanks before the cut makes the result exactly n long for both shorter and longer text.
std::string Padded(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

// --- MetaStock ----------------------------------------------------------

// Another program's directory: two securities, highest file number 5, a
// header whose unused bytes hold something.
std::string ForeignMaster() {
  std::string m(53 * 3, '\0');
  m[0] = 2;
  m[2] = 5;
  for (int i = 4; i < 53; ++i) m[i] = static_cast<char>(i);
  // The filler differs between the two records, so a moved or swapped record is noticed. Their
  // first bytes are 0x27 and 0x2E, far above the header's 5, so the numbers 6 and 7 expected later
  // must follow from the header.
  for (int r = 1; r <= 2; ++r)
    for (int i = 0; i < 53; ++i) m[53 * r + i] = static_cast<char>(0x20 + r * 7 + i);
  return m;
}

TEST(IndependentReader, MetaStockSecuritiesTheProgramCreates) {
  TempDir dir;
  const std::string foreign = ForeignMaster();
  dir.Write("MASTER", foreign);
  SelectFormat(0);
  const std::vector<Day> days = Days();

  struct Made {
    const char* symbol;
    const char* name;
    int fields;
  } const made[] = {{"FIVE", "FIVE FIELDS INC", 5}, {"SEVEN", "SEVEN FIELDS", 7}};
  DirectoryHandle d = SelectedFamily().OpenDirectory(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  for (const Made& m : made) {
    SecurityEntry e;
    std::strncpy(e.symbol, m.symbol, sizeof e.symbol - 1);
    std::strncpy(e.name, m.name, sizeof e.name - 1);
    e.period = 'D';
    e.flag = ' ';
    e.fieldCount = static_cast<uint8_t>(m.fields);
    // Both dates start at the first day; the master is later expected to end at the last day, so
    // the writes must have moved the last date.
    e.firstDate = e.lastDate = DateValue(days.front());
    SecurityHandle s = SelectedFamily().CreateSecurity(d, e);
    ASSERT_NE(s, nullptr) << m.symbol;
    // For this family the return value is the record length in bytes, 20 or 28; CP returns 1 and
    // TT 16.
    for (const Day& day : days) ASSERT_EQ(SelectedFamily().WriteRecord(s, QuoteOf(day)), 4 * m.fields);
    ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  }
  ASSERT_EQ(SelectedFamily().CloseDirectory(d), 0);

  const std::string master = dir.Read("MASTER");
  // One header, the two foreign records and the two new ones, 53 bytes each.
  ASSERT_EQ(master.size(), 53u * 5);
  EXPECT_EQ(S16(master, 0), 4);  // securities
  EXPECT_EQ(S16(master, 2), 7);  // highest file number
  EXPECT_EQ(master.substr(4, 49), foreign.substr(4, 49));
  EXPECT_EQ(master.substr(53, 106), foreign.substr(53, 106));

  for (int k = 0; k < 2; ++k) {
    const Made& m = made[k];
    SCOPED_TRACE(m.symbol);
    const size_t at = 53 * (3 + k);
    const int n = 6 + k;
    EXPECT_EQ(U8(master, at + 0), n);
    EXPECT_EQ(U16(master, at + 1), 101);  // the file type peers write
    EXPECT_EQ(U8(master, at + 3), 4 * m.fields);
    EXPECT_EQ(U8(master, at + 4), m.fields);
    EXPECT_EQ(U16(master, at + 5), 0);
    EXPECT_EQ(master.substr(at + 7, 16), Padded(m.name, 16));
    EXPECT_EQ(U16(master, at + 23), 0);
    EXPECT_EQ(Mbf(master, at + 25), DateValue(days.front()));
    EXPECT_EQ(Mbf(master, at + 29), DateValue(days.back()));
    EXPECT_EQ(master[at + 33], 'D');
    EXPECT_EQ(U16(master, at + 34), 0);
    EXPECT_EQ(master.substr(at + 36, 14), Padded(m.symbol, 14));
    EXPECT_EQ(master[at + 50], ' ');  // as in peers' records
    EXPECT_EQ(master[at + 51], ' ');
    EXPECT_EQ(U8(master, at + 52), 0);

    const std::string dat = dir.Read("F" + std::to_string(n) + ".DAT");
    const size_t len = 4 * m.fields;
    // The header takes up one record length, so 13 days make 14 units: 280 bytes with five fields,
    // 392 with seven.
    ASSERT_EQ(dat.size(), len * (days.size() + 1));
    for (size_t i = 0; i < len; ++i) {
      if (i == 2 || i == 3) continue;  // the count word
      EXPECT_EQ(U8(dat, i), 0) << "header byte " << i;
    }
    // The count word includes the header, so 13 days are stored as 14.
    EXPECT_EQ(S16(dat, 2), static_cast<int>(days.size()) + 1);
    for (size_t r = 0; r < days.size(); ++r) {
      const Day& day = days[r];
      const size_t p = len * (r + 1);
      SCOPED_TRACE(r);
      EXPECT_EQ(Mbf(dat, p), DateValue(day));
      // A five-field record has no open and no open interest, so high follows the date directly.
      std::vector<double> want = m.fields == 7
                                     ? std::vector<double>{day.open, day.high, day.low, day.close, day.volume,
                                                           day.openInterest}
                                     : std::vector<double>{day.high, day.low, day.close, day.volume};
      for (size_t f = 0; f < want.size(); ++f) EXPECT_EQ(Mbf(dat, p + 4 * (f + 1)), want[f]) << "field " << f + 1;
    }
    const std::string dop = dir.Read("F" + std::to_string(n) + ".DOP");
    EXPECT_EQ(dop, m.fields == 7 ? "\"DATE\",0,0\r\n\"OPEN\",3,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n"
                                   "\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n\"OI\",0,0\r\n"
                                 : "\"DATE\",0,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n");
  }
}

// --- CP -------------------------------------------------------------------

TEST(IndependentReader, CpSecurityTheProgramCreates) {
  TempDir dir;
  SelectFormat(1);
  const std::vector<Day> days = Days();
  DirectoryHandle d = SelectedFamily().OpenDirectory(dir.path().c_str());
  SecurityEntry e;
  std::strncpy(e.symbol, "ABC", sizeof e.symbol - 1);
  e.period = 'D';
  e.fieldCount = 7;
  SecurityHandle s = SelectedFamily().CreateSecurity(d, e);
  ASSERT_NE(s, nullptr);
  for (const Day& day : days) ASSERT_EQ(SelectedFamily().WriteRecord(s, QuoteOf(day)), 1);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);

  const std::string pro = dir.Read("ABC.PRO");
  // There is no header: a record is a two-byte day and six four-byte singles, 26 bytes.
  ASSERT_EQ(pro.size(), 26u * days.size());
  for (size_t r = 0; r < days.size(); ++r) {
    const Day& day = days[r];
    const size_t p = 26 * r;
    SCOPED_TRACE(r);
    // 1 January 1983 is day 30317 in DayNumber's count, hence the offset of 30316. It keeps 22
    // December 2026, day 46378, at 16062, within a signed word.
    EXPECT_EQ(S16(pro, p) + 30316, DayNumber(day));  // 1 is 1 January 1983
    EXPECT_EQ(Ieee(pro, p + 2), day.open);
    EXPECT_EQ(Ieee(pro, p + 6), day.high);
    EXPECT_EQ(Ieee(pro, p + 10), day.low);
    EXPECT_EQ(Ieee(pro, p + 14), day.close);
    EXPECT_EQ(Ieee(pro, p + 18), day.volume);
    EXPECT_EQ(Ieee(pro, p + 22), day.openInterest);
  }
}

// --- TT -------------------------------------------------------------------

TEST(IndependentReader, TtSecurityTheProgramCreates) {
  TempDir dir;
  SelectFormat(2);
  const std::vector<Day> days = Days();
  DirectoryHandle d = SelectedFamily().OpenDirectory(dir.path().c_str());
  SecurityEntry e;
  std::strncpy(e.symbol, "ABC", sizeof e.symbol - 1);
  e.period = 'D';
  e.fieldCount = 7;
  SecurityHandle s = SelectedFamily().CreateSecurity(d, e);
  ASSERT_NE(s, nullptr);
  for (const Day& day : days) ASSERT_EQ(SelectedFamily().WriteRecord(s, QuoteOf(day)), 16);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);

  const std::string ttd = dir.Read("ABC.TTD");
  // A 16-byte header precedes the records, which hold a two-byte day, four two-byte prices and two
  // three-byte counts.
  ASSERT_EQ(ttd.size(), 16u * (days.size() + 1));
  EXPECT_EQ(S16(ttd, 0), 2);  // hundredths
  for (size_t i = 2; i < 16; ++i) EXPECT_EQ(U8(ttd, i), i == 7 ? 0xA5 : 0) << "header byte " << i;
  for (size_t r = 0; r < days.size(); ++r) {
    const Day& day = days[r];
    const size_t p = 16 + 16 * r;
    SCOPED_TRACE(r);
    // Read unsigned, because even the first day, 2 January 1990, is 32875 and would be negative as
    // a signed word.
    EXPECT_EQ(U16(ttd, p), DayNumber(day));
    // Prices are stored as whole hundredths, so an open of 10.50 must read as 1050.
    EXPECT_EQ(U16(ttd, p + 2), std::lround(day.open * 100));
    EXPECT_EQ(U16(ttd, p + 4), std::lround(day.high * 100));
    EXPECT_EQ(U16(ttd, p + 6), std::lround(day.low * 100));
    EXPECT_EQ(U16(ttd, p + 8), std::lround(day.close * 100));
    // Low byte first: a volume of 13007 is stored as CF 32 00.
    EXPECT_EQ(Count24(ttd, p + 10), std::lround(day.volume));
    EXPECT_EQ(Count24(ttd, p + 13), std::lround(day.openInterest));
  }
}

}  // namespace
}  // namespace io
