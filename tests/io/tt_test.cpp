/*
 * Exercises the TT family through the driver interface: price files built byte by byte are listed,
 * opened, read, written and created, and the results are compared with hand-written bytes. Each
 * test works in a temporary directory whose handle is opened while it is still empty, so files put
 * there later must be found by the listing or the open. Expected counts follow one rule: a file is
 * a 16-byte header plus 16-byte records, and the reported last record is the number of days plus
 * one. Written records are checked on disk after the security is closed. The remaining tests cover
 * refusals, their messages and a failed rewrite.
 */
#include "io/tt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "core/messages.h"
#include "io/data_directory.h"
#include "io/file.h"
#include "io/format_driver.h"
#include "io_test_support.h"
#include "platform/fault_env.h"

namespace io {
namespace {

using namespace iotest;
namespace fs = std::filesystem;

// Sixteen bytes in all, 2 + 5 + 1 + 8, the same size as a record, so record n starts at byte 16 *
// (n + 1). The code in the first two bytes sets the price scale: with 2, a stored 1150 reads as
// 11.5.
std::string TtHeader(int priceCode) { return Int16(priceCode) + Zeros(5) + Bytes({0xA5}) + Zeros(8); }
// Low byte first. 1234567 is 0x12D687 and gives 87 D6 12, a value that two bytes could not hold.
std::string Count24(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF}); }
// One TT record written by hand: day, open, high, low, close, volume, OI.
std::string TtRecord(int day, int open, int high, int low, int close, int volume, int oi) {
  // Five 2-byte fields and two 3-byte ones make 16 bytes. Open comes first among the prices here,
  // while Quote() takes high, low, close, volume and then open.
  return Int16(day) + Int16(open) + Int16(high) + Int16(low) + Int16(close) + Count24(volume) + Count24(oi);
}

// Selects the TT driver and holds the directory handle that the tests share. The driver selection
// is global, so it has to precede every SelectedFamily() call.
class TtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectFormat(2);
    d = SelectedFamily().OpenDirectory(dir.path().c_str());
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp fails, and then there is no handle to close.
    if (d) SelectedFamily().CloseDirectory(d);
  }
  TempDir dir;
  DirectoryHandle d = nullptr;
};

// Six files give four entries: XYZ.TTX and ABCDE000.TTD must be passed over. The entries come in
// the order daily, weekly, monthly, yearly, so KO precedes GE, and the lower-case ge.tty is listed
// as GE.
TEST_F(TtTest, ListingTakesDailyWeeklyMonthlyYearlyFiles) {
  dir.Write("IBM.TTD", TtHeader(2) + TtRecord(33935, 1, 1, 1, 1, 1, 1) + TtRecord(33936, 1, 1, 1, 1, 1, 1));
  dir.Write("IBM.TTW", TtHeader(2));
  dir.Write("XYZ.TTX", TtHeader(2));
  dir.Write("ABCDE000.TTD", TtHeader(2));
  dir.Write("KO.TTM", TtHeader(2));
  dir.Write("ge.tty", TtHeader(2));
  struct Want {
    const char* symbol;
    char period;
    // Days plus one: IBM.TTD holds two days and gives 3, a file with only a header gives 1.
    int lastRecord;
  } const want[] = {{"IBM", 'D', 3}, {"IBM", 'W', 1}, {"KO", 'M', 1}, {"GE", 'Y', 1}};
  SecurityEntry e;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(SelectedFamily().NextSecurity(d, e), 1);
    EXPECT_STREQ(e.symbol, want[i].symbol);
    EXPECT_STREQ(e.name, want[i].symbol);
    EXPECT_EQ(e.period, want[i].period);
    EXPECT_EQ(e.lastRecord, want[i].lastRecord);
    EXPECT_EQ(e.fieldCount, 7);
    EXPECT_EQ(e.firstDate, 0.0f);
    EXPECT_EQ(e.locator, i);
    EXPECT_EQ(e.directory, d);
  }
  EXPECT_EQ(SelectedFamily().NextSecurity(d, e), 0);
  // Asked twice, because the end of the listing must stay the end.
  EXPECT_EQ(SelectedFamily().NextSecurity(d, e), 0);
  // Entries count from 0, so position 1 is the weekly IBM file.
  SelectedFamily().SeekDirectory(d, 1, kSeekSet);
  ASSERT_EQ(SelectedFamily().NextSecurity(d, e), 1);
  EXPECT_EQ(e.period, 'W');
  EXPECT_EQ(e.sequence, 1);
}

TEST_F(TtTest, RecordLayoutAndPriceCode) {
  dir.Write("IBM.TTD", TtHeader(2) + TtRecord(33935, 1150, 1250, 1125, 1200, 1234567, 7));
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.firstDate, 921127.0f);
  EXPECT_EQ(e.lastDate, 921127.0f);
  EXPECT_EQ(e.lastRecord, 2);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 1);  // after the first record
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekSet), 0);
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, 921127.0f);
  EXPECT_FLOAT_EQ(q.open, 11.5f);
  EXPECT_FLOAT_EQ(q.high, 12.5f);
  EXPECT_FLOAT_EQ(q.low, 11.25f);
  EXPECT_FLOAT_EQ(q.close, 12.0f);
  EXPECT_EQ(q.volume, 1234567.0f);
  EXPECT_EQ(q.openInterest, 7.0f);

  // A close beyond hundredths' range is stored as 65535.
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(1261222, 12.34f, 12, 700, 5000000, 12.1f, 3)), 16);
  // The new record followed record 0, so it starts at byte 32, after the header and one record.
  // The close of 700 would be 70000 hundredths, more than the 65535 that two bytes hold.
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(Hex(dir.Read("IBM.TTD").substr(32)), Hex(TtRecord(46378, 1210, 1234, 1200, 65535, 5000000, 3)));
  s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastDate, 1261222.0f);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_FLOAT_EQ(q.close, 655.35f);
  SelectedFamily().CloseSecurity(s);
}

// A file without a whole day is refused, and said once; a file that ends
// inside a record is used up to its last whole day, and said once.
TEST_F(TtTest, OpenRefusesMissingAndRecordlessFiles) {
  ASSERT_TRUE(core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"));
  ::testing::internal::CaptureStdout();
  // A missing file is refused without a message: the expected output below has no line for NONE.
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "NONE", 0), nullptr);
  dir.Write("HDR.TTD", TtHeader(2));
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "HDR", 0), nullptr);
  dir.Write("SHORT.TTD", "abc");
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "SHORT", 0), nullptr);
  EXPECT_EQ(SelectedFamily().OpenSecurity(d, "SHORT", 0), nullptr);
  dir.Write("CUT.TTD", TtHeader(2) + TtRecord(33935, 1, 1, 1, 1, 1, 1) + "cut");
  // SHORT above and CUT here are each opened twice, yet the expected output holds one line for
  // each.
  for (int pass = 0; pass < 2; ++pass) {
    SecurityHandle s = SelectedFamily().OpenSecurity(d, "CUT", 0);
    ASSERT_NE(s, nullptr);
    SecurityEntry e;
    SelectedFamily().DescribeSecurity(s, e);
    EXPECT_EQ(e.lastRecord, 2);  // the count word: one day
    SelectedFamily().CloseSecurity(s);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  core::LoadMessageFile("");
  EXPECT_EQ(out, dir.File("HDR.TTD") + " holds 16 bytes, no day after its 16-byte header: it is not used\n" +
                     dir.File("SHORT.TTD") + " holds 3 bytes, no day after its 16-byte header: it is not used\n" +
                     dir.File("CUT.TTD") + " ends 3 bytes into a record; the next day is written over them\n");
}

TEST_F(TtTest, CreatedFileIsUsableAtOnce) {
  SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", 7));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Hex(dir.Read("NEW.TTD")), Hex(TtHeader(2)));
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 1);
  EXPECT_EQ(e.firstDate, 0.0f);
  EXPECT_EQ(e.lastDate, 0.0f);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 0);
  // With no record in the file there is no last one to go back to.
  EXPECT_NE(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921127, 2, 1, 1.5f, 10, 1.25f, 0)), 16);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921130, 3, 2, 2.5f, 20, 2.25f, 0)), 16);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 3);
  EXPECT_EQ(e.firstDate, 921127.0f);
  EXPECT_EQ(e.lastDate, 921130.0f);
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(Hex(dir.Read("NEW.TTD")), Hex(TtHeader(2) + TtRecord(33935, 125, 200, 100, 150, 10, 0) +
                                          TtRecord(33938, 225, 300, 200, 250, 20, 0)));
  EXPECT_EQ(SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", 7)), nullptr);
  dir.Write("lower.ttd", TtHeader(2));
  // The name is taken whatever its case: lower.ttd blocks LOWER, and its bytes must stay as they
  // are.
  EXPECT_EQ(SelectedFamily().CreateSecurity(d, NewEntry("LOWER", "LOWER", 7)), nullptr);
  EXPECT_EQ(Hex(dir.Read("lower.ttd")), Hex(TtHeader(2)));
  s = SelectedFamily().OpenSecurity(d, "NEW", 0);
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
}

TEST_F(TtTest, WriteMakesTheLastRecordAndTheNextOpenAgrees) {
  std::string file = TtHeader(2);
  for (int i = 0; i < 5; ++i) file += TtRecord(33935 + i, 100, 100, 100, 100, 1, 0);
  dir.Write("IBM.TTD", file);
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 2, kSeekSet), 0);
  // Records 0 to 4 exist and record 2 is written, so 3 and 4 go. Three days remain: last record 4,
  // and 64 bytes with the header.
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921201, 2, 2, 2, 2)), 16);
  QuoteRecord q;
  EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 4);
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(dir.Read("IBM.TTD").size(), 16u * 4);
  s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 4);
  EXPECT_EQ(e.lastDate, 921201.0f);
  SelectedFamily().CloseSecurity(s);
}

// Writes over the file's records go to a rewrite beside it: when that
// cannot take the file's place, the file keeps every byte, and the records
// the update had not yet written back are all still there.
TEST_F(TtTest, ARewriteThatCannotBeCommittedCutsNothingOff) {
  std::string file = TtHeader(2);
  for (int i = 0; i < 5; ++i) file += TtRecord(33935 + i, 100, 100, 100, 100, 1, 0);
  dir.Write("IBM.TTD", file);
  platform::FaultInjectingEnv faults(&platform::RealEnv());
  platform::ScopedEnv use(&faults);
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 1, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921128, 2, 2, 2, 2)), 16);
  // The failures start only after the write was accepted, so the close, which has to commit the
  // rewrite, is what meets them and must report it.
  faults.FailFrom(1);
  EXPECT_NE(SelectedFamily().CloseSecurity(s), 0);
  faults.FailFrom(0);
  EXPECT_EQ(Hex(dir.Read("IBM.TTD")), Hex(file));
}

TEST_F(TtTest, FileWhosePriceCodeStoresNothingIsNotWritten) {
  const std::string file = TtHeader(-20) + TtRecord(33935, 1, 1, 1, 1, 1, 0);
  dir.Write("ODD.TTD", file);
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "ODD", 0);
  ASSERT_NE(s, nullptr);
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);  // still readable
  // The stored 1 reads as 1.0 under this code, where code 2 would give 0.01.
  EXPECT_EQ(q.close, 1.0f);
  EXPECT_EQ(SelectedFamily().WriteRecord(s, Quote(921130, 1, 1, 1, 1)), 0);
  SelectedFamily().CloseSecurity(s);
  EXPECT_EQ(dir.Read("ODD.TTD"), file);
}

// A file whose header holds no price code any TT file has (bytes of
// something else at its start) is neither read nor written: it is refused
// as what it is, not as a write that failed, and left as it was.
TEST_F(TtTest, FileWithoutAKnownPriceCodeIsRefusedAsNoTtFile) {
  ASSERT_TRUE(core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"));
  struct Case {
    const char* id;
    std::string header;
    int code;
  } const cases[] = {
      {"text at its start", "GARBAGE AT START", 0x4147},
      {"code 7", TtHeader(7), 7},
      {"code 58 (tens of 30000, eighths)", TtHeader(58), 58},
      {"code 1001", TtHeader(1001), 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string file = c.header + TtRecord(33935, 1, 1, 1, 1, 1, 0);
    dir.Write("ODD.TTD", file);
    // Cleared so that the EUCLEAN checked below can only come from this open.
    errno = 0;
    EXPECT_EQ(SelectedFamily().OpenSecurity(d, "ODD", 0), nullptr);
    EXPECT_EQ(errno, EUCLEAN);
    EXPECT_EQ(SelectedFamily().RefusalIn(d), dir.File("ODD.TTD") + " is not a TT file (no TT file has price code " +
                                std::to_string(c.code) + ")");
    EXPECT_EQ(dir.Read("ODD.TTD"), file);
  }
  // A file that is one opens and clears the reason.
  dir.Write("IBM.TTD", TtHeader(2) + TtRecord(33935, 1, 1, 1, 1, 1, 0));
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  // The reason is kept with the directory handle, so a successful open has to empty it or the last
  // refusal would still be reported.
  EXPECT_EQ(SelectedFamily().RefusalIn(d), "");
  SelectedFamily().CloseSecurity(s);
  core::LoadMessageFile("");
}

}  // namespace
}  // namespace io
