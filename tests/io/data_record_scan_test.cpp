// The verification's pass over a data file's bytes (ScanDataRecords)
// against the record-by-record reading it stands for: a record passes
// exactly when decoding it gives sound numbers where the update checks
// them, a plausible whole date later than the one before, and encoding it
// again gives its bytes; and the lowest low and highest high it folds in
// are those of a loop over the decoded records, ties to the earliest.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "io/metastock_layout.h"

namespace {

using namespace io;
using namespace io::metastock;

constexpr int kLatestYear = 126;

// The record-by-record reading's verdict on one record after `previous`.
bool ReadingKeeps(const uint8_t* p, int fields, float previous, bool first) {
  QuoteRecord r;
  DecodeDataRecord(p, fields, r);
  const float limit = FLT_MAX / 4;
  std::vector<float> checked = {r.high, r.low, r.close, r.volume};
  if (fields == 7) {
    checked.push_back(r.open);
    checked.push_back(r.openInterest);
  }
  for (float v : checked)
    if (!(std::fabs(v) <= limit)) return false;
  if (!(std::fabs(r.date) < 2.0e9f) || float(int32_t(r.date)) != r.date) return false;
  const int32_t n = int32_t(r.date);
  const int y = n / 10000, m = n % 10000 / 100, d = n % 100;
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 60 || y > kLatestYear) return false;
  if (!first && !(r.date > previous)) return false;
  uint8_t again[kMaxRecordLength] = {};
  EncodeDataRecord(r, fields, again);
  return std::memcmp(again, p, size_t(4 * fields)) == 0;
}

std::vector<uint8_t> Records(int fields, const std::vector<QuoteRecord>& days) {
  std::vector<uint8_t> bytes(days.size() * size_t(4 * fields));
  for (size_t i = 0; i < days.size(); ++i) EncodeDataRecord(days[i], fields, &bytes[i * size_t(4 * fields)]);
  return bytes;
}

QuoteRecord Plain(float date) {
  QuoteRecord r;
  r.date = date;
  r.open = 10;
  r.high = 11;
  r.low = 9;
  r.close = 10.5f;
  r.volume = 1200;
  r.openInterest = 0;
  return r;
}

// Every exponent byte with a few mantissas and both signs, in every field
// of every record of a few, against the reading's verdict: the
// four-at-a-time look and the one-at-a-time rest of a chunk both meet it.
TEST(DataRecordScan, PassesExactlyTheRecordsTheReadingKeepsAsStored) {
  const uint32_t mantissas[] = {0, 1, 0x400000, 0x7FFFFF, 0x800000, 0x800001};
  for (int fields : {5, 6, 7}) {
    for (int count : {3, 4, 5}) {
      std::vector<QuoteRecord> days;
      for (int i = 0; i < count; ++i) days.push_back(Plain(float(1261201 + i)));
      const std::vector<uint8_t> plain = Records(fields, days);
      for (int field = 0; field < count * fields; ++field) {
        for (int exponent = 0; exponent < 256; ++exponent) {
          for (uint32_t mantissa : mantissas) {
            std::vector<uint8_t> bytes = plain;
            uint8_t* at = &bytes[size_t(4 * field)];
            const uint32_t w = (uint32_t(exponent) << 24) | mantissa;
            for (int b = 0; b < 4; ++b) at[b] = uint8_t(w >> (8 * b));
            bool expected = true;
            QuoteRecord r;
            float previous = 0;
            for (int i = 0; i < count && expected; ++i) {
              const uint8_t* p = &bytes[size_t(i * 4 * fields)];
              expected = ReadingKeeps(p, fields, previous, i == 0);
              DecodeDataRecord(p, fields, r);
              previous = r.date;
            }
            RecordScan scan;
            scan.latestYear = kLatestYear;
            scan.figuresBefore = count;
            scan.lowestLow = 9999999.0f;
            EXPECT_EQ(expected, ScanDataRecords(bytes.data(), count, fields, scan))
                << fields << " fields, " << count << " records, number " << field << ", word " << std::hex << w;
          }
        }
      }
    }
  }
}

// Dates: plausible ones pass, whatever their month; each kind of
// implausible one, a day twice and one out of order do not.
TEST(DataRecordScan, DatesAsTheReadingTakesThem) {
  struct Case {
    std::vector<float> dates;
    bool passes;
  };
  const Case cases[] = {
      {{1261230, 1261231, 1270101}, false},  // a year after this one
      {{1261130, 1261131, 1261201}, true},   // day 31 of any month is taken
      {{1261129, 1261132, 1261201}, false},  // day 32
      {{1261129, 1261200, 1261201}, false},  // day 0
      {{1251231, 1251301, 1260101}, false},  // month 13
      {{600101, 600102, 1261224}, true},     // the first year and this one
      {{591231, 600101, 600102}, false},     // before 1960
      {{1261201, 1261201, 1261202}, false},  // a day twice
      {{1261203, 1261202, 1261204}, false},  // out of order
      {{1261201, 1261202.5f, 1261203}, false},  // a fraction
      {{-1261201, 1261202, 1261203}, false},
      {{1261201, 1261202, 16777216}, false},  // 2^24 and beyond
  };
  for (const Case& c : cases) {
    std::vector<QuoteRecord> days;
    for (float d : c.dates) days.push_back(Plain(d));
    for (int fields : {5, 7}) {
      const std::vector<uint8_t> bytes = Records(fields, days);
      RecordScan scan;
      scan.latestYear = kLatestYear;
      EXPECT_EQ(c.passes, ScanDataRecords(bytes.data(), int32_t(days.size()), fields, scan))
          << fields << " fields, " << c.dates[0] << " " << c.dates[1] << " " << c.dates[2];
    }
  }
}

// Random histories with many equal lows and highs (negative ones and
// zeros among them in some), scanned in chunks of every size and with the
// figures wanted for part of them, against the update's loop over the
// decoded records.
TEST(DataRecordScan, FoldsLowsAndHighsAsTheLoopOverTheRecords) {
  std::mt19937 random(19);
  const float values[] = {0, 1.25f, 2.5f, 3.75f, 5, 6.125f, 90.5f};
  for (int round = 0; round < 400; ++round) {
    const int fields = round % 3 == 0 ? 5 : 7;
    const int count = 1 + int(random() % 90);
    const bool negatives = round % 4 == 1;
    std::vector<QuoteRecord> days;
    int32_t date = 1000101;
    for (int i = 0; i < count; ++i) {
      date += 1 + int32_t(random() % 40);
      if (date % 100 > 31) date = date - date % 100 + 101;
      if (date % 10000 / 100 > 12) date = (date / 10000 + 1) * 10000 + 101;
      QuoteRecord r = Plain(float(date));
      r.low = values[random() % 7] * (negatives && random() % 3 == 0 ? -1.0f : 1.0f);
      r.high = values[random() % 7];
      days.push_back(r);
    }
    const std::vector<uint8_t> bytes = Records(fields, days);
    const int32_t figured = int32_t(random() % uint32_t(count + 2));
    const int32_t chunk = 1 + int32_t(random() % uint32_t(count + 1));
    RecordScan scan;
    scan.latestYear = kLatestYear;
    scan.figuresBefore = figured;
    scan.lowestLow = round % 5 == 0 ? 1.25f : 9999999.0f;  // a figure from before that ties
    scan.lowestLowDate = 1;
    scan.highestHigh = round % 5 == 0 ? 5.0f : 0.0f;
    scan.highestHighDate = 2;
    float low = scan.lowestLow, lowDate = scan.lowestLowDate, high = scan.highestHigh, highDate = scan.highestHighDate;
    for (int32_t i = 0; i < std::min(figured, count); ++i) {
      if (days[size_t(i)].low < low) {
        low = days[size_t(i)].low;
        lowDate = days[size_t(i)].date;
      }
      if (days[size_t(i)].high > high) {
        high = days[size_t(i)].high;
        highDate = days[size_t(i)].date;
      }
    }
    for (int32_t done = 0; done < count; done += chunk) {
      const int32_t n = std::min(chunk, count - done);
      ASSERT_TRUE(ScanDataRecords(&bytes[size_t(done * 4 * fields)], n, fields, scan)) << round;
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << count << " records in chunks of " << chunk
                                      << ", figures of " << figured);
    EXPECT_EQ(count, scan.records);
    EXPECT_EQ(days.front().date, scan.firstDate);
    EXPECT_EQ(days.back().date, scan.lastDate);
    EXPECT_EQ(low, scan.lowestLow);
    EXPECT_EQ(lowDate, scan.lowestLowDate);
    EXPECT_EQ(high, scan.highestHigh);
    EXPECT_EQ(highDate, scan.highestHighDate);
  }
}

}  // namespace
