// The averaging window reads volumes alone: for every family and field
// count, and for real directories, each record gives the volume ReadRecord
// gives, and the same end.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "io/format_driver.h"
#include "update/update_support.h"

namespace {

using namespace updatetest;

// Compares three ways of reading each security: handle a reads whole records and is the reference,
// b reads one volume per call, and c reads volumes in blocks. The family must be selected before
// the call. A failed ASSERT leaves only this function, so the calling test goes on.
void ExpectVolumesAsRecords(const std::string& dir) {
  const io::DataFamily& drv = io::SelectedFamily();
  io::DirectoryHandle d = drv.OpenDirectory(dir.c_str());
  ASSERT_NE(nullptr, d) << dir;
  io::SecurityEntry e;
  int securities = 0;
  drv.SeekDirectory(d, 0, io::kSeekSet);
  while (drv.NextSecurity(d, e) == 1) {
    io::SecurityHandle a = drv.OpenSecurity(d, e.symbol, e.locator);
    io::SecurityHandle b = drv.OpenSecurity(d, e.symbol, e.locator);
    ASSERT_TRUE(a && b) << e.symbol;
    ++securities;
    io::QuoteRecord r;
    float v = -1;
    for (;;) {
      int x = drv.ReadRecord(a, r);
      int y = io::SelectedFamily().ReadVolume(b, v);
      // Comparing the status before the break makes both readers end on the same call with the
      // same value.
      ASSERT_EQ(x, y) << e.symbol;
      if (x != 1) break;
      ASSERT_EQ(r.volume, v) << e.symbol;
      // Reading the volume alone must still move past the whole record.
      ASSERT_EQ(drv.TellRecord(a), drv.TellRecord(b));
    }
    // The window in one call gives the same volumes and the same end,
    // whatever the calls' sizes.
    drv.CloseSecurity(a);
    // The first loop left a at the end of the file, so it is opened again to start level with c.
    a = drv.OpenSecurity(d, e.symbol, e.locator);
    io::SecurityHandle c = drv.OpenSecurity(d, e.symbol, e.locator);
    ASSERT_TRUE(a && c) << e.symbol;
    // A file of 40 records gives 1, 7, then 32 of the 64 asked, and stops there. The size 3 is
    // tried only from 72 records up.
    for (int size : {1, 7, 64, 3, 1000}) {
      std::vector<float> volumes(size_t(size), -1.0f);
      const int got = drv.ReadVolumes(c, size, volumes.data());
      ASSERT_GE(got, 0);
      ASSERT_LE(got, size);
      for (int k = 0; k < got; ++k) {
        ASSERT_EQ(drv.ReadRecord(a, r), 1) << e.symbol;
        ASSERT_EQ(r.volume, volumes[size_t(k)]) << e.symbol << " record " << drv.TellRecord(a);
      }
      ASSERT_EQ(drv.TellRecord(a), drv.TellRecord(c)) << e.symbol;
      if (got < size) {
        EXPECT_NE(drv.ReadRecord(a, r), 1) << e.symbol << ": the window ended before the file";
        break;
      }
    }
    drv.CloseSecurity(a);
    drv.CloseSecurity(b);
    drv.CloseSecurity(c);
  }
  drv.CloseDirectory(d);
  // A directory that lists no security would otherwise pass without one comparison.
  EXPECT_GT(securities, 0) << dir;
}

class ReadVolumeTest : public UpdateTest {};

TEST_F(ReadVolumeTest, EveryFamilyAndFieldCountGivesTheRecordsVolume) {
  for (int family : {0, 1, 2}) {
    SCOPED_TRACE("family " + std::to_string(family));
    std::string dir = "d" + std::to_string(family);
    UseDirectories(family, {dir});
    std::vector<io::QuoteRecord> days = History(40, 10, 0.5f, 1000);
    // The volumes run 1000, 1037, 1074 and so on, so a reader one record off gives a wrong value.
    for (size_t i = 0; i < days.size(); ++i) days[i].volume = float(1000 + 37 * i);
    MakeDirectory(dir, family, {{"FIVE", "FIVE FIELDS", 5, 'D', days}, {"SEVEN", "SEVEN FIELDS", 7, 'D', days}});
    ExpectVolumesAsRecords(dir);
  }
}

TEST_F(ReadVolumeTest, RealDirectoriesGiveTheRecordsVolumes) {
  io::SelectFormat(0);
  for (const char* name : {"italy2010", "bbfinance"}) {
    std::string dir = std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/" + name;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    // The checks open this copy by its relative name, not the fixture itself.
    std::filesystem::copy(dir, name, std::filesystem::copy_options::recursive);
    ExpectVolumesAsRecords(name);
  }
}

}  // namespace
