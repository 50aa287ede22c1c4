/*
 * Checks how CP files are listed, read, sought and written through gDriver once SelectFormat(1)
 * has picked the format. Files are laid down by hand, changed through an open security, and
 * compared with the expected bytes or the described entry. A record is 26 bytes, a 2-byte day and
 * six 4-byte floats, and no header comes before the first, so the file size gives the record
 * count. The reported lastRecord is that count plus 1, which makes it 1 for an empty file.
 */
#include "io/cp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "core/messages.h"
#include "io/format_driver.h"
#include "io_test_support.h"

namespace io {
namespace {

using namespace iotest;
namespace fs = std::filesystem;

// One CP record written by hand: stored day, then open, high, low, close,
// volume, open interest as IEEE singles.
std::string CpRecord(int storedDay, float open, float high, float low, float close, float volume, float oi) {
  // The stored day is the day number less kCpDayBase, so 3619 is 27 November 1992. The order
  // differs from Quote, which takes high, low, close and volume before open.
  return Int16(storedDay) + Ieee(open) + Ieee(high) + Ieee(low) + Ieee(close) + Ieee(volume) + Ieee(oi);
}

// SetUp selects the format before it opens the directory. TearDown closes whatever d holds, so a
// test that closes d must put another handle or null in its place, as closing one twice fails an
// assertion.
class CpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectFormat(1);
    d = gDriver.OpenDirectory(dir.path().c_str());
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    if (d) gDriver.CloseDirectory(d);
  }
  // The listing tests call this after writing their files, so that the directory is opened with
  // them in place.
  void Restart() {
    gDriver.CloseDirectory(d);
    d = gDriver.OpenDirectory(dir.path().c_str());
  }
  TempDir dir;
  DirectoryHandle d = nullptr;
};

// Bytes after the last whole record are no day: said once, and the next
// day is written over them.
TEST_F(CpTest, AFileEndingInsideARecordIsSaidAndTheNextDayGoesOverTheRest) {
  ASSERT_TRUE(core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"));
  const std::string first = CpRecord(3619, 1, 2, 0.5f, 1.5f, 100, 0);
  dir.Write("IBM.PRO", first + "cut");
  ::testing::internal::CaptureStdout();
  // The first pass only opens and closes; the second opens the file again and appends. The message
  // is expected once in all, so the second opening must stay silent.
  for (int pass = 0; pass < 2; ++pass) {
    SecurityHandle s = gDriver.OpenSecurity(d, "IBM", 0);
    ASSERT_NE(s, nullptr);
    if (pass == 1) {
      ASSERT_EQ(gDriver.SeekRecord(s, 0, kSeekEnd), 0);
      ASSERT_GT(gDriver.WriteRecord(s, Quote(921130.0f, 2.5f, 2.25f, 2, 5, 2.125f, 9)), 0);
    }
    gDriver.CloseSecurity(s);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  core::LoadMessageFile("");
  EXPECT_EQ(out, dir.File("IBM.PRO") + " ends 3 bytes into a record; the next day is written over them\n");
  // The file had 26 + 3 bytes. The append starts at byte 26, over the cut bytes, and ends at 52.
  EXPECT_EQ(dir.Read("IBM.PRO").size(), 2 * first.size());
  EXPECT_EQ(dir.Read("IBM.PRO").substr(0, first.size()), first);
}

TEST_F(CpTest, DirectoryWithoutFilesListsNothing) {
  SecurityEntry e;
  EXPECT_EQ(gDriver.NextSecurity(d, e), 0);
  // A path that does not exist still yields a handle, which lists nothing and has to be closed.
  DirectoryHandle missing = gDriver.OpenDirectory((dir.path() + "/no/such/dir").c_str());
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(gDriver.NextSecurity(missing, e), 0);
  gDriver.CloseDirectory(missing);
}

TEST_F(CpTest, Listing) {
  dir.Write("IBM.PRO", CpRecord(3619, 1, 2, 0.5f, 1.5f, 100, 0) + CpRecord(3620, 1, 2, 0.5f, 1.5f, 100, 0));
  dir.Write("BRK.A.PRO", "");
  dir.Write("msft.pro", "");
  dir.Write("NOTES.TXT", "");
  dir.Write("FIFTEENCHARSXXX.PRO", "");  // no symbol is that long
  Restart();
  struct Want {
    const char* symbol;
    int lastRecord;
  } const want[] = {{"BRK.A", 1}, {"IBM", 3}, {"MSFT", 1}};
  SecurityEntry e;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].symbol);
    ASSERT_EQ(gDriver.NextSecurity(d, e), 1);
    EXPECT_STREQ(e.symbol, want[i].symbol);
    EXPECT_STREQ(e.name, want[i].symbol);
    EXPECT_EQ(e.period, 'D');
    EXPECT_EQ(e.fieldCount, 7);
    EXPECT_EQ(e.fileNumber, 0);
    EXPECT_EQ(e.flag, 0);
    EXPECT_EQ(e.lastRecord, want[i].lastRecord);
    EXPECT_EQ(e.locator, i);
    EXPECT_EQ(e.sequence, i);
    EXPECT_EQ(e.directory, nullptr);
  }
  EXPECT_EQ(gDriver.NextSecurity(d, e), 0);
  // locator is the index in the sorted list, so seeking to 2 brings back the third entry even
  // after the listing has run out.
  gDriver.SeekDirectory(d, 2, kSeekSet);
  ASSERT_EQ(gDriver.NextSecurity(d, e), 1);
  EXPECT_STREQ(e.symbol, "MSFT");
  EXPECT_EQ(e.locator, 2);
}

// The calls alternate between two handles, so a listing position shared by both would show here.
TEST_F(CpTest, TwoDirectoriesAreListedIndependently) {
  TempDir other;
  dir.Write("AAA.PRO", "");
  other.Write("BBB.PRO", "");
  Restart();
  DirectoryHandle d2 = gDriver.OpenDirectory(other.path().c_str());
  SecurityEntry e;
  ASSERT_EQ(gDriver.NextSecurity(d, e), 1);
  EXPECT_STREQ(e.symbol, "AAA");
  ASSERT_EQ(gDriver.NextSecurity(d2, e), 1);
  EXPECT_STREQ(e.symbol, "BBB");
  SecurityHandle s = gDriver.OpenSecurity(d, "BBB", 0);
  EXPECT_EQ(s, nullptr);  // not in the first directory
  s = gDriver.OpenSecurity(d2, "BBB", 0);
  EXPECT_NE(s, nullptr);
  gDriver.CloseSecurity(s);
  gDriver.CloseDirectory(d2);
}

TEST_F(CpTest, RecordLayoutAndDayBase) {
  dir.Write("IBM.PRO", CpRecord(3619, 11.5f, 12.5f, 11.25f, 12, 1000, 7));
  SecurityHandle s = gDriver.OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  QuoteRecord q;
  ASSERT_EQ(gDriver.ReadRecord(s, q), 1);
  EXPECT_TRUE(SameQuote(q, Quote(921127, 12.5f, 11.25f, 12, 1000, 11.5f, 7)));
  // No seek is needed: reading the only record left the position at 1, the end, so this write
  // appends.
  ASSERT_EQ(gDriver.WriteRecord(s, Quote(1261222, 2.5f, 2.25f, 2, 5, 2.125f, 9)), 1);
  gDriver.CloseSecurity(s);
  EXPECT_EQ(Hex(dir.Read("IBM.PRO")), Hex(CpRecord(3619, 11.5f, 12.5f, 11.25f, 12, 1000, 7) +
                                          CpRecord(46378 - 30316, 2.125f, 2.5f, 2.25f, 2, 5, 9)));
}

TEST_F(CpTest, SeekTellAndLaterRecordsStay) {
  std::string file;
  for (int i = 0; i < 5; ++i) file += CpRecord(3619 + i, 1, 1, 1, 1, 1, 1);
  dir.Write("IBM.PRO", file);
  SecurityHandle s = gDriver.OpenSecurity(d, "IBM", 0);
  ASSERT_EQ(gDriver.SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(gDriver.TellRecord(s), 5);
  QuoteRecord q;
  EXPECT_EQ(gDriver.ReadRecord(s, q), 0);
  ASSERT_EQ(gDriver.SeekRecord(s, -1, kSeekEnd), 0);
  ASSERT_EQ(gDriver.ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, DayToDateValue(3623, kCpDayBase));
  // The position is 5 after the last record was read, so -7 would land at -2 and is refused.
  EXPECT_NE(gDriver.SeekRecord(s, -7, kSeekCur), 0);
  ASSERT_EQ(gDriver.SeekRecord(s, 1, kSeekSet), 0);
  // Record 1 covers bytes 26 to 51. Replacing it leaves the count and the last date as they were.
  ASSERT_EQ(gDriver.WriteRecord(s, Quote(921201, 9, 9, 9, 9, 9, 9)), 1);
  EXPECT_EQ(gDriver.TellRecord(s), 2);
  ASSERT_EQ(gDriver.ReadRecord(s, q), 1);  // the file keeps what follows
  EXPECT_EQ(q.date, DayToDateValue(3621, kCpDayBase));
  SecurityEntry e;
  gDriver.DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 6);
  EXPECT_EQ(e.lastDate, DayToDateValue(3623, kCpDayBase));  // the last record did not change
  gDriver.CloseSecurity(s);
  std::string expected = file;
  expected.replace(26, 26, CpRecord(DateValueToDay(921201, kCpDayBase), 9, 9, 9, 9, 9, 9));
  EXPECT_EQ(Hex(dir.Read("IBM.PRO")), Hex(expected));
}

TEST_F(CpTest, DescribeFollowsTheWrites) {
  SecurityHandle s = gDriver.CreateSecurity(d, NewEntry("IBM", "IBM", 7));
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  gDriver.DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 1);
  EXPECT_EQ(e.firstDate, 0.0f);
  EXPECT_EQ(e.lastDate, 0.0f);
  for (float date : {1261218.0f, 1261221.0f, 1261222.0f}) ASSERT_EQ(gDriver.WriteRecord(s, Quote(date, 1, 1, 1, 1)), 1);
  gDriver.DescribeSecurity(s, e);
  EXPECT_STREQ(e.symbol, "IBM");
  EXPECT_EQ(e.lastRecord, 4);
  EXPECT_EQ(e.firstDate, 1261218.0f);
  EXPECT_EQ(e.lastDate, 1261222.0f);
  // Rewriting record 0 changes the first date and not the count. The append after it changes the
  // last date and makes four records, hence lastRecord 5.
  ASSERT_EQ(gDriver.SeekRecord(s, 0, kSeekSet), 0);
  ASSERT_EQ(gDriver.WriteRecord(s, Quote(1261217.0f, 1, 1, 1, 1)), 1);
  ASSERT_EQ(gDriver.SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(gDriver.WriteRecord(s, Quote(1261223.0f, 1, 1, 1, 1)), 1);
  gDriver.DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 5);
  EXPECT_EQ(e.firstDate, 1261217.0f);
  EXPECT_EQ(e.lastDate, 1261223.0f);
  gDriver.CloseSecurity(s);

  // Opening again must give the same count and dates as the handle that wrote them.
  s = gDriver.OpenSecurity(d, "IBM", 0);
  gDriver.DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 5);
  EXPECT_EQ(e.firstDate, 1261217.0f);
  EXPECT_EQ(e.lastDate, 1261223.0f);
  gDriver.CloseSecurity(s);
}

TEST_F(CpTest, EmptyFileOpensWithNoRecords) {
  dir.Write("IBM.PRO", "");
  SecurityHandle s = gDriver.OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  gDriver.DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 1);
  ASSERT_EQ(gDriver.SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(gDriver.TellRecord(s), 0);
  gDriver.CloseSecurity(s);
}

// The file is 62 bytes: two whole records and 10 bytes over. Index 2 is the end, so seeking there
// works, but reading fails and leaves the position alone. The append starts at byte 52 and makes
// the file 78 bytes.
TEST_F(CpTest, FileCutShortInsideItsLastRecordKeepsTheRecordBefore) {
  dir.Write("IBM.PRO", CpRecord(3619, 1, 1, 1, 1, 1, 1) + CpRecord(3620, 1, 1, 1, 1, 1, 1) + "0123456789");
  SecurityHandle s = gDriver.OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  gDriver.DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 3);
  EXPECT_EQ(e.lastDate, DayToDateValue(3620, kCpDayBase));
  ASSERT_EQ(gDriver.SeekRecord(s, 2, kSeekSet), 0);
  QuoteRecord q;
  EXPECT_EQ(gDriver.ReadRecord(s, q), 0);  // the cut record is no record
  EXPECT_EQ(gDriver.TellRecord(s), 2);

  // The update's backward search from the end meets whole records only,
  // and its append replaces the cut bytes.
  ASSERT_EQ(gDriver.SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(gDriver.TellRecord(s), 2);
  ASSERT_EQ(gDriver.SeekRecord(s, -1, kSeekCur), 0);
  ASSERT_EQ(gDriver.ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, DayToDateValue(3620, kCpDayBase));
  ASSERT_EQ(gDriver.SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(gDriver.WriteRecord(s, Quote(DayToDateValue(3621, kCpDayBase), 2, 2, 2, 2, 2, 2)), 1);
  gDriver.DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 4);
  EXPECT_EQ(e.lastDate, DayToDateValue(3621, kCpDayBase));
  gDriver.CloseSecurity(s);
  EXPECT_EQ(Hex(dir.Read("IBM.PRO")), Hex(CpRecord(3619, 1, 1, 1, 1, 1, 1) + CpRecord(3620, 1, 1, 1, 1, 1, 1) +
                                          CpRecord(3621, 2, 2, 2, 2, 2, 2)));
}

// The lookup ignores case, so creating IBM beside ibm.pro is refused and the existing file keeps
// its bytes.
TEST_F(CpTest, FileNamesFoundInAnyCaseAndCreatedInUpperCase) {
  dir.Write("ibm.pro", CpRecord(3619, 1, 1, 1, 1, 1, 1));
  SecurityHandle s = gDriver.OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  gDriver.CloseSecurity(s);
  const std::string before = dir.Read("ibm.pro");
  EXPECT_EQ(gDriver.CreateSecurity(d, NewEntry("IBM", "IBM", 7)), nullptr);  // exists, whatever its case
  EXPECT_EQ(dir.Read("ibm.pro"), before);
  s = gDriver.CreateSecurity(d, NewEntry("msft", "msft", 7));
  ASSERT_NE(s, nullptr);
  gDriver.CloseSecurity(s);
  EXPECT_TRUE(fs::exists(dir.File("MSFT.PRO")));
}

}  // namespace
}  // namespace io
