// The real MetaStock directories of the fixtures take a new day through
// `qrv -s`, and a reader of this test's own (not the program's decoder)
// checks every byte afterwards: the new day appended to exactly the quoted
// securities, older records unchanged, master records changed only in
// their dates, every other file as before; a rerun changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunIn;
using testsupport::TempDir;

std::string FixtureDir(const std::string& name) {
  return std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/" + name;
}

// ---- a reader of its own ------------------------------------------------

double Mbf(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  if (p[3] == 0) return 0;
  uint32_t mantissa = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2] & 0x7F) << 16 | 0x800000u;
  double v = std::ldexp(double(mantissa), int(p[3]) - 128 - 24);
  return (p[2] & 0x80) ? -v : v;
}
int Int16(const std::string& b, size_t at) {
  return int16_t(uint16_t(uint8_t(b[at])) | uint16_t(uint8_t(b[at + 1])) << 8);
}

struct MasterRecord {
  int fileNumber;
  std::string symbol;
  double firstDate, lastDate;
  size_t offset;
};

std::map<std::string, MasterRecord> ReadMaster(const std::string& bytes) {
  std::map<std::string, MasterRecord> out;
  int count = Int16(bytes, 0);
  for (int i = 1; i <= count; ++i) {
    size_t at = size_t(i) * 53;
    if (at + 53 > bytes.size()) break;
    std::string sym = bytes.substr(at + 36, 14);
    sym = sym.substr(0, sym.find_first_of(std::string(" \0", 2)));
    out[sym] = MasterRecord{uint8_t(bytes[at]), sym, Mbf(bytes, at + 25), Mbf(bytes, at + 29), at};
  }
  return out;
}

std::string FindFile(const std::string& dir, const std::string& upper) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    std::string u = n;
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (u == upper) return n;
  }
  return "";
}

std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = TempDir::ReadFile(e.path().string());
  return out;
}

struct Quote {
  const char* symbol;
  double open, high, low, close, volume;
};

void WriteSettings(const TempDir& t, const std::string& dir, const std::string& date, const std::vector<Quote>& qs) {
  t.Write("qrv.cnf", "DATA_FORMAT = 0\r\nDATA_DIR = (" + dir + ")\r\nASCII_OUTPUT_FORMAT = 3\r\n");
  std::string prn;
  for (const Quote& q : qs) {
    char line[160];
    std::snprintf(line, sizeof line, "%s,%s,%.3f,%.3f,%.3f,%.3f,%.0f,0\r\n", q.symbol, date.c_str(), q.open, q.high,
                  q.low, q.close, q.volume);
    prn += line;
  }
  t.Write("QRVASC.PRN", prn);
}

// Checks the directory after one update by the quotes: `before` is every
// file of the copy before the run.
void CheckOneDayAppended(const std::string& dir, const std::map<std::string, std::string>& before,
                         const std::vector<Quote>& quotes, double newDate, const std::set<std::string>& firstDateMoves) {
  std::map<std::string, std::string> after = Files(dir);
  ASSERT_EQ(before.size(), after.size()) << "no file made or lost";
  std::string masterName = FindFile(dir, "MASTER");
  ASSERT_FALSE(masterName.empty());
  std::map<std::string, MasterRecord> m0 = ReadMaster(before.at(masterName));
  std::map<std::string, MasterRecord> m1 = ReadMaster(after.at(masterName));
  std::set<std::string> changedFiles = {masterName};
  const std::string& b0 = before.at(masterName);
  const std::string& b1 = after.at(masterName);
  ASSERT_EQ(b0.size(), b1.size());
  std::set<size_t> allowedMasterBytes;
  for (const Quote& q : quotes) {
    SCOPED_TRACE(q.symbol);
    ASSERT_TRUE(m1.count(q.symbol));
    const MasterRecord& r0 = m0.at(q.symbol);
    const MasterRecord& r1 = m1.at(q.symbol);
    for (size_t i = 29; i < 33; ++i) allowedMasterBytes.insert(r0.offset + i);
    EXPECT_DOUBLE_EQ(newDate, r1.lastDate);
    std::string dat = FindFile(dir, "F" + std::to_string(r0.fileNumber) + ".DAT");
    changedFiles.insert(dat);
    const std::string& d0 = before.at(dat);
    const std::string& d1 = after.at(dat);
    const size_t len = 7 * 4;  // every quoted security holds 7 fields
    int count0 = Int16(d0, 2), count1 = Int16(d1, 2);
    EXPECT_EQ(count0 + 1, count1);
    ASSERT_EQ(d0.size() + len, d1.size());
    EXPECT_EQ(d0.substr(0, 2), d1.substr(0, 2)) << "header bytes besides the count";
    EXPECT_EQ(d0.substr(4, len - 4), d1.substr(4, len - 4));
    EXPECT_EQ(d0.substr(len), d1.substr(len, d0.size() - len)) << "every older record unchanged";
    size_t at = d0.size();
    EXPECT_DOUBLE_EQ(newDate, Mbf(d1, at));
    // Seven fields: date, open, high, low, close, volume, open interest.
    EXPECT_NEAR(q.open, Mbf(d1, at + 4), 1e-5);
    EXPECT_NEAR(q.high, Mbf(d1, at + 8), 1e-5);
    EXPECT_NEAR(q.low, Mbf(d1, at + 12), 1e-5);
    EXPECT_NEAR(q.close, Mbf(d1, at + 16), 1e-5);
    EXPECT_NEAR(q.volume, Mbf(d1, at + 20), 1e-3);
    EXPECT_EQ(0, Mbf(d1, at + 24));
    if (firstDateMoves.count(q.symbol)) {
      for (size_t i = 25; i < 29; ++i) allowedMasterBytes.insert(r0.offset + i);
      EXPECT_DOUBLE_EQ(Mbf(d1, len), r1.firstDate) << "the first date is the first record's";
    } else {
      EXPECT_DOUBLE_EQ(r0.firstDate, r1.firstDate);
    }
  }
  for (size_t i = 0; i < b0.size(); ++i)
    if (!allowedMasterBytes.count(i)) {
      ASSERT_EQ(b0[i], b1[i]) << "MASTER byte " << i << " changed";
    }
  for (const auto& [name, bytes] : before)
    if (!changedFiles.count(name)) {
      EXPECT_EQ(bytes, after.at(name)) << name << " changed";
    }
}

class FixtureUpdate : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::InstallMessageFile(dir_); }
  TempDir dir_;
};

TEST_F(FixtureUpdate, Italy2010TakesANewDayForTheQuotedSecuritiesOnly) {
  ASSERT_TRUE(fs::exists(FixtureDir("italy2010"))) << FixtureDir("italy2010");
  fs::copy(FixtureDir("italy2010"), dir_.File("italy"), fs::copy_options::recursive);
  std::vector<Quote> quotes = {{"A2A", 1.01, 1.05, 1.0, 1.04, 2500000}, {"ASR", 0.9, 0.92, 0.89, 0.91, 150000},
                               {"ACE", 8.0, 8.2, 7.9, 8.1, 90000}};
  WriteSettings(dir_, "italy", "1100712", quotes);
  auto before = Files(dir_.File("italy"));
  testsupport::RunResult r = RunIn(dir_.path(), QRV_BINARY, "-s");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  CheckOneDayAppended(dir_.File("italy"), before, quotes, 1100712, {});
  // The same day again changes no byte.
  auto once = Files(dir_.File("italy"));
  r = RunIn(dir_.path(), QRV_BINARY, "-s");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(once, Files(dir_.File("italy")));
}

TEST_F(FixtureUpdate, BbfinanceTakesANewDayAndItsEarlyFirstDatesAreMended) {
  ASSERT_TRUE(fs::exists(FixtureDir("bbfinance"))) << FixtureDir("bbfinance");
  fs::copy(FixtureDir("bbfinance"), dir_.File("bb"), fs::copy_options::recursive);
  // PVRI's master record names a first date one day before its first
  // record; the first run verifies the whole file and sets it right.
  std::vector<Quote> quotes = {{"AEMI", 1.1, 1.2, 1.0, 1.15, 1000000}, {"PVRI", 66, 67, 65, 66.5, 150000}};
  WriteSettings(dir_, "bb", "1140630", quotes);
  auto before = Files(dir_.File("bb"));
  testsupport::RunResult r = RunIn(dir_.path(), QRV_BINARY, "-s");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  CheckOneDayAppended(dir_.File("bb"), before, quotes, 1140630, {"PVRI"});
  auto once = Files(dir_.File("bb"));
  r = RunIn(dir_.path(), QRV_BINARY, "-s");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(once, Files(dir_.File("bb")));
}

}  // namespace
