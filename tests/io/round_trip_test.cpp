// Each family: create a security, write 2,000 days from 1990 to 2026,
// close, reopen, find it in the listing and read every day back.
#include <gtest/gtest.h>

#include "io/codecs.h"
#include "io/cp.h"
#include "io/format_driver.h"
#include "io/metastock.h"
#include "io/tt.h"
#include "io_test_support.h"

namespace io {
namespace {

using namespace iotest;

// One row of the parameter table: the number handed to SelectFormat, the field count of the
// security created, and which kind of prices History makes. Type 0 appears in two rows, with 5 and
// with 7 fields.
struct Family {
  const char* id;
  int16_t type;
  int fields;
  bool ttPrices;  // values the TT hundredths can hold
};

// Builds the quotes that are both written and later compared, so each value must be one the format
// gives back unchanged.
std::vector<QuoteRecord> History(const Family& f) {
  const int first = DateToDay(90, 1, 2), last = DateToDay(126, 12, 22);
  std::vector<QuoteRecord> out;
  for (int k = 0; k < 2000; ++k) {
    QuoteRecord q;
    // Spreads the days evenly: k = 0 gives the first day and k = 1999 exactly the last. The step
    // is between six and seven days, so dates rise and none repeats.
    int day = first + static_cast<int>(static_cast<int64_t>(last - first) * k / 1999);
    DateParts p = DayToDate(static_cast<uint16_t>(day));
    q.date = static_cast<float>(p.year * 10000 + p.month * 100 + p.day);
    if (f.ttPrices) {
      // Prices come out of the TT decoder itself, so each is a value a 16-bit TT price can stand
      // for.
      auto price = [](int v) { return static_cast<float>(TtPriceDecode(2, static_cast<uint16_t>(v))); };
      q.low = price(1000 + k * 7 % 50000);
      q.high = price(1000 + k * 7 % 50000 + 150);
      q.close = price(1000 + k * 7 % 50000 + 75);
      q.open = price(1000 + k * 7 % 50000 + 25);
      // The largest value, 1999 * 4099 = 8193901, is below 2^24, so the float holds every volume
      // exactly.
      q.volume = static_cast<float>(k * 4099 % 16000000);
      q.openInterest = static_cast<float>(k % 300);
    } else {
      q.low = 10.0f + k * 0.37f;
      q.high = q.low * 1.03f;
      q.close = q.low * 1.01f;
      q.volume = 1000.5f * k + 0.25f;
      // With 5 fields, open and open interest keep the defaults of QuoteRecord.
      if (f.fields == 7) {
        q.open = q.low * 1.005f;
        q.openInterest = static_cast<float>(k % 17);
      }
    }
    out.push_back(q);
  }
  return out;
}

class RoundTrip : public ::testing::TestWithParam<Family> {};

TEST_P(RoundTrip, TwoThousandDaysFrom1990To2026) {
  const Family f = GetParam();
  TempDir dir;
  // Type 0 is given a MASTER that lists no securities; the other types start from an empty
  // directory.
  if (f.type == 0) dir.Write("MASTER", MasterFile(0, 0, {}));
  SelectFormat(f.type);
  const std::vector<QuoteRecord> history = History(f);

  DirectoryHandle d = SelectedFamily().OpenDirectory(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  SecurityEntry entry = NewEntry("RTRIP", "ROUND TRIP", f.fields, history.front().date);
  SecurityHandle s = SelectedFamily().CreateSecurity(d, entry);
  ASSERT_NE(s, nullptr);
  for (const QuoteRecord& q : history) ASSERT_GT(SelectedFamily().WriteRecord(s, q), 0);
  // Closing both handles before the reopen makes the second half depend on what reached the files.
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  ASSERT_EQ(SelectedFamily().CloseDirectory(d), 0);

  d = SelectedFamily().OpenDirectory(dir.path().c_str());
  SecurityEntry listed;
  int found = 0;
  while (SelectedFamily().NextSecurity(d, listed) == 1) {
    EXPECT_STREQ(listed.symbol, "RTRIP");
    EXPECT_EQ(listed.period, 'D');
    ++found;
  }
  ASSERT_EQ(found, 1);
  s = SelectedFamily().OpenSecurity(d, "RTRIP", 0);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  // One more than the 2,000 quotes written, in every family.
  EXPECT_EQ(e.lastRecord, 2001);
  EXPECT_EQ(e.firstDate, history.front().date);
  // 22 December 2026 as History packs it: 126 * 10000 + 12 * 100 + 22.
  EXPECT_EQ(e.lastDate, 1261222.0f);
  EXPECT_EQ(e.fieldCount, f.fields);
  // Position 0 is the first quote, so the loop below reads in step with history.
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekSet), 0);
  for (size_t k = 0; k < history.size(); ++k) {
    QuoteRecord q;
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1) << k;
    ASSERT_TRUE(SameQuote(q, history[k])) << k << " " << q.date;
  }
  QuoteRecord q;
  // Past the last quote a read returns 0 rather than another record.
  EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
}

INSTANTIATE_TEST_SUITE_P(Families, RoundTrip,
                         ::testing::Values(Family{"MetaStock5", 0, 5, false}, Family{"MetaStock7", 0, 7, false},
                                           Family{"CP", 1, 7, false}, Family{"TT", 2, 7, true}),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(i.param.id); });

TEST(SelectFormat, ChoosesTheFamilyOfEachFormatAndKeepsItForOtherTypes) {
  struct {
    int16_t type;
    const DataFamily* want;
  } const cases[] = {
      {0, &metastock::Family()}, {1, &cp::Family()}, {2, &tt::Family()},
      {3, nullptr}, {7, nullptr}, {-1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(FamilyFor(c.type), c.want);
  }
  // Starts from a known family, since the selection is shared by the whole program and outlives a
  // test.
  EXPECT_EQ(SelectFormat(1), 0);
  EXPECT_TRUE(DriverSelected());
  EXPECT_EQ(&SelectedFamily(), &cp::Family());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // An unknown type also returns 0, so only comparing with the earlier family shows that nothing
    // changed: 3, 7 and -1 all leave TT, chosen by the third case.
    const DataFamily* before = &SelectedFamily();
    EXPECT_EQ(SelectFormat(c.type), 0);
    EXPECT_TRUE(DriverSelected());
    EXPECT_EQ(&SelectedFamily(), c.want ? c.want : before);
  }
}

}  // namespace
}  // namespace io
