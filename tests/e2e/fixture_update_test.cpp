// The real MetaStock directories of the fixtures take a new day through
// `qrv -s`, and a reader of this test's own (not the program's decoder)
// checks every byte afterwards: the new day appended to exactly the quoted
// securities (of MASTER and of XMASTER), older records unchanged, the
// records of MASTER, EMASTER (where it agrees with MASTER) and XMASTER
// changed only in their dates, every other file as before; a rerun
// changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "support/faketime.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunIn;
using testsupport::TempDir;

// These directories are read in place or copied; the program is run on the copies.
std::string FixtureDir(const std::string& name) {
  return std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/" + name;
}

// ---- a reader of its own ------------------------------------------------

double Mbf(const std::string& b, size_t at) {
  // Decodes a four-byte Microsoft Binary Format number: 23 mantissa bits with an implied leading
  // one, the sign in the top bit of byte 2, and the exponent, biased by 128, in byte 3. For 00 00
  // 00 81 the mantissa is 2^23 and the power 129 - 128 - 24 = -23, which gives 1.0. The caller
  // must make sure that four bytes are there.
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  // A zero exponent means zero, whatever the mantissa bytes hold.
  if (p[3] == 0) return 0;
  uint32_t mantissa = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2] & 0x7F) << 16 | 0x800000u;
  double v = std::ldexp(double(mantissa), int(p[3]) - 128 - 24);
  return (p[2] & 0x80) ? -v : v;
}
int Int16(const std::string& b, size_t at) {
  // The bytes pass through uint8_t so that one of 0x80 or more does not spread its sign into the
  // high byte: FF 00 reads as 255, and FF FF as -1.
  return int16_t(uint16_t(uint8_t(b[at])) | uint16_t(uint8_t(b[at + 1])) << 8);
}

// offset is where the record starts in the file, from which the checks work out the bytes that may
// change. Dates are numbers such as 1100712 for 12 July 2010, the year counted from 1900.
struct MasterRecord {
  int fileNumber;
  double firstDate, lastDate;
  size_t offset;
};

// Reads MASTER into a map by symbol. Records are 53 bytes, with the file number at 0, the dates at
// 25 and 29 and the symbol at 36. If a symbol occurs twice, the later record replaces the earlier.
std::map<std::string, MasterRecord> ReadMaster(const std::string& bytes) {
  std::map<std::string, MasterRecord> out;
  int count = Int16(bytes, 0);
  for (int i = 1; i <= count; ++i) {
    // The header fills the first 53 bytes, so record i starts at i * 53.
    size_t at = size_t(i) * 53;
    // Stops at a record that is cut off, even if the header counts more.
    if (at + 53 > bytes.size()) break;
    std::string sym = bytes.substr(at + 36, 14);
    // The length 2 is given because a string built from the bare literal would end before the NUL.
    // The symbol ends at the first space or NUL, or fills all 14 bytes.
    sym = sym.substr(0, sym.find_first_of(std::string(" \0", 2)));
    out[sym] = MasterRecord{uint8_t(bytes[at]), Mbf(bytes, at + 25), Mbf(bytes, at + 29), at};
  }
  return out;
}

// Puts the bytes together from the highest down, so the result is little-endian on any host: 78 56
// 34 12 gives 0x12345678.
int32_t Int32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return int32_t(v);
}
float Ieee(const std::string& b, size_t at) {
  uint32_t v = uint32_t(Int32(b, at));
  float f;
  // Copies the bit pattern instead of converting the number, and without breaking the aliasing
  // rules a pointer cast would.
  std::memcpy(&f, &v, 4);
  return f;
}

// EMASTER: 192-byte records, file number at 2, dates at 64 and 72.
size_t EmasterRecordOf(const std::string& bytes, int fileNumber) {
  // The search starts after the header record. No match can therefore lie at offset 0, which
  // leaves 0 free to mean not found.
  for (size_t at = 192; at + 192 <= bytes.size(); at += 192)
    if (uint8_t(bytes[at + 2]) == fileNumber) return at;
  return 0;
}

// XMASTER: 150-byte records, symbol at 1, file number at 65, dates at 108
// and 116 (YYYYMMDD).
struct XmasterRecord {
  int fileNumber;
  size_t offset;
};
std::map<std::string, XmasterRecord> ReadXmaster(const std::string& bytes) {
  std::map<std::string, XmasterRecord> out;
  // A shorter file has no complete header to take the count from.
  if (bytes.size() < 150) return out;
  int count = Int16(bytes, 10);
  // Record k ends at (k + 1) * 150, so the second condition keeps out a record that runs past the
  // end of the file.
  for (int k = 1; k <= count && size_t(k + 1) * 150 <= bytes.size(); ++k) {
    size_t at = size_t(k) * 150;
    std::string sym = bytes.substr(at + 1, 14);
    // Here a symbol ends at NUL alone; unlike in ReadMaster, a space stays part of it.
    sym = sym.substr(0, sym.find('\0'));
    // The cast undoes the sign of Int16, so a file number above 32767 stays positive.
    out[sym] = XmasterRecord{int(uint16_t(Int16(bytes, at + 65))), at};
  }
  return out;
}

// Finds a file whatever the case of its name and returns the name as it is on disk, which is also
// its key in the map from Files. The second argument must be in capitals already; an empty result
// means there is no such file.
std::string FindFile(const std::string& dir, const std::string& upper) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    std::string u = n;
    // toupper is undefined for negative values, so the character goes in as unsigned.
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (u == upper) return n;
  }
  return "";
}

// A snapshot of the directory, name to bytes, without its subdirectories. Comparing two snapshots
// with == covers both the set of files and their contents.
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

// Writes the settings and the quote file that qrv -s reads, one line a quote:
// A2A,1100712,1.010,1.050,1.000,1.040,2500000,0. Prices carry three decimals, so a test quote with
// more would miss the tolerance of the later check.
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

// The byte ranges of a master file that a run may change.
using Allowed = std::set<size_t>;
void Allow(Allowed& a, size_t from, size_t n) {
  for (size_t i = 0; i < n; ++i) a.insert(from + i);
}
// An allowed byte may change but need not; the new values are checked by the caller. The sizes are
// compared first because the loop indexes both strings by the length of the first.
void ExpectOnlyAllowedBytesChanged(const std::string& name, const std::string& b0, const std::string& b1,
                                   const Allowed& allowed) {
  ASSERT_EQ(b0.size(), b1.size()) << name;
  for (size_t i = 0; i < b0.size(); ++i)
    if (!allowed.count(i)) {
      ASSERT_EQ(b0[i], b1[i]) << name << " byte " << i << " changed";
    }
}

// What differs between the fixtures. With emasterInStep false, no byte of EMASTER is allowed to
// change.
struct Expectations {
  double newDate;                        // YYYMMDD
  std::set<std::string> firstDateMoves;  // securities whose first date is mended
  bool emasterInStep;                    // EMASTER follows MASTER
};

// Checks the directory after one update by the quotes: `before` is every
// file of the copy before the run.
void CheckOneDayAppended(const std::string& dir, const std::map<std::string, std::string>& before,
                         const std::vector<Quote>& quotes, const Expectations& x) {
  std::map<std::string, std::string> after = Files(dir);
  ASSERT_EQ(before.size(), after.size()) << "no file made or lost";
  const std::string masterName = FindFile(dir, "MASTER");
  const std::string emasterName = FindFile(dir, "EMASTER");
  const std::string xmasterName = FindFile(dir, "XMASTER");
  ASSERT_FALSE(masterName.empty());
  // The records before the run give the offsets and file numbers, those after it the new dates.
  std::map<std::string, MasterRecord> m0 = ReadMaster(before.at(masterName));
  std::map<std::string, MasterRecord> m1 = ReadMaster(after.at(masterName));
  std::map<std::string, XmasterRecord> xm =
      xmasterName.empty() ? std::map<std::string, XmasterRecord>() : ReadXmaster(before.at(xmasterName));
  // Names the files that are checked in detail; those not listed by the end must be identical to
  // before.
  std::set<std::string> changed = {masterName};
  // The sets start empty and grow with each quote, so the master files can be compared only after
  // the loop has seen all quotes.
  Allowed inMaster, inEmaster, inXmaster;
  // XMASTER holds the year in full: 1100712 + 19000000 = 20100712.
  const int32_t fullNewDate = int32_t(x.newDate) + 19000000;
  for (const Quote& q : quotes) {
    SCOPED_TRACE(q.symbol);
    std::string data;
    bool moves = x.firstDateMoves.count(q.symbol) != 0;
    // MASTER is asked first; a symbol is looked up in XMASTER only if it is missing here.
    if (m0.count(q.symbol)) {
      const MasterRecord& r0 = m0.at(q.symbol);
      const MasterRecord& r1 = m1.at(q.symbol);
      Allow(inMaster, r0.offset + 29, 4);
      EXPECT_DOUBLE_EQ(x.newDate, r1.lastDate);
      data = FindFile(dir, "F" + std::to_string(r0.fileNumber) + ".DAT");
      if (moves) Allow(inMaster, r0.offset + 25, 4);
      else EXPECT_DOUBLE_EQ(r0.firstDate, r1.firstDate);
      if (x.emasterInStep) {
        // EMASTER is searched by file number, the link between its records and those of MASTER.
        size_t e = EmasterRecordOf(before.at(emasterName), r0.fileNumber);
        ASSERT_NE(0u, e);
        Allow(inEmaster, e + 72, 4);
        // Seven-digit dates lie below 2^24, so a float holds them exactly.
        EXPECT_FLOAT_EQ(float(x.newDate), Ieee(after.at(emasterName), e + 72));
        EXPECT_FLOAT_EQ(float(r1.firstDate), Ieee(after.at(emasterName), e + 64)) << "EMASTER follows MASTER";
        if (moves) {
          Allow(inEmaster, e + 64, 4);
          // Four more bytes at 126 may change together with the first date; their value is not
          // checked.
          Allow(inEmaster, e + 126, 4);
        }
      }
    } else {
      ASSERT_TRUE(xm.count(q.symbol)) << "in neither master file";
      const XmasterRecord& r = xm.at(q.symbol);
      Allow(inXmaster, r.offset + 116, 4);
      EXPECT_EQ(fullNewDate, Int32(after.at(xmasterName), r.offset + 116));
      if (moves) Allow(inXmaster, r.offset + 108, 4);
      // Securities of XMASTER keep their records in .MWD files, those of MASTER in .DAT files.
      data = FindFile(dir, "F" + std::to_string(r.fileNumber) + ".MWD");
    }
    ASSERT_FALSE(data.empty());
    changed.insert(data);
    const std::string& d0 = before.at(data);
    const std::string& d1 = after.at(data);
    // The header is as long as one record, so len is also the offset of the first record.
    const size_t len = 7 * 4;  // every quoted security holds 7 fields
    int count0 = Int16(d0, 2), count1 = Int16(d1, 2);
    EXPECT_EQ(count0 + 1, count1);
    // Fatal, because the reads of the new record below rely on these 28 bytes being there.
    ASSERT_EQ(d0.size() + len, d1.size());
    EXPECT_EQ(d0.substr(0, 2), d1.substr(0, 2)) << "header bytes besides the count";
    EXPECT_EQ(d0.substr(4, len - 4), d1.substr(4, len - 4));
    EXPECT_EQ(d0.substr(len), d1.substr(len, d0.size() - len)) << "every older record unchanged";
    // The new record starts where the old file ended.
    size_t at = d0.size();
    // Seven fields: date, open, high, low, close, volume, open interest.
    EXPECT_DOUBLE_EQ(x.newDate, Mbf(d1, at));
    // The 24-bit mantissa rounds the prices: between 64 and 128 a value such as 66.5 may be off by
    // up to 2^-18, about 0.000004, which is still within the tolerance.
    EXPECT_NEAR(q.open, Mbf(d1, at + 4), 1e-5);
    EXPECT_NEAR(q.high, Mbf(d1, at + 8), 1e-5);
    EXPECT_NEAR(q.low, Mbf(d1, at + 12), 1e-5);
    EXPECT_NEAR(q.close, Mbf(d1, at + 16), 1e-5);
    EXPECT_NEAR(q.volume, Mbf(d1, at + 20), 1e-3);
    EXPECT_EQ(0, Mbf(d1, at + 24));
    // The mended date must equal the date of the first record, which follows the header at offset
    // len.
    if (moves && m0.count(q.symbol)) {
      EXPECT_DOUBLE_EQ(Mbf(d1, len), m1.at(q.symbol).firstDate) << "the first date is the first record's";
    }
  }
  ExpectOnlyAllowedBytesChanged(masterName, before.at(masterName), after.at(masterName), inMaster);
  if (!emasterName.empty()) {
    changed.insert(emasterName);
    ExpectOnlyAllowedBytesChanged(emasterName, before.at(emasterName), after.at(emasterName), inEmaster);
  }
  if (!xmasterName.empty()) {
    changed.insert(xmasterName);
    ExpectOnlyAllowedBytesChanged(xmasterName, before.at(xmasterName), after.at(xmasterName), inXmaster);
  }
  // The remaining files, among them the data files of securities without a quote, must match byte
  // for byte.
  for (const auto& [name, bytes] : before)
    if (!changed.count(name)) {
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
  // Three MASTER securities and two of XMASTER (F256.MWD, F258.MWD).
  std::vector<Quote> quotes = {{"A2A", 1.01, 1.05, 1.0, 1.04, 2500000}, {"ASR", 0.9, 0.92, 0.89, 0.91, 150000},
                               {"ACE", 8.0, 8.2, 7.9, 8.1, 90000},       {"RCF", 2.5, 2.6, 2.4, 2.55, 1000},
                               {"RCSR", 1.5, 1.6, 1.4, 1.55, 2000}};
  // The directory is given relative to dir_, where the program is started.
  WriteSettings(dir_, "italy", "1100712", quotes);
  auto before = Files(dir_.File("italy"));
  testsupport::RunResult r = RunIn(dir_.path(), QRV_BINARY, "-s");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  // No first date moves here, and EMASTER has to follow MASTER.
  CheckOneDayAppended(dir_.File("italy"), before, quotes, {1100712, {}, true});
  // The same day again changes no byte.
  auto once = Files(dir_.File("italy"));
  // QRVASC.PRN still holds the same quotes, so the second run meets a day that is already stored.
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
  // PVRI alone may have its first date changed. The false demands an EMASTER identical to the one
  // before the run.
  CheckOneDayAppended(dir_.File("bb"), before, quotes, {1140630, {"PVRI"}, false});
  // The EMASTER that disagrees with MASTER and the broken XMASTER are left
  // alone, and the run says so on the console and in the report.
  EXPECT_NE(std::string::npos, r.out.find("EMASTER of bb left alone")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("XMASTER of bb left alone")) << r.out;
  std::string report = dir_.Read("qrv.rpt");
  EXPECT_NE(std::string::npos, report.find("EMASTER of bb left alone")) << report;
  EXPECT_NE(std::string::npos, report.find("XMASTER of bb left alone")) << report;
  auto once = Files(dir_.File("bb"));
  r = RunIn(dir_.path(), QRV_BINARY, "-s");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(once, Files(dir_.File("bb")));
}

}  // namespace

namespace {

// Holds a write lock on a file until Release or the end of the test, as
// another updater of the directory would.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR)) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_SETLK, &fl) == 0;
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The program's wall clock running a thousand times as fast (libfaketime),
// the monotonic one left alone: a wait of ten minutes is over in a moment.
std::string FastClock() {
  std::string lib = testsupport::FindLibFaketime();
  EXPECT_FALSE(lib.empty()) << "libfaketime is not installed; `make test` installs it";
  return "LD_PRELOAD='" + lib + "' FAKETIME='+0 x1000' DONT_FAKE_MONOTONIC=1";
}

// A directory another updater holds for the whole wait is waited for (said
// once), then left untouched; the run ends with 104. Beside a free one, the
// free one is updated; alone, the last line says they are busy, not that
// the setup is wrong.
TEST_F(FixtureUpdate, ADirectoryHeldForTheWholeWaitIsLeftUntouchedAndTheRunEndsWith104) {
  struct Case {
    const char* what;
    const char* dirs;
    bool everyBusy;
  };
  const Case cases[] = {
      {"beside a free directory", "busy, free", false},
      {"the only directory", "busy", true},
  };
  const std::string clock = FastClock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.File("busy"));
    fs::remove_all(dir_.File("free"));
    fs::copy(FixtureDir("italy2010"), dir_.File("busy"), fs::copy_options::recursive);
    fs::copy(FixtureDir("bbfinance"), dir_.File("free"), fs::copy_options::recursive);
    dir_.Write("qrv.cnf", std::string("DATA_FORMAT = 0\r\nDATA_DIR = (") + c.dirs +
                              ")\r\nASCII_OUTPUT_FORMAT = 3\r\nSKIP_MISSING_SYMBOLS = 1\r\nSAVE_ASCII_OUTPUT = 0\r\n");
    const std::string prn = "A2A,1140630,1.01,1.05,1.0,1.04,2500000,0\r\nPVRI,1140630,66,67,65,66.5,150000,0\r\n";
    dir_.Write("QRVASC.PRN", prn);
    auto busyBefore = Files(dir_.File("busy"));
    auto freeBefore = Files(dir_.File("free"));
    HeldLock lock(dir_.File("busy/" + FindFile(dir_.File("busy"), "MASTER")));
    ASSERT_TRUE(lock.locked());
    testsupport::RunResult r = RunIn(dir_.path(), QRV_BINARY, "-s", clock);
    EXPECT_EQ(104, r.exitCode) << r.out << r.err;
    const std::string all = r.out + r.err;
    const size_t waits = all.find("busy is being written by another updater; waiting up to 10 minutes");
    const size_t gaveUp = all.find("busy is being written by another updater: left untouched");
    EXPECT_EQ(1u, Occurrences(all, "waiting up to")) << all;
    EXPECT_NE(std::string::npos, gaveUp) << all;
    EXPECT_LT(waits, gaveUp) << all;
    EXPECT_EQ(busyBefore, Files(dir_.File("busy")));
    // Even with SAVE_ASCII_OUTPUT 0 the quotes the held directory did not
    // take stay in the converted file for the next run.
    EXPECT_EQ(prn, dir_.Read("QRVASC.PRN"));
    if (c.everyBusy) {
      EXPECT_NE(std::string::npos, all.find("Every data directory is being written by another updater")) << all;
      EXPECT_EQ(std::string::npos, all.find("See Setup")) << all;
    } else {
      EXPECT_NE(freeBefore, Files(dir_.File("free"))) << "the other directory is updated";
      EXPECT_EQ(std::string::npos, all.find("Every data directory")) << all;
    }
  }
}

// The second of two updaters waits for the first, however long it takes
// (here: until the wait has been said), then applies every quote.
TEST_F(FixtureUpdate, ASecondUpdaterWaitsForTheFirstThenAppliesItsQuotes) {
  fs::copy(FixtureDir("italy2010"), dir_.File("italy"), fs::copy_options::recursive);
  std::vector<Quote> quotes = {{"A2A", 1.01, 1.05, 1.0, 1.04, 2500000}, {"RCF", 2.5, 2.6, 2.4, 2.55, 1000}};
  WriteSettings(dir_, "italy", "1100712", quotes);
  auto before = Files(dir_.File("italy"));
  HeldLock first(dir_.File("italy/" + FindFile(dir_.File("italy"), "MASTER")));
  ASSERT_TRUE(first.locked());
  const std::string cmd = "cd " + testsupport::ShellQuote(dir_.path()) + " && " +
                          testsupport::ShellQuote(QRV_BINARY) + " -s </dev/null >second.out 2>second.err; echo $? >second.rc";
  pid_t second = ::fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The first lets go once the second has said that it waits (a bound of a
  // minute keeps a broken build from hanging here).
  std::string out;
  for (int i = 0; i < 3000 && out.find("waiting up to") == std::string::npos; ++i) {
    ::usleep(20 * 1000);
    out = TempDir::ReadFile(dir_.File("second.out"));
  }
  // Said while it waits: a log followed as it grows shows why the run is
  // still.
  const bool saidWhileWaiting = out.find("waiting up to") != std::string::npos;
  first.Release();
  EXPECT_TRUE(saidWhileWaiting) << out;
  int status = 0;
  ASSERT_EQ(second, ::waitpid(second, &status, 0));
  out = dir_.Read("second.out");
  EXPECT_EQ("0\n", dir_.Read("second.rc")) << out << dir_.Read("second.err");
  EXPECT_EQ(1u, Occurrences(out, "italy is being written by another updater; waiting up to 10 minutes")) << out;
  EXPECT_EQ(std::string::npos, out.find("left untouched")) << out;
  CheckOneDayAppended(dir_.File("italy"), before, quotes, {1100712, {}, true});
}

// The directory summary reads a directory an updater holds at once: it
// lists its securities and says nothing of a wait.
TEST_F(FixtureUpdate, TheSummaryOfADirectoryAnUpdaterHoldsIsShownAtOnce) {
  fs::copy(FixtureDir("italy2010"), dir_.File("italy"), fs::copy_options::recursive);
  HeldLock lock(dir_.File("italy/" + FindFile(dir_.File("italy"), "MASTER")));
  ASSERT_TRUE(lock.locked());
  testsupport::RunResult r = RunIn(dir_.path(), QRV_BINARY, "-p italy", FastClock());
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("A2A")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("F256.MWD")) << r.out;
  EXPECT_EQ(std::string::npos, (r.out + r.err).find("another updater")) << r.out << r.err;
}

// On the screen the wait is shown with the key that ends it: Esc asks
// whether to stop the run, and Y leaves the directory untouched (104).
TEST_F(FixtureUpdate, ARunOnTheScreenShowsTheWaitAndEscEndsIt) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  fs::copy(FixtureDir("italy2010"), dir_.File("italy"), fs::copy_options::recursive);
  WriteSettings(dir_, "italy", "1100712", {{"A2A", 1.01, 1.05, 1.0, 1.04, 2500000}});
  auto before = Files(dir_.File("italy"));
  HeldLock lock(dir_.File("italy/" + FindFile(dir_.File("italy"), "MASTER")));
  ASSERT_TRUE(lock.locked());
  testsupport::TmuxSession s(dir_.path(), testsupport::ShellQuote(QRV_BINARY) + " -s");
  ASSERT_TRUE(s.WaitFor("italy is being written by another updater; waiting up to 10 minutes", 20)) << s.Screen();
  EXPECT_TRUE(s.WaitFor("(Esc stops the run)")) << s.Screen();
  s.Keys("Escape");
  ASSERT_TRUE(s.WaitFor("Do you want to ABORT this run? (Y/N)")) << s.Screen();
  s.Keys("y");
  EXPECT_TRUE(s.WaitFor("italy is being written by another updater: left untouched")) << s.Screen();
  EXPECT_TRUE(s.WaitFor("Every data directory is being written by another updater; try again later.")) << s.Screen();
  EXPECT_EQ(std::string::npos, s.Screen().find("See Setup")) << s.Screen();
  EXPECT_EQ(104, s.PressUntilExit("Enter", 15)) << s.Screen();
  EXPECT_EQ(before, Files(dir_.File("italy")));
}

TEST_F(FixtureUpdate, TwoUpdatesOfOneDirectoryStartedTogetherLeaveTheFilesOfOne) {
  fs::copy(FixtureDir("italy2010"), dir_.File("one"), fs::copy_options::recursive);
  fs::copy(FixtureDir("italy2010"), dir_.File("shared"), fs::copy_options::recursive);
  std::vector<Quote> quotes = {{"A2A", 1.01, 1.05, 1.0, 1.04, 2500000}, {"RCF", 2.5, 2.6, 2.4, 2.55, 1000}};
  // Each run has its own working folder (its own symbol index), as two
  // users of one network directory would.
  for (const char* run : {"r1", "r2", "r0"}) {
    fs::create_directory(dir_.File(run));
    fs::copy_file(dir_.File("QRV.HLP"), dir_.File(std::string(run) + "/QRV.HLP"));
    // r0 updates a copy of its own as the reference, while r1 and r2 share the other. The paths
    // are relative to the folder of each run.
    std::string target = std::string(run) == "r0" ? "../one" : "../shared";
    std::string prn;
    for (const Quote& q : quotes) {
      char line[160];
      std::snprintf(line, sizeof line, "%s,1100712,%.3f,%.3f,%.3f,%.3f,%.0f,0\r\n", q.symbol, q.open, q.high, q.low,
                    q.close, q.volume);
      prn += line;
    }
    std::ofstream(dir_.File(std::string(run) + "/QRVASC.PRN"), std::ios::binary) << prn;
    std::ofstream(dir_.File(std::string(run) + "/qrv.cnf"), std::ios::binary)
        << "DATA_FORMAT = 0\r\nDATA_DIR = (" + target + ")\r\nASCII_OUTPUT_FORMAT = 3\r\n";
  }
  ASSERT_EQ(0, RunIn(dir_.File("r0"), QRV_BINARY, "-s").exitCode);  // one update alone
  // The first & puts the whole list before it, with its cd, into the background. The second run
  // therefore starts from the original folder and needs the full path of r2. wait without operands
  // returns 0 whatever the runs gave, so each leaves its own status in rc.
  std::string both = "cd " + testsupport::ShellQuote(dir_.path()) + " && (cd r1 && " +
                     testsupport::ShellQuote(QRV_BINARY) + " -s >out 2>&1; echo $? >rc) & (cd " +
                     testsupport::ShellQuote(dir_.File("r2")) + " && " + testsupport::ShellQuote(QRV_BINARY) +
                     " -s >out 2>&1; echo $? >rc) & wait";
  ASSERT_EQ(0, std::system(both.c_str()));
  EXPECT_EQ("0\n", dir_.Read("r1/rc")) << dir_.Read("r1/out");
  EXPECT_EQ("0\n", dir_.Read("r2/rc")) << dir_.Read("r2/out");
  // Both runs bring the same quotes, so the outcome must equal that of a single update; a day
  // appended twice would make a data file 28 bytes longer.
  EXPECT_EQ(Files(dir_.File("one")), Files(dir_.File("shared")));
}

}  // namespace
