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

// One row of the parameter table. type goes to SelectFormat, fields becomes the new security's
// field count and decides which values History fills in, and id names the test case.
struct Family {
  const char* id;
  int16_t type;
  int fields;
  bool ttPrices;  // values the TT hundredths can hold
};

// Spreads 2,000 dates evenly between two day numbers. Dividing by 1999 makes k = 0 land on the
// first day and k = 1999 exactly on the last, which the test later expects as the security's last
// date.
std::vector<QuoteRecord> History(const Family& f) {
  const int first = DateToDay(90, 1, 2), last = DateToDay(126, 12, 22);
  std::vector<QuoteRecord> out;
  for (int k = 0; k < 2000; ++k) {
    QuoteRecord q;
    int day = first + static_cast<int>(static_cast<int64_t>(last - first) * k / 1999);
    DateParts p = DayToDate(static_cast<uint16_t>(day));
    // Years count from 1900, so the last day gives 126 * 10000 + 12 * 100 + 22 = 1261222. Such
    // values stay below 2^24, where a float holds whole numbers exactly, so dates can be compared
    // for equality.
    q.date = static_cast<float>(p.year * 10000 + p.month * 100 + p.day);
    if (f.ttPrices) {
      // Each price starts as a 16-bit code run through the TT decoder, so the expected value is
      // one the format can give back. With k up to 1999 the codes run from 1000 to 15143, and the
      // remainder by 50000 changes nothing.
      auto price = [](int v) { return static_cast<float>(TtPriceDecode(2, static_cast<uint16_t>(v))); };
      q.low = price(1000 + k * 7 % 50000);
      q.high = price(1000 + k * 7 % 50000 + 150);
      q.close = price(1000 + k * 7 % 50000 + 75);
      q.open = price(1000 + k * 7 % 50000 + 25);
      q.volume = static_cast<float>(k * 4099 % 16000000);
      q.openInterest = static_cast<float>(k % 300);
    } else {
      q.low = 10.0f + k * 0.37f;
      q.high = q.low * 1.03f;
      q.close = q.low * 1.01f;
      q.volume = 1000.5f * k + 0.25f;
      // With five fields, open and openInterest keep the values a new QuoteRecord starts with.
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
  // Type 0 gets a MASTER without entries before its directory is opened; the other families start
  // from an empty directory.
  if (f.type == 0) dir.Write("MASTER", MasterFile(0, 0, {}));
  SelectFormat(f.type);
  const std::vector<QuoteRecord> history = History(f);

  DirectoryHandle d = gDriver.OpenDirectory(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  SecurityEntry entry = NewEntry("RTRIP", "ROUND TRIP", f.fields, history.front().date);
  SecurityHandle s = gDriver.CreateSecurity(d, entry);
  ASSERT_NE(s, nullptr);
  for (const QuoteRecord& q : history) ASSERT_GT(gDriver.WriteRecord(s, q), 0);
  ASSERT_EQ(gDriver.CloseSecurity(s), 0);
  ASSERT_EQ(gDriver.CloseDirectory(d), 0);

  d = gDriver.OpenDirectory(dir.path().c_str());
  SecurityEntry listed;
  int found = 0;
  while (gDriver.NextSecurity(d, listed) == 1) {
    EXPECT_STREQ(listed.symbol, "RTRIP");
    EXPECT_EQ(listed.period, 'D');
    ++found;
  }
  ASSERT_EQ(found, 1);
  s = gDriver.OpenSecurity(d, "RTRIP", 0);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  gDriver.DescribeSecurity(s, e);
  // lastRecord is one more than the number of days, so 2,000 records give 2001.
  EXPECT_EQ(e.lastRecord, 2001);
  EXPECT_EQ(e.firstDate, history.front().date);
  EXPECT_EQ(e.lastDate, 1261222.0f);
  EXPECT_EQ(e.fieldCount, f.fields);
  ASSERT_EQ(gDriver.SeekRecord(s, 0, kSeekSet), 0);
  for (size_t k = 0; k < history.size(); ++k) {
    QuoteRecord q;
    ASSERT_EQ(gDriver.ReadRecord(s, q), 1) << k;
    ASSERT_TRUE(SameQuote(q, history[k])) << k << " " << q.date;
  }
  QuoteRecord q;
  // The read after the last day returns 0, which shows that no extra record follows the history.
  EXPECT_EQ(gDriver.ReadRecord(s, q), 0);
  gDriver.CloseSecurity(s);
  gDriver.CloseDirectory(d);
}

INSTANTIATE_TEST_SUITE_P(Families, RoundTrip,
                         ::testing::Values(Family{"MetaStock5", 0, 5, false}, Family{"MetaStock7", 0, 7, false},
                                           Family{"CP", 1, 7, false}, Family{"TT", 2, 7, true}),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(i.param.id); });

TEST(SelectFormat, FillsTheFamilysOperationsAndKeepsThemForOtherTypes) {
  // gDriver is shared by all tests in the program, so a family selected earlier has to be cleared
  // before DriverSelected can be expected to be false.
  gDriver = FormatDriver{};
  EXPECT_FALSE(DriverSelected());
  EXPECT_EQ(SelectFormat(7), 0);
  EXPECT_FALSE(DriverSelected());
  EXPECT_EQ(SelectFormat(1), 0);
  EXPECT_TRUE(DriverSelected());
  EXPECT_EQ(gDriver.OpenDirectory, &cp::OpenDirectory);
  EXPECT_EQ(gDriver.CloseSecurity, &cp::CloseSecurity);
  // Types 3 and -1 leave the type 1 operations in place. The return value is 0 whether or not a
  // family was selected, so a caller cannot learn from it that nothing changed.
  EXPECT_EQ(SelectFormat(3), 0);
  EXPECT_EQ(gDriver.NextSecurity, &cp::NextSecurity);
  EXPECT_EQ(SelectFormat(-1), 0);
  EXPECT_EQ(gDriver.WriteRecord, &cp::WriteRecord);

  // The initialisers are positional, so each row must list the operations in the order
  // FormatDriver declares them.
  struct {
    int16_t type;
    FormatDriver want;
  } const cases[] = {
      {0, {metastock::CloseSecurity, metastock::WriteRecord, metastock::ReadRecord, metastock::TellRecord,
           metastock::DescribeSecurity, metastock::SeekRecord, metastock::CreateSecurity, metastock::OpenSecurity,
           metastock::SeekDirectory, metastock::NextSecurity, metastock::CloseDirectory, metastock::OpenDirectory}},
      {1, {cp::CloseSecurity, cp::WriteRecord, cp::ReadRecord, cp::TellRecord, cp::DescribeSecurity, cp::SeekRecord,
           cp::CreateSecurity, cp::OpenSecurity, cp::SeekDirectory, cp::NextSecurity, cp::CloseDirectory,
           cp::OpenDirectory}},
      {2, {tt::CloseSecurity, tt::WriteRecord, tt::ReadRecord, tt::TellRecord, tt::DescribeSecurity, tt::SeekRecord,
           tt::CreateSecurity, tt::OpenSecurity, tt::SeekDirectory, tt::NextSecurity, tt::CloseDirectory,
           tt::OpenDirectory}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The rows run without a reset between them, so an operation that a selection failed to
    // replace would still point into the previous family and fail its comparison.
    SelectFormat(c.type);
    EXPECT_EQ(gDriver.CloseSecurity, c.want.CloseSecurity);
    EXPECT_EQ(gDriver.WriteRecord, c.want.WriteRecord);
    EXPECT_EQ(gDriver.ReadRecord, c.want.ReadRecord);
    EXPECT_EQ(gDriver.TellRecord, c.want.TellRecord);
    EXPECT_EQ(gDriver.DescribeSecurity, c.want.DescribeSecurity);
    EXPECT_EQ(gDriver.SeekRecord, c.want.SeekRecord);
    EXPECT_EQ(gDriver.CreateSecurity, c.want.CreateSecurity);
    EXPECT_EQ(gDriver.OpenSecurity, c.want.OpenSecurity);
    EXPECT_EQ(gDriver.SeekDirectory, c.want.SeekDirectory);
    EXPECT_EQ(gDriver.NextSecurity, c.want.NextSecurity);
    EXPECT_EQ(gDriver.CloseDirectory, c.want.CloseDirectory);
    EXPECT_EQ(gDriver.OpenDirectory, c.want.OpenDirectory);
  }
}

}  // namespace
}  // namespace io
