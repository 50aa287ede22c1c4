/*
 * Checks the MetaStock driver against files built byte by byte by the test helpers. A typical test
 * writes a MASTER and its F<n>.DAT files into a temporary directory, opens the directory through
 * SelectedFamily(), opens or creates a security, moves through its records, closes it and compares
 * the resulting bytes or the reported entry. SelectedFamily() depends on the format chosen
 * beforehand, so the fixtures select it in SetUp, and handles are closed security first, directory
 * second. Three tests need no fixture: they check record round trips, file name lookup and data
 * file naming directly.
 */
#include "io/metastock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/messages.h"
#include "io/file.h"
#include "io/format_driver.h"
#include "io/metastock_layout.h"
#include "io_test_support.h"
#include "platform/fault_env.h"

namespace io {
namespace {

using namespace iotest;

// Whether a record needs no writing is told from its bytes alone: the
// answer must be the one decoding and encoding it again gives, for every
// exponent byte (zero, the two that read as infinities and tiny values,
// the usual ones) and mantissa, in each record layout.
TEST(DataRecordBytes, RoundTripIsToldFromTheBytesAsEncodingTellsIt) {
  // The lower 24 bits put beside each exponent: zero, one bit set in the low, middle and high
  // byte, and the largest value with bit 23 clear. The last three repeat the extremes with bit 23
  // set, which is the sign in this number format.
  const uint32_t mantissas[] = {0x000000u, 0x000001u, 0x000100u, 0x010000u, 0x7FFFFFu, 0x800000u, 0x800001u, 0xFFFFFFu};
  for (int fields : {1, 4, 5, 6, 7}) {
    for (uint32_t exponent = 0; exponent < 256; ++exponent) {
      for (uint32_t m : mantissas) {
        // The replaced field moves through every position, because the position decides how a
        // value is decoded: the first one is the date and the others are prices or counts,
        // depending on the field count.
        for (int at = 0; at < fields; ++at) {
          // A sound record (prices near 12.34) with one field replaced.
          uint8_t p[4 * metastock::kMaxFields] = {};
          for (int f = 0; f < fields; ++f) {
            p[4 * f] = 0xA4, p[4 * f + 1] = 0x70, p[4 * f + 2] = 0x45, p[4 * f + 3] = 0x84;
          }
          // The exponent is the highest byte and the value is stored low byte first. Exponent 0x84
          // with mantissa 0x000001 therefore becomes the bytes 01 00 00 84 at offset 4 * at.
          const uint32_t u = (exponent << 24) | m;
          for (int b = 0; b < 4; ++b) p[4 * at + b] = uint8_t(u >> (8 * b));
          QuoteRecord r;
          metastock::DecodeDataRecord(p, fields, r);
          uint8_t again[4 * metastock::kMaxFields] = {};
          metastock::EncodeDataRecord(r, fields, again);
          // Only the first 4 * fields bytes belong to the record, so the comparison stops there.
          // The expected answer comes from real decoding and encoding, which makes those two
          // functions the reference for the byte test.
          const bool same = std::memcmp(p, again, size_t(4 * fields)) == 0;
          ASSERT_EQ(metastock::DataRecordRoundTrips(p, fields), same)
              << fields << " fields, field " << at << ", bytes " << std::hex << u;
        }
      }
    }
  }
}

// Gives each test its own directory and reads MASTER back from disk, so assertions see what was
// really stored and not what a handle remembers.
class MetaStockTest : public ::testing::Test {
 protected:
  // SelectedFamily() is a free function, so the choice made here is shared state and not part of
  // the fixture. A derived fixture that overrides SetUp must still call this one before it uses
  // the driver.
  void SetUp() override { SelectFormat(0); }

  std::string Master() const { return dir.Read("MASTER"); }
  DirectoryHandle Open() { return SelectedFamily().OpenDirectory(dir.path().c_str()); }

  TempDir dir;
};

// Dates are stored as numbers in Microsoft binary format: exponent byte last, biased by 128, and a
// hidden leading mantissa bit. For these bytes the exponent is 0x94 - 128 = 20, and the mantissa
// with its hidden bit is 0xE0E270. 0xE0E270 / 2^24 * 2^20 = 0xE0E27, which is 921127.
const std::string kDate921127 = Bytes({0x70, 0xE2, 0x60, 0x94});
const std::string kDate921130 = Bytes({0xA0, 0xE2, 0x60, 0x94});

// The header of a data file is as long as one record, here 20 bytes, and the word at byte 2 holds
// the number of records plus one. An empty file thus says 1 and the file with one quote says 2.
// The MASTER header takes 53 bytes, the same as a record, so record k starts at k * 53.
TEST_F(MetaStockTest, NewFiveFieldSecurityIsLaidOutByteForByte) {
  dir.Write("MASTER", MasterFile(0, 0, {}));
  DirectoryHandle d = Open();
  ASSERT_NE(d, nullptr);
  SecurityEntry e = NewEntry("IBM", "INTL BUS MACH", 5);
  SecurityHandle s = SelectedFamily().CreateSecurity(d, e);
  ASSERT_NE(s, nullptr);

  // Before anything is written or closed the files are already complete.
  EXPECT_EQ(Hex(dir.Read("F1.DAT")), Hex(Zeros(2) + Int16(1) + Zeros(16)));
  EXPECT_EQ(dir.Read("F1.DOP"), "\"DATE\",0,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n");
  // File type 101 in bytes 1 and 2 and a blank in byte 50, as peers write.
  const std::string record = Bytes({1, 101, 0, 20, 5, 0, 0}) + "INTL BUS MACH   " + Zeros(2) + kDate921127 +
                             kDate921127 + "D" + Zeros(2) + "IBM" + Blanks(11) + Bytes({' ', ' ', 0});
  // Guards the hand-made layout before its offsets are relied on: 7 bytes of numbers, 16 of name,
  // 2 zeros, 8 of dates, the period at 33, 2 zeros, 14 of symbol from 36 and 3 closing bytes make
  // 53.
  ASSERT_EQ(record.size(), 53u);
  EXPECT_EQ(Hex(Master()), Hex(Int16(1) + Int16(1) + Zeros(49) + record));

  // A successful write returns the bytes of one record, 4 * 5 = 20 here and 28 for seven fields.
  // CloseSecurity returns 0 on success.
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921130.0f, 12.5f, 11.25f, 12.0f, 1000.0f)), 20);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);

  // The prices follow the date as high, low, close and volume. As an example, 12.5 is 00 00 48 84:
  // exponent 0x84 - 128 = 4, mantissa 0xC8 / 256 = 0.78125, and 0.78125 * 16 = 12.5.
  const std::string dataRecord = kDate921130 + Bytes({0x00, 0x00, 0x48, 0x84}) + Bytes({0x00, 0x00, 0x34, 0x84}) +
                                 Bytes({0x00, 0x00, 0x40, 0x84}) + Bytes({0x00, 0x00, 0x7A, 0x8A});
  EXPECT_EQ(Hex(dir.Read("F1.DAT")), Hex(Zeros(2) + Int16(2) + Zeros(16) + dataRecord));
  std::string updated = record;
  // The record written at index 0 is both the first and the last one, so both dates taken from the
  // new entry, at bytes 25 and 29, give way to its date.
  updated.replace(25, 4, kDate921130);
  updated.replace(29, 4, kDate921130);
  EXPECT_EQ(Hex(Master()), Hex(Int16(1) + Int16(1) + Zeros(49) + updated));
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, NewSevenFieldSecurityStoresOpenSecond) {
  // The highest number, 7, is held by the middle record and exceeds the count of 3. A driver that
  // numbered by count or by the last record would pick 4 in either case, while the right answer is
  // 8.
  dir.Write("MASTER", MasterFile(3, 7, {{1, 5, -1, "A", "A"}, {7, 5, -1, "B", "B"}, {3, 5, -1, "C", "C"}}));
  DirectoryHandle d = Open();
  SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("MSFT", "MICROSOFT", 7));
  ASSERT_NE(s, nullptr);
  // The next number after the highest, not after the count.
  EXPECT_EQ(dir.Read("F8.DOP"),
            "\"DATE\",0,0\r\n\"OPEN\",3,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n\"OI\",0,0\r\n");
  EXPECT_EQ(Hex(dir.Read("F8.DAT")), Hex(Zeros(2) + Int16(1) + Zeros(24)));
  // Quote() takes date, high, low, close, volume, open and open interest, whereas a seven-field
  // file puts open directly after the date. The distinct values make any swap visible in the
  // bytes.
  const QuoteRecord q = Quote(921130.0f, 12.5f, 11.25f, 12.0f, 1000.0f, 11.5f, 7.0f);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, q), 28);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  EXPECT_EQ(Hex(dir.Read("F8.DAT").substr(28)),
            Hex(kDate921130 + Bytes({0x00, 0x00, 0x38, 0x84}) + Bytes({0x00, 0x00, 0x48, 0x84}) +
                Bytes({0x00, 0x00, 0x34, 0x84}) + Bytes({0x00, 0x00, 0x40, 0x84}) +
                Bytes({0x00, 0x00, 0x7A, 0x8A}) + Bytes({0x00, 0x00, 0x60, 0x83})));
  const std::string m = Master();
  EXPECT_EQ(m.size(), 53u * 5);
  // The two header words are the count, raised from 3 to 4, and the highest number, raised from 7
  // to 8. The new record is the fourth, so its bytes start at 4 * 53: file number at 0, record
  // length at 3 and field count at 4.
  EXPECT_EQ(Hex(m.substr(0, 4)), Hex(Int16(4) + Int16(8)));
  EXPECT_EQ(m[4 * 53 + 0], 8);
  EXPECT_EQ(m[4 * 53 + 3], 28);
  EXPECT_EQ(m[4 * 53 + 4], 7);

  // A newly opened security stands at its first record, so the read below needs no seek.
  s = SelectedFamily().OpenSecurity(d, "MSFT", 0);
  ASSERT_NE(s, nullptr);
  QuoteRecord back;
  ASSERT_EQ(SelectedFamily().ReadRecord(s, back), 1);
  EXPECT_TRUE(SameQuote(back, q));
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
}

// The order of the values in files of each field count, written by hand.
TEST_F(MetaStockTest, FieldOrdersOfFiveSixAndSevenFields) {
  // One data row in file order and the quote it must decode to. Values a layout has no place for
  // are expected as 0: open and open interest with five fields, volume as well with four.
  struct Case {
    const char* id;
    int fields;
    std::vector<float> file;  // in file order
    QuoteRecord expected;
  } const cases[] = {
      {"five", 5, {921127, 12.5f, 11.25f, 12, 1000}, Quote(921127, 12.5f, 11.25f, 12, 1000, 0, 0)},
      {"six, as its other readers hold it", 6, {921127, 11.5f, 12.5f, 11.25f, 12, 1000},
       Quote(921127, 12.5f, 11.25f, 12, 1000, 11.5f, 0)},
      {"seven", 7, {921127, 11.5f, 12.5f, 11.25f, 12, 1000, 7}, Quote(921127, 12.5f, 11.25f, 12, 1000, 11.5f, 7)},
      {"four keeps the record's order", 4, {921127, 12.5f, 11.25f, 12}, Quote(921127, 12.5f, 11.25f, 12, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir t;
    MasterRec r;
    r.fields = c.fields;
    r.symbol = "X";
    t.Write("MASTER", MasterFile(1, 1, {r}));
    t.Write("F1.DAT", DataFile(c.fields, {c.file}));
    const std::string before = t.Read("F1.DAT");
    DirectoryHandle d = SelectedFamily().OpenDirectory(t.path().c_str());
    ASSERT_NE(d, nullptr);
    SecurityHandle s = SelectedFamily().OpenSecurity(d, "X", 0);
    ASSERT_NE(s, nullptr);
    QuoteRecord q;
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
    EXPECT_TRUE(SameQuote(q, c.expected));
    // Writing the record back gives the same bytes.
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekSet), 0);
    // Reading moved the position to 1, hence the seek back to 0. The file holds one record, so
    // rewriting it leaves the count word at 2 as well, and the whole file can be compared with its
    // earlier bytes.
    ASSERT_EQ(SelectedFamily().WriteRecord(s, q), 4 * c.fields);
    SelectedFamily().CloseSecurity(s);
    SelectedFamily().CloseDirectory(d);
    EXPECT_EQ(Hex(t.Read("F1.DAT")), Hex(before));
  }
}

class MetaStockFileTest : public MetaStockTest {
 protected:
  // IBM with records dated 1..n (as day numbers of December 1992).
  void MakeSecurity(int records) {
    // Record i, counted from 1, has date 921200 + i, high 10 + i, low 9 + i, close 9.5 + i and
    // volume 100 * i, so the record at index k is recognised by the date 921201 + k. The dates
    // serve as plain numbers: with 200 records they run to 921400.
    std::vector<std::vector<float>> recs;
    for (int i = 1; i <= records; ++i) recs.push_back({921200.0f + i, 10.0f + i, 9.0f + i, 9.5f + i, 100.0f * i});
    MasterRec r;
    r.symbol = "IBM";
    r.name = "INTL BUS MACH";
    r.first = records ? 921201.0f : 0;
    r.last = records ? 921200.0f + records : 0;
    dir.Write("MASTER", MasterFile(1, 1, {r}));
    dir.Write("F1.DAT", DataFile(5, recs));
    d = Open();
    ASSERT_NE(d, nullptr);
    s = SelectedFamily().OpenSecurity(d, "IBM", 0);
    ASSERT_NE(s, nullptr);
  }
  // Runs before the fixture's members are destroyed, so the handles are closed while the directory
  // object still exists. A test that closes s itself must set it to null, or it would be closed a
  // second time here.
  void TearDown() override {
    if (s) SelectedFamily().CloseSecurity(s);
    if (d) SelectedFamily().CloseDirectory(d);
  }
  DirectoryHandle d = nullptr;
  SecurityHandle s = nullptr;
};

TEST_F(MetaStockFileTest, AppendingAndRewritingInTheMiddle) {
  MakeSecurity(4);
  const std::string before = dir.Read("F1.DAT");
  // Offset 0 from the end is the place after the last record, where a write appends. With four
  // records that is index 4, and the count becomes five, which lastRecord reports as 6 because it
  // carries the same plus one as the file.
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921205, 1, 1, 1, 1)), 20);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 6);
  EXPECT_EQ(e.lastDate, 921205.0f);
  EXPECT_EQ(e.firstDate, 921201.0f);

  // A write at k makes k the last record, and the file ends there once
  // it is closed: records left after the count would be taken in again.
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 1, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921202, 2, 2, 2, 2)), 20);
  QuoteRecord q;
  // The write at index 1 left the position at 2, which is now the count, so there is nothing to
  // read although older records stood there before.
  EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 3);
  EXPECT_EQ(e.lastDate, 921202.0f);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  s = nullptr;

  const std::string after = dir.Read("F1.DAT");
  // Header and two records of 20 bytes each: 60 bytes remain of the 120 that five records took.
  // The first record, bytes 20 to 39, must be untouched, and the rewritten one fills bytes 40 to
  // 59.
  ASSERT_EQ(after.size(), 20u * 3);
  EXPECT_EQ(Hex(after.substr(0, 4)), Hex(Zeros(2) + Int16(3)));
  EXPECT_EQ(Hex(after.substr(20, 20)), Hex(before.substr(20, 20)));
  EXPECT_EQ(Hex(after.substr(40, 20)), Hex(Mbf(921202) + Mbf(2) + Mbf(2) + Mbf(2) + Mbf(2)));
  const std::string m = Master();
  EXPECT_EQ(Hex(m.substr(53 + 25, 4)), Hex(Mbf(921201)));
  EXPECT_EQ(Hex(m.substr(53 + 29, 4)), Hex(Mbf(921202)));
}

// The file holds two records, but a write at index 0 leaves just the one written: the count word
// falls to 2 and both dates become its date, even though it is earlier than the old first date.
TEST_F(MetaStockFileTest, WriteAtIndexZeroSetsTheFirstDate) {
  MakeSecurity(2);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921130, 1, 1, 1, 1)), 20);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.firstDate, 921130.0f);
  EXPECT_EQ(e.lastDate, 921130.0f);
  EXPECT_EQ(e.lastRecord, 2);
}

TEST_F(MetaStockFileTest, ClosingASecurityThatWasOnlyReadWritesNothing) {
  MakeSecurity(3);
  const std::string dat = dir.Read("F1.DAT"), master = Master();
  QuoteRecord q;
  while (SelectedFamily().ReadRecord(s, q) == 1) {
  }
  {
    // Any change would fail and show in the result.
    using Faults = platform::FaultInjectingEnv;
    Faults faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.FailFrom(1, EIO, Faults::kWrite | Faults::kTruncate | Faults::kRename | Faults::kRemove);
    EXPECT_EQ(SelectedFamily().CloseSecurity(s), 0);
    EXPECT_EQ(faults.Count(), 0);
  }
  s = nullptr;
  EXPECT_EQ(dir.Read("F1.DAT"), dat);
  EXPECT_EQ(Master(), master);
}

// Reading the last of 200 records first puts old data into the read window, and the writes at 150
// and 151 then have to show through it. They also cut the count to 152, so the read after 921300
// finds the end although the file was opened with 200 records.
TEST_F(MetaStockFileTest, TheReadWindowSeesWritesAndTheFile) {
  MakeSecurity(200);
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 150, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921299, 7, 7, 7, 7)), 20);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921300, 8, 8, 8, 8)), 20);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 149, kSeekSet), 0);
  for (float want : {921200.0f + 150, 921299.0f, 921300.0f}) {
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
    EXPECT_EQ(q.date, want);
  }
  EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);
  // Records before the rewritten ones must keep their old values wherever a seek lands, backwards
  // and forwards. Index 63 expects the date 921201 + 63 = 921264.
  for (int i : {0, 63, 64, 100, 148}) {
    ASSERT_EQ(SelectedFamily().SeekRecord(s, static_cast<int16_t>(i), kSeekSet), 0);
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
    EXPECT_EQ(q.date, 921201.0f + i) << i;
  }
}

// A header that counts more records than the file holds (a file cut short
// by a crash or a copy): a record written past the end of what the file
// held reads back as written, not as the read-ahead's empty slots.
TEST_F(MetaStockTest, CountWordBeyondTheFileReadsBackWhatWasWritten) {
  MasterRec r{1, 5, -1, "CUT", "CUT"};
  dir.Write("MASTER", MasterFile(1, 1, {r}));
  std::string dat = DataFile(5, {{921201, 1, 1, 1, 1}, {921202, 2, 2, 2, 2}});
  dat.replace(2, 2, Int16(9));  // says eight records, holds two
  dir.Write("F1.DAT", dat);
  DirectoryHandle d = Open();
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "CUT", 0);
  ASSERT_NE(s, nullptr);
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 3, kSeekSet), 0);
  EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);  // counted, but not in the file
  // This read comes before the write on purpose: it gives the driver a chance to read ahead over
  // the place where index 2 will be written.
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  const QuoteRecord written = Quote(921203, 3, 3, 3, 3);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 2, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, written), 20);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 2, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_TRUE(SameQuote(q, written));
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 1, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, 921202.0f);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
  // The write at index 2 made three records, so the count word goes from the false 9 to 4 and
  // agrees with the file again.
  EXPECT_EQ(Hex(dir.Read("F1.DAT").substr(0, 4)), Hex(Zeros(2) + Int16(4)));
}

// --- the master file: listing, search, creation ---------------------------

struct Listed {
  std::string symbol;
  char period;
  // Byte offset of the record in MASTER, so the second record has 2 * 53 = 106. Passed to
  // OpenSecurity it is a hint on where to look first.
  int32_t locator;
  int16_t sequence;
};

// Lists from the directory's current position, not from the start, and leaves it at the end. A
// second call without a SeekDirectory in between would return nothing.
std::vector<Listed> ListAll(DirectoryHandle d) {
  std::vector<Listed> out;
  SecurityEntry e;
  while (SelectedFamily().NextSecurity(d, e) == 1) out.push_back({e.symbol, e.period, e.locator, e.sequence});
  return out;
}

TEST_F(MetaStockTest, ListingAndSearchEdgeCases) {
  // Listing and searching apply different rules to the period. The lower-case one is left out of
  // both, so five records list as four. The digit is listed but cannot be opened.
  MasterRec hidden{1, 5, -1, "HIDDEN", "LOW", 'd'};
  MasterRec digit{2, 5, -1, "DIGIT PERIOD", "NUM", '1'};
  MasterRec blank{3, 5, -1, "NAMED BY ITS NAME", "", 'D'};
  MasterRec weekly{4, 5, -1, "WEEKLY", "IBM", 'W'};
  MasterRec daily{5, 5, -1, "DAILY", "IBM", 'D'};
  dir.Write("MASTER", MasterFile(5, 5, {hidden, digit, blank, weekly, daily}));
  for (int n = 1; n <= 5; ++n) dir.Write("F" + std::to_string(n) + ".DAT", DataFile(5, {}));
  DirectoryHandle d = Open();
  ASSERT_NE(d, nullptr);

  std::vector<Listed> got = ListAll(d);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].symbol, "NUM");
  EXPECT_EQ(got[0].locator, 2 * 53);
  EXPECT_EQ(got[0].sequence, 2);
  EXPECT_EQ(got[1].symbol, "NAMED BY ITS N");  // first 14 characters of the name
  EXPECT_EQ(got[2].symbol, "IBM");
  EXPECT_EQ(got[2].period, 'W');
  EXPECT_EQ(got[3].locator, 5 * 53);
  SecurityEntry past;
  EXPECT_EQ(SelectedFamily().NextSecurity(d, past), 0);

  struct Case {
    const char* id;
    const char* symbol;
    int32_t locator;
    bool found;
    char period;
  } const cases[] = {
      {"lower-case period is never found", "LOW", 0, false, 0},
      {"a period that is no letter is never found", "NUM", 0, false, 0},
      {"blank symbol is found by its name", "NAMED BY ITS N", 0, true, 'D'},
      {"letter case counts", "ibm", 0, false, 0},
      {"the first upper-case period wins", "IBM", 0, true, 'W'},
      {"from the locator", "IBM", 5 * 53, true, 'D'},
      {"a locator of another record searches again from the start", "NAMED BY ITS N", 4 * 53, true, 'D'},
      {"a locator between records is no hint", "IBM", 5 * 53 + 20, true, 'W'},
      {"a locator beyond the records", "IBM", 99 * 53, true, 'W'},
      {"absent", "XYZ", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SecurityHandle s = SelectedFamily().OpenSecurity(d, c.symbol, c.locator);
    EXPECT_EQ(s != nullptr, c.found);
    if (s) {
      SecurityEntry e;
      SelectedFamily().DescribeSecurity(s, e);
      EXPECT_EQ(e.period, c.period);
      EXPECT_STREQ(e.symbol, c.symbol);
      SelectedFamily().CloseSecurity(s);
    }
  }
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, SearchStopsAtARecordWhoseNameBeginsWithZero) {
  MasterRec a{1, 5, -1, "A", "A"};
  MasterRec end{2, 5, -1, "", "END"};
  MasterRec b{3, 5, -1, "B", "B"};
  std::string m = MasterFile(3, 3, {a, end, b});
  // Byte 7 is where the name starts, so this zeroes the first character of the second record's
  // name. The helper's record for it is otherwise complete, with a symbol and a period, which is
  // why it still counts in the listing.
  m[2 * 53 + 7] = 0;
  dir.Write("MASTER", m);
  for (int n = 1; n <= 3; ++n) dir.Write("F" + std::to_string(n) + ".DAT", DataFile(5, {}));
  DirectoryHandle d = Open();
  EXPECT_EQ(ListAll(d).size(), 3u);  // the listing is not stopped by it
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "B", 0), nullptr);
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "B", 3 * 53);  // beyond the stop, from its locator
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, EmptyMasterListsNothingAndTakesTheFirstRecordAt53) {
  // No securities but a highest number of 9: the new one takes number 10 and file F10.DAT, while
  // its record still goes directly after the header, at 53. The two counters are independent of
  // each other.
  dir.Write("MASTER", MasterFile(0, 9, {}));
  DirectoryHandle d = Open();
  EXPECT_TRUE(ListAll(d).empty());
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "IBM", 0), nullptr);
  SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("IBM", "IBM", 5));
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.locator, 53);
  EXPECT_EQ(e.fileNumber, 10);
  EXPECT_EQ(e.lastRecord, 1);
  SelectedFamily().CloseSecurity(s);
  EXPECT_TRUE(std::filesystem::exists(dir.File("F10.DAT")));
  SelectedFamily().CloseDirectory(d);
}

// A security is identified by symbol and period together. A daily IBM may stand beside a weekly
// one, but a second daily one is refused even with another name and field count, and the refusal
// leaves MASTER as it was.
TEST_F(MetaStockTest, CreationBesideAnotherPeriodAndRefusalOfTheSamePeriod) {
  MasterRec weekly{1, 5, -1, "WEEKLY", "IBM", 'W'};
  dir.Write("MASTER", MasterFile(1, 1, {weekly}));
  dir.Write("F1.DAT", DataFile(5, {}));
  DirectoryHandle d = Open();
  SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("IBM", "IBM DAILY", 5));
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  const std::string m = Master();
  EXPECT_EQ(m.size(), 3u * 53);
  EXPECT_EQ(m[2 * 53 + 33], 'D');
  EXPECT_EQ(SelectedFamily().CreateSecurity(d, NewEntry("IBM", "AGAIN", 7)), nullptr);
  SecurityEntry lower = NewEntry("IBM", "AGAIN", 7);
  lower.period = 'd';  // stored upper-cased, so it is the same security
  EXPECT_EQ(SelectedFamily().CreateSecurity(d, lower), nullptr);
  EXPECT_EQ(Master(), m);
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, CreationRefusals) {
  struct Case {
    const char* id;
    int count, highest;
    int fields;
    std::vector<MasterRec> records;
    std::string xmaster;  // written as XMASTER when not empty
    // 0 stands for no cut, so a case cannot ask for an empty MASTER through this field.
    size_t cutTo = 0;     // MASTER cut to this many bytes when not 0
  };
  std::vector<MasterRec> full;
  for (int n = 1; n <= 255; ++n) full.push_back({n, 5, -1, "S", "S" + std::to_string(n)});
  const Case cases[] = {
      {"a full master whose XMASTER is damaged", 255, 255, 5, full, "broken file\n"},
      {"the next number is taken", 2, 1, 5, {{1, 5, -1, "A", "A"}, {2, 5, -1, "B", "B"}}, ""},
      {"no room for eight fields", 0, 0, 8, {}, ""},
      {"no fields", 0, 0, 0, {}, ""},
      // Its header counts three, two whole records and part of the third
      // are there: a record after the gap would count the lost one.
      {"a master cut short", 3, 3, 5, {{1, 5, -1, "A", "A"}, {3, 5, -1, "B", "B"}, {4, 5, -1, "C", "C"}}, "", 53 * 3 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir t;
    std::string m = MasterFile(c.count, c.highest, c.records);
    if (c.cutTo) m.resize(c.cutTo);
    t.Write("MASTER", m);
    t.Write("F2.DAT", "keep");
    if (!c.xmaster.empty()) t.Write("XMASTER", c.xmaster);
    DirectoryHandle d = SelectedFamily().OpenDirectory(t.path().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", c.fields)), nullptr);
    // In the cases with five fields the directory itself is the obstacle, so RoomIn must also say
    // that it can take no more. In the other two the entry is refused for its field count, and the
    // directory may well have room.
    if (c.fields == 5) {
      EXPECT_FALSE(SelectedFamily().RoomIn(d).canTakeOneMore);
    }
    SelectedFamily().CloseDirectory(d);
    EXPECT_EQ(t.Read("MASTER"), m);
    EXPECT_EQ(t.Read("F2.DAT"), "keep");
    if (!c.xmaster.empty()) {
      EXPECT_EQ(t.Read("XMASTER"), c.xmaster);
    }
    // File numbers take one byte in MASTER. After 255 the next number, 256, would be stored as 0,
    // so an F0.DAT would show that it had wrapped. F256.MWD would show a file made for an XMASTER
    // that could not be used.
    EXPECT_FALSE(std::filesystem::exists(t.File("F0.DAT")));
    EXPECT_FALSE(std::filesystem::exists(t.File("F256.MWD")));
  }
}

// A MASTER cut short: the securities of its whole records are listed and
// updated as ever, and the directory says what is wrong with it once.
TEST_F(MetaStockTest, AMasterCutShortKeepsItsWholeRecordsAndSaysSo) {
  std::string m = MasterFile(3, 3, {{1, 5, -1, "ALPHA", "A"}, {2, 5, -1, "BRAVO", "B"}, {3, 5, -1, "CHARLIE", "C"}});
  // The header and two records take 159 bytes, so 20 bytes of the third are left, enough for its
  // number and part of its name but not for its symbol at byte 36.
  m.resize(53 * 3 + 20);
  dir.Write("MASTER", m);
  for (int n = 1; n <= 3; ++n) dir.Write("F" + std::to_string(n) + ".DAT", DataFile(5, {}));
  ASSERT_TRUE(core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"));
  DirectoryHandle d = Open();
  core::LoadMessageFile("");
  ASSERT_NE(d, nullptr);
  ::testing::internal::CaptureStderr();
  std::vector<Listed> got = ListAll(d);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].symbol, "B");
  std::vector<DirectoryNote> notes = SelectedFamily().DirectoryNotes(d);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].file, "MASTER");
  EXPECT_NE(notes[0].text.find("counts 3 securities, holds 2"), std::string::npos) << notes[0].text;
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "B", 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(1261221.0f, 12.5f, 11.25f, 12.0f, 1000.0f)), 20);
  // Closing stores the new dates of B in MASTER. The checks below make sure that this neither
  // drops the 20 loose bytes nor completes them to a full record.
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "C", 0), nullptr) << "the cut record is not a security";
  SelectedFamily().CloseDirectory(d);
  EXPECT_EQ(dir.Read("MASTER").size(), m.size()) << "the cut record is left as it is";
  EXPECT_EQ(dir.Read("MASTER").substr(53 * 3), m.substr(53 * 3));
  EXPECT_EQ(dir.Read("F3.DAT"), DataFile(5, {}));
}

TEST_F(MetaStockTest, DataFileThatCannotBeCreatedLeavesTheMasterAlone) {
  dir.Write("MASTER", MasterFile(0, 0, {}));
  // A directory with the file's name makes creation fail whatever rights the user running the test
  // has. MASTER must then neither count nor hold the security, or it would list one without data.
  std::filesystem::create_directory(dir.File("F1.DAT"));
  const std::string m = Master();
  DirectoryHandle d = Open();
  EXPECT_EQ(SelectedFamily().CreateSecurity(d, NewEntry("IBM", "IBM", 5)), nullptr);
  EXPECT_EQ(Master(), m);
  EXPECT_EQ(SelectedFamily().RoomIn(d).securities, 0);
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, DopThatCannotBeCreatedIsReportedAndCreationGoesOn) {
  dir.Write("MASTER", MasterFile(0, 0, {}));
  // The same trick for the .DOP file, with the opposite outcome: the failure is only printed on
  // standard output, with the path in upper case, and the security is created and counted.
  std::filesystem::create_directory(dir.File("F1.DOP"));
  DirectoryHandle d = Open();
  ::testing::internal::CaptureStdout();
  SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("IBM", "IBM", 5));
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(s, nullptr);
  EXPECT_NE(out.find("QRV - Unable to create " + UpperCase(dir.File("F1.DOP"))), std::string::npos) << out;
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(SelectedFamily().RoomIn(d).securities, 1);
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, LongSymbolsKeepAllTheirCharacters) {
  // Another program's record with a 10-character symbol, and a neighbour
  // that shares its first 8 characters.
  MasterRec a{1, 5, -1, "ALIVE SDB", "ALIVSDB.ST", 'D'};
  MasterRec b{2, 5, -1, "ALIVE OTHER", "ALIVSDB.XX", 'D'};
  dir.Write("MASTER", MasterFile(2, 2, {a, b}));
  dir.Write("F1.DAT", DataFile(5, {}));
  dir.Write("F2.DAT", DataFile(5, {}));
  DirectoryHandle d = Open();
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "ALIVSDB.ST", 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(1261222, 1, 1, 1, 1)), 20);
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(Master().substr(53 + 36, 14), "ALIVSDB.ST    ");
  // The first 8 characters of a longer symbol are no match. Symbols are compared over the whole
  // 14-byte field, otherwise the two neighbours could be taken for one another.
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "ALIVSDB.", 0), nullptr);

  // A new one is stored in full as well, so the next quote finds it.
  s = SelectedFamily().CreateSecurity(d, NewEntry("ALIVSDB.ZZ", "ALIVE ZZ", 5));
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(Master().substr(3 * 53 + 36, 14), "ALIVSDB.ZZ    ");
  for (const char* sym : {"ALIVSDB.ST", "ALIVSDB.XX", "ALIVSDB.ZZ"}) {
    s = SelectedFamily().OpenSecurity(d, sym, 0);
    ASSERT_NE(s, nullptr) << sym;
    SecurityEntry e;
    SelectedFamily().DescribeSecurity(s, e);
    EXPECT_STREQ(e.symbol, sym);
    SelectedFamily().CloseSecurity(s);
  }
  // A short symbol leaves bytes 44 to 49 blank.
  s = SelectedFamily().CreateSecurity(d, NewEntry("SHORT", "SHORT", 5));
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(Master().substr(4 * 53 + 44, 6), Blanks(6));
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, WriteBackKeepsEveryByteButTheDates) {
  MasterRec r{1, 5, -1, "NAME", "SYM"};
  std::string m = MasterFile(1, 1, {r});
  // Bytes another program keeps where the layout says zero.
  for (int off : {1, 2, 5, 6, 23, 24, 34, 35, 50, 52}) m[53 + off] = static_cast<char>(0x40 + off);
  m[40] = 'x';  // header bytes past the counters
  dir.Write("MASTER", m);
  dir.Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
  DirectoryHandle d = Open();
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "SYM", 0);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921130, 2, 2, 2, 2)), 20);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
  std::string expected = m;
  // The quote is appended after an existing record, so only the last date at byte 29 changes. The
  // first date at byte 25 stays, along with the rest of the file.
  expected.replace(53 + 29, 4, kDate921130);
  EXPECT_EQ(Hex(Master()), Hex(expected));
}

// The re-processing pass opens and closes each listed security before it
// asks for the next one; every record is visited once.
TEST_F(MetaStockTest, ListingThatOpensEachEntryVisitsEachOnce) {
  std::vector<MasterRec> recs;
  for (int n = 1; n <= 6; ++n) recs.push_back({n, 5, -1, "S", "S" + std::to_string(n), n == 3 ? 'W' : 'D'});
  dir.Write("MASTER", MasterFile(6, 6, recs));
  for (int n = 1; n <= 6; ++n) dir.Write("F" + std::to_string(n) + ".DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
  DirectoryHandle d = Open();
  ASSERT_EQ(SelectedFamily().SeekDirectory(d, 0, kSeekSet), 53);
  std::vector<std::string> seen;
  SecurityEntry e;
  while (SelectedFamily().NextSecurity(d, e) == 1) {
    seen.push_back(e.symbol);
    if (e.period != 'D') continue;
    // Opening by locator, writing and closing all happen while the listing is under way. None of
    // them may move the listing position, or a record would be skipped or visited twice.
    SecurityHandle s = SelectedFamily().OpenSecurity(d, e.symbol, e.locator);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
    ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921130, 1, 1, 1, 1)), 20);
    SelectedFamily().CloseSecurity(s);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5", "S6"}));
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, SeekDirectory) {
  std::vector<MasterRec> recs;
  for (int n = 1; n <= 4; ++n) recs.push_back({n, 5, -1, "S", "S" + std::to_string(n)});
  dir.Write("MASTER", MasterFile(4, 4, recs));
  DirectoryHandle d = Open();
  SecurityEntry e;
  EXPECT_EQ(SelectedFamily().SeekDirectory(d, 2, kSeekSet), 3 * 53);
  ASSERT_EQ(SelectedFamily().NextSecurity(d, e), 1);
  EXPECT_STREQ(e.symbol, "S3");
  // Offset 0 from the end means the last security itself, unlike SeekRecord, where it means the
  // place after the last record. The result is a byte offset: index 3 gives (3 + 1) * 53.
  EXPECT_EQ(SelectedFamily().SeekDirectory(d, 0, kSeekEnd), 4 * 53);  // the last security
  ASSERT_EQ(SelectedFamily().NextSecurity(d, e), 1);
  EXPECT_STREQ(e.symbol, "S4");
  EXPECT_EQ(SelectedFamily().NextSecurity(d, e), 0);
  // The listing has run out and stands at index 4, so two back is index 2, which is S3. Reading it
  // moves on to index 3, and that is why S4 follows after the refused seek.
  SelectedFamily().SeekDirectory(d, -2, kSeekCur);
  ASSERT_EQ(SelectedFamily().NextSecurity(d, e), 1);
  EXPECT_STREQ(e.symbol, "S3");
  // Before the first security: refused, the listing stays where it was.
  SelectedFamily().SeekDirectory(d, -1, kSeekSet);
  EXPECT_EQ(SelectedFamily().NextSecurity(d, e), 1);
  EXPECT_STREQ(e.symbol, "S4");
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, MixedCaseNamesAreFoundAndNewFilesAreUpperCase) {
  MasterRec r{1, 5, -1, "LOWER", "LOW"};
  dir.Write("Master", MasterFile(1, 1, {r}));
  dir.Write("f1.dat", DataFile(5, {{921127, 1, 1, 1, 1}}));
  DirectoryHandle d = Open();
  ASSERT_NE(d, nullptr);
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "LOW", 0);
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  s = SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", 5));
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
  EXPECT_TRUE(std::filesystem::exists(dir.File("F2.DAT")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("F2.DOP")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("MASTER")));
  // The new record went into the existing file under its own spelling: header, old record and new
  // record make 3 * 53 bytes, and no second file called MASTER appeared beside it.
  EXPECT_EQ(dir.Read("Master").size(), 3u * 53);
}

// A name not there as given is found in any case, the byte-smallest of
// several cases winning, a folder never passing for a file: the same
// answers for the first lookups in a listing (searched name by name) and
// for the many after them (an index).
TEST(DirectoryNamesTest, AnyCaseTheSmallestOfSeveralWinsForEveryLookup) {
  TempDir t;
  // f7.DAT and F7.dat differ only in case. Asked for f7.dat, which matches neither exactly, the
  // lookup must choose F7.dat, because the byte of F (0x46) is smaller than that of f (0x66).
  for (const char* name : {"Emaster", "f7.DAT", "F7.dat", "x.mwd", "MASTER"}) t.Write(name, "x");
  std::filesystem::create_directory(t.File("Sub"));
  struct Case {
    const char* asked;
    const char* found;  // "" for none
  } const cases[] = {
      {"EMASTER", "Emaster"}, {"F7.DAT", "F7.dat"}, {"f7.dat", "F7.dat"}, {"XMASTER", ""},
      {"X.MWD", "x.mwd"},     {"SUB", ""},          {"MASTER", "MASTER"}, {"", ""},
  };
  DirectoryNames names(t.path());
  // One object answers 24 lookups, the same eight in each pass, so an answer that changed with the
  // number of earlier lookups would fail here.
  for (int pass = 0; pass < 3; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.asked) + " in pass " + std::to_string(pass));
      EXPECT_EQ(names.Find(c.asked), *c.found ? t.File(c.found) : std::string());
    }
  }
}

// A data file's name is F, its number as written in decimals, and its
// extension, for every number a damaged record can hold.
TEST(DataFileNameTest, EveryNumberIsWrittenInFull) {
  // Negative numbers keep their sign, as in F-1.DAT. The smallest int is the hardest value, since
  // its positive counterpart does not fit in an int and a conversion that simply negates would
  // overflow.
  for (int n : {0, 1, 9, 10, 99, 255, 256, 65535, -1, -255, std::numeric_limits<int>::max(),
                std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(metastock::DataFileName(n), "F" + std::to_string(n) + ".DAT");
    EXPECT_EQ(metastock::DopFileName(n), "F" + std::to_string(n) + ".DOP");
  }
}

// Securities of one directory opened one after another, of other lengths
// and record sizes (a data file closed hands its read window to the next):
// each reads its own days and volumes, whatever was read before it.
TEST_F(MetaStockTest, EachSecurityOpenedInTurnReadsItsOwnTail) {
  struct Sec {
    const char* symbol;
    int fields;
    int records;
    float volumeBase;
  } const secs[] = {{"LONG", 5, 300, 1000}, {"SEVEN", 7, 3, 7000}, {"ONE", 5, 1, 500}};
  std::vector<MasterRec> recs;
  for (int i = 0; i < 3; ++i) {
    recs.push_back({i + 1, secs[i].fields, -1, secs[i].symbol, secs[i].symbol});
    std::vector<std::vector<float>> days;
    for (int k = 0; k < secs[i].records; ++k) {
      const float date = 900101.0f + float(k);
      const float volume = secs[i].volumeBase + float(k);
      if (secs[i].fields == 7) days.push_back({date, 1, 2, 1, 2, volume, 0});
      else days.push_back({date, 2, 1, 2, volume});
    }
    dir.Write("F" + std::to_string(i + 1) + ".DAT", DataFile(secs[i].fields, days));
  }
  dir.Write("MASTER", MasterFile(3, 3, recs));
  DirectoryHandle d = Open();
  ASSERT_NE(d, nullptr);
  // The order includes going from the long file to each short one and back to the long one, where
  // a window kept from the file before would have the wrong length or record size.
  for (int turn : {0, 1, 2, 0, 2, 1}) {
    const Sec& c = secs[turn];
    SCOPED_TRACE(c.symbol);
    SecurityHandle s = SelectedFamily().OpenSecurity(d, c.symbol, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
    QuoteRecord q;
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
    EXPECT_EQ(q.date, 900101.0f + float(c.records - 1));
    // At most the last 51 records are read: 249 to 299 for the long file, and from 0 for the short
    // ones, where the difference would be negative.
    const int from = std::max(0, c.records - 51);
    ASSERT_EQ(SelectedFamily().SeekRecord(s, int16_t(from), kSeekSet), 0);
    for (int k = from; k < c.records; ++k) {
      // Starts at a value no file holds, so a call that reports success without setting the volume
      // is noticed. Each ReadVolume also moves on by one record, so the loop seeks only once.
      float volume = -1;
      ASSERT_EQ(SelectedFamily().ReadVolume(s, volume), 1) << k;
      EXPECT_EQ(volume, c.volumeBase + float(k)) << k;
    }
    SelectedFamily().CloseSecurity(s);
  }
  SelectedFamily().CloseDirectory(d);
}

// A damaged MASTER far larger than any count can name (a sparse file
// here) opens with what its header counts; nothing past that is read.
TEST_F(MetaStockTest, HugeMasterOpensWithWhatItsHeaderCounts) {
  MasterRec r{1, 5, -1, "HUGE", "HUGE"};
  dir.Write("MASTER", MasterFile(1, 1, {r}));
  dir.Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
  // Grows the file to 6 GiB, and the added part reads as zeros. The size is checked again at the
  // end, because an update must change the record in place and neither shorten nor rebuild the
  // file.
  std::filesystem::resize_file(dir.File("MASTER"), 6ULL << 30);
  DirectoryHandle d = Open();
  ASSERT_NE(d, nullptr);
  std::vector<Listed> got = ListAll(d);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].symbol, "HUGE");
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "HUGE", 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921130, 2, 2, 2, 2)), 20);
  EXPECT_EQ(SelectedFamily().CloseSecurity(s), 0);
  SelectedFamily().CloseDirectory(d);
  EXPECT_EQ(std::filesystem::file_size(dir.File("MASTER")), 6ULL << 30);
  std::ifstream in(dir.File("MASTER"), std::ios::binary);
  // Only the header and the first record, 106 bytes, are loaded, since reading the whole file into
  // a string would need 6 GiB of memory.
  std::string head(2 * 53, '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(Hex(head.substr(53 + 29, 4)), Hex(kDate921130));
}

TEST_F(MetaStockTest, DirectoryWithoutMasterCannotBeOpened) {
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(SelectedFamily().OpenDirectory((dir.path() + "/nowhere").c_str()), nullptr);
}

TEST_F(MetaStockTest, OneMasterIsOneHandleAndEachOpenHasItsClose) {
  dir.Write("MASTER", MasterFile(0, 0, {}));
  DirectoryHandle a = Open();
  // The added slash makes a different path string for the same directory, so the driver has to
  // recognise the MASTER itself and not compare the text. What is created through one handle is
  // then counted through the other.
  DirectoryHandle b = SelectedFamily().OpenDirectory((dir.path() + "/").c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  SecurityHandle s = SelectedFamily().CreateSecurity(a, NewEntry("IBM", "IBM", 5));
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(SelectedFamily().RoomIn(b).securities, 1);
  // The first close only gives up one of two opens. The handle stays usable until the second
  // close, so closing must be matched one to one with opening.
  EXPECT_EQ(SelectedFamily().CloseDirectory(a), 0);
  s = SelectedFamily().OpenSecurity(b, "IBM", 0);  // still open for the second opener
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(SelectedFamily().CloseDirectory(b), 0);
}

TEST_F(MetaStockTest, InconsistentRecordLengthIsNotOpened) {
  // Five fields of 4 bytes need 20, but the record claims 24. With the two in conflict the
  // position of each record would be uncertain, so opening is refused although the data file
  // exists.
  MasterRec r{1, 5, 24, "BAD", "BAD"};
  dir.Write("MASTER", MasterFile(1, 1, {r}));
  dir.Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
  DirectoryHandle d = Open();
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "BAD", 0), nullptr);
  SelectedFamily().CloseDirectory(d);
}

TEST_F(MetaStockTest, MissingDataFileIsNotOpened) {
  MasterRec r{4, 5, -1, "GONE", "GONE"};
  dir.Write("MASTER", MasterFile(1, 4, {r}));
  DirectoryHandle d = Open();
  // Listing relies on MASTER alone, so the security appears even though F4.DAT does not exist. The
  // data file is only needed once the security is opened.
  EXPECT_EQ(ListAll(d).size(), 1u);
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "GONE", 0), nullptr);
  SelectedFamily().CloseDirectory(d);
}

}  // namespace
}  // namespace io
