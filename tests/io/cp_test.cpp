/*
 * Exercises the CP driver through the calls of the selected format family, comparing what it
 * reports and what it leaves on disk with .PRO files built byte by byte. A test goes from a
 * directory handle to a security handle, seeks, reads, writes or describes through it, and closes
 * it before the directory. SelectFormat sets state that SelectedFamily() reads, so it has to run
 * before the driver calls. Throughout, lastRecord is one more than the number of whole records,
 * and dates are (year - 1900) * 10000 + month * 100 + day.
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
  // Two bytes of day and six singles of four make 26 bytes, the record length that the file
  // offsets below rely on.
  return Int16(storedDay) + Ieee(open) + Ieee(high) + Ieee(low) + Ieee(close) + Ieee(volume) + Ieee(oi);
}

// Each test gets its own temporary directory with an open handle on it. The handle is closed in
// TearDown, while the directory member still exists.
class CpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectFormat(1);
    d = SelectedFamily().OpenDirectory(dir.path().c_str());
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp fails, and then there is no handle to close.
    if (d) SelectedFamily().CloseDirectory(d);
  }
  // Tests of the listing call this after writing their files, so that the result does not depend
  // on what the handle opened in SetUp saw.
  void Restart() {
    SelectedFamily().CloseDirectory(d);
    d = SelectedFamily().OpenDirectory(dir.path().c_str());
  }
  TempDir dir;
  DirectoryHandle d = nullptr;
};

// Bytes after the last whole record are no day: said once, and the next
// day is written over them.
TEST_F(CpTest, AFileEndingInsideARecordIsSaidAndTheNextDayGoesOverTheRest) {
  ASSERT_TRUE(core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"));
  const std::string first = CpRecord(3619, 1, 2, 0.5f, 1.5f, 100, 0);
  // 26 whole bytes and 3 stray ones: the file holds one record, and the append belongs at offset
  // 26, not 29.
  dir.Write("IBM.PRO", first + "cut");
  ::testing::internal::CaptureStdout();
  // The first pass only opens and closes, the second also appends. Both meet the stray bytes, yet
  // the output compared below holds the message a single time.
  for (int pass = 0; pass < 2; ++pass) {
    SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
    ASSERT_NE(s, nullptr);
    if (pass == 1) {
      ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
      ASSERT_GT(SelectedFamily().WriteRecord(s, Quote(921130.0f, 2.5f, 2.25f, 2, 5, 2.125f, 9)), 0);
    }
    SelectedFamily().CloseSecurity(s);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  core::LoadMessageFile("");
  EXPECT_EQ(out, dir.File("IBM.PRO") + " ends 3 bytes into a record; the next day is written over them\n");
  // 52 bytes: the new record covers the 3 stray ones and leaves nothing between the two days.
  EXPECT_EQ(dir.Read("IBM.PRO").size(), 2 * first.size());
  EXPECT_EQ(dir.Read("IBM.PRO").substr(0, first.size()), first);
}

TEST_F(CpTest, DirectoryWithoutFilesListsNothing) {
  SecurityEntry e;
  EXPECT_EQ(SelectedFamily().NextSecurity(d, e), 0);
  // A directory that does not exist still gives a handle. It lists nothing and has to be closed
  // like any other.
  DirectoryHandle missing = SelectedFamily().OpenDirectory((dir.path() + "/no/such/dir").c_str());
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(SelectedFamily().NextSecurity(missing, e), 0);
  SelectedFamily().CloseDirectory(missing);
}

TEST_F(CpTest, Listing) {
  // Two records, so lastRecord is 3 below, while the empty files give 1.
  dir.Write("IBM.PRO", CpRecord(3619, 1, 2, 0.5f, 1.5f, 100, 0) + CpRecord(3620, 1, 2, 0.5f, 1.5f, 100, 0));
  // Only the final extension is taken off, so the dot inside the symbol survives.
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
  // The order is by symbol, not by creation: IBM was written first and comes second. Lower-case
  // file names are reported in upper case.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].symbol);
    ASSERT_EQ(SelectedFamily().NextSecurity(d, e), 1);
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
  EXPECT_EQ(SelectedFamily().NextSecurity(d, e), 0);
  // A directory position counts listed securities from 0, as locator does, so 2 leads to the third
  // entry.
  SelectedFamily().SeekDirectory(d, 2, kSeekSet);
  ASSERT_EQ(SelectedFamily().NextSecurity(d, e), 1);
  EXPECT_STREQ(e.symbol, "MSFT");
  EXPECT_EQ(e.locator, 2);
}

TEST_F(CpTest, TwoDirectoriesAreListedIndependently) {
  TempDir other;
  dir.Write("AAA.PRO", "");
  other.Write("BBB.PRO", "");
  Restart();
  // Both handles stay open together, and the calls alternate between them to show that neither
  // moves the other's listing.
  DirectoryHandle d2 = SelectedFamily().OpenDirectory(other.path().c_str());
  SecurityEntry e;
  ASSERT_EQ(SelectedFamily().NextSecurity(d, e), 1);
  EXPECT_STREQ(e.symbol, "AAA");
  ASSERT_EQ(SelectedFamily().NextSecurity(d2, e), 1);
  EXPECT_STREQ(e.symbol, "BBB");
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "BBB", 0);
  EXPECT_EQ(s, nullptr);  // not in the first directory
  s = SelectedFamily().OpenSecurity(d2, "BBB", 0);
  EXPECT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d2);
}

TEST_F(CpTest, RecordLayoutAndDayBase) {
  dir.Write("IBM.PRO", CpRecord(3619, 11.5f, 12.5f, 11.25f, 12, 1000, 7));
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  // Quote takes high, low, close, volume, open, open interest, whereas the file stores open first.
  // The values differ so that a swapped field shows.
  EXPECT_TRUE(SameQuote(q, Quote(921127, 12.5f, 11.25f, 12, 1000, 11.5f, 7)));
  // Reading the single record left the position at the end, so this write appends without a seek.
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(1261222, 2.5f, 2.25f, 2, 5, 2.125f, 9)), 1);
  SelectedFamily().CloseSecurity(s);
  // The stored day is the serial day less 30316: 46378 - 30316 = 16062 for 1261222, which still
  // fits a signed 16-bit integer.
  EXPECT_EQ(Hex(dir.Read("IBM.PRO")), Hex(CpRecord(3619, 11.5f, 12.5f, 11.25f, 12, 1000, 7) +
                                          CpRecord(46378 - 30316, 2.125f, 2.5f, 2.25f, 2, 5, 9)));
}

TEST_F(CpTest, SeekTellAndLaterRecordsStay) {
  std::string file;
  for (int i = 0; i < 5; ++i) file += CpRecord(3619 + i, 1, 1, 1, 1, 1, 1);
  dir.Write("IBM.PRO", file);
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 5);
  QuoteRecord q;
  EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, DayToDateValue(3623, kCpDayBase));
  // The read left the position at 5, so 7 back would be record -2, and the seek must report
  // failure.
  EXPECT_NE(SelectedFamily().SeekRecord(s, -7, kSeekCur), 0);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 1, kSeekSet), 0);
  // Overwrites the second of five records in place. Position moves from 1 to 2, and the next read
  // gives the untouched day 3621.
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921201, 9, 9, 9, 9, 9, 9)), 1);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 2);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);  // the file keeps what follows
  EXPECT_EQ(q.date, DayToDateValue(3621, kCpDayBase));
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 6);
  EXPECT_EQ(e.lastDate, DayToDateValue(3623, kCpDayBase));  // the last record did not change
  SelectedFamily().CloseSecurity(s);
  std::string expected = file;
  // Record 1 occupies bytes 26 to 51; everything outside them must be as it was.
  expected.replace(26, 26, CpRecord(DateValueToDay(921201, kCpDayBase), 9, 9, 9, 9, 9, 9));
  EXPECT_EQ(Hex(dir.Read("IBM.PRO")), Hex(expected));
}

TEST_F(CpTest, DescribeFollowsTheWrites) {
  SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("IBM", "IBM", 7));
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 1);
  // With no records there is no day to report, and both dates are 0.
  EXPECT_EQ(e.firstDate, 0.0f);
  EXPECT_EQ(e.lastDate, 0.0f);
  for (float date : {1261218.0f, 1261221.0f, 1261222.0f}) ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(date, 1, 1, 1, 1)), 1);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_STREQ(e.symbol, "IBM");
  EXPECT_EQ(e.lastRecord, 4);
  EXPECT_EQ(e.firstDate, 1261218.0f);
  EXPECT_EQ(e.lastDate, 1261222.0f);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekSet), 0);
  // Replacing record 0 changes the first date but not the count: three records stay three until
  // the append below makes them four.
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(1261217.0f, 1, 1, 1, 1)), 1);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(1261223.0f, 1, 1, 1, 1)), 1);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 5);
  EXPECT_EQ(e.firstDate, 1261217.0f);
  EXPECT_EQ(e.lastDate, 1261223.0f);
  SelectedFamily().CloseSecurity(s);

  // A fresh handle has to find in the file what the previous one reported after its writes.
  s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 5);
  EXPECT_EQ(e.firstDate, 1261217.0f);
  EXPECT_EQ(e.lastDate, 1261223.0f);
  SelectedFamily().CloseSecurity(s);
}

TEST_F(CpTest, EmptyFileOpensWithNoRecords) {
  dir.Write("IBM.PRO", "");
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 1);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 0);
  SelectedFamily().CloseSecurity(s);
}

TEST_F(CpTest, FileCutShortInsideItsLastRecordKeepsTheRecordBefore) {
  // 62 bytes hold two whole records and 10 bytes over, so lastRecord is 3 and the end is position
  // 2.
  dir.Write("IBM.PRO", CpRecord(3619, 1, 1, 1, 1, 1, 1) + CpRecord(3620, 1, 1, 1, 1, 1, 1) + "0123456789");
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 3);
  EXPECT_EQ(e.lastDate, DayToDateValue(3620, kCpDayBase));
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 2, kSeekSet), 0);
  QuoteRecord q;
  EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);  // the cut record is no record
  EXPECT_EQ(SelectedFamily().TellRecord(s), 2);

  // The update's backward search from the end meets whole records only,
  // and its append replaces the cut bytes.
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 2);
  // One back from the end is record 1, day 3620; counting the cut bytes as a record would land
  // elsewhere.
  ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekCur), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, DayToDateValue(3620, kCpDayBase));
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(DayToDateValue(3621, kCpDayBase), 2, 2, 2, 2, 2, 2)), 1);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 4);
  EXPECT_EQ(e.lastDate, DayToDateValue(3621, kCpDayBase));
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(Hex(dir.Read("IBM.PRO")), Hex(CpRecord(3619, 1, 1, 1, 1, 1, 1) + CpRecord(3620, 1, 1, 1, 1, 1, 1) +
                                          CpRecord(3621, 2, 2, 2, 2, 2, 2)));
}

TEST_F(CpTest, FileNamesFoundInAnyCaseAndCreatedInUpperCase) {
  dir.Write("ibm.pro", CpRecord(3619, 1, 1, 1, 1, 1, 1));
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  const std::string before = dir.Read("ibm.pro");
  // Creating must refuse a symbol whose file exists under another case, and must leave that file's
  // bytes alone.
  EXPECT_EQ(SelectedFamily().CreateSecurity(d, NewEntry("IBM", "IBM", 7)), nullptr);  // exists, whatever its case
  EXPECT_EQ(dir.Read("ibm.pro"), before);
  s = SelectedFamily().CreateSecurity(d, NewEntry("msft", "msft", 7));
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  EXPECT_TRUE(fs::exists(dir.File("MSFT.PRO")));
}

}  // namespace
}  // namespace io
