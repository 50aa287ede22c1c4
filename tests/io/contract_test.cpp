// The contract every data-file family keeps behind its DataFamily, run
// over each of them: MetaStock securities of MASTER and of XMASTER, CP and
// TT. Appending and rewriting, seeking (and the seeks that are refused),
// the 16-bit record counts, a security that outlives its directory, a
// directory closed twice, and symbols that would reach outside the
// directory. Where the families differ by design (CP keeps the records
// after a rewrite; CP takes an unknown seek direction as a failed seek)
// the family says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/program_end.h"
#include "io/codecs.h"
#include "io/format_driver.h"
#include "io_test_support.h"

namespace io {
namespace {

using namespace iotest;
namespace fs = std::filesystem;

// Record i of a test history: consecutive days from 27 November 1992.
uint16_t DayOf(int i) { return static_cast<uint16_t>(33935 + i); }
float DateOf(int i) { return DayToDateValue(DayOf(i), 0); }

std::string CpRecord(int i) {
  return Int16(DayOf(i) - kCpDayBase) + Ieee(1) + Ieee(2) + Ieee(0.5f) + Ieee(1.5f) + Ieee(static_cast<float>(i)) +
         Ieee(0);
}
std::string TtRecord(int i) {
  return Int16(DayOf(i)) + Int16(100) + Int16(200) + Int16(50) + Int16(150) +
         Bytes({i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF}) + Zeros(3);
}
std::string TtHeader() { return Int16(2) + Zeros(5) + Bytes({0xA5}) + Zeros(8); }

std::string MsData(int records) {
  std::string d = Zeros(2) + Int16(records + 1) + Zeros(16);
  for (int i = 0; i < records; ++i) d += Mbf(DateOf(i)) + Mbf(2) + Mbf(0.5f) + Mbf(1.5f) + Mbf(static_cast<float>(i));
  return d;
}

struct Family {
  const char* id;
  int16_t type;
  // Writes the directory with one security, IBM, holding `records` records.
  std::function<void(const TempDir&, int records)> make;
  int written;                // WriteRecord's result for one record
  bool laterRecordsStay;      // a write in the middle keeps what follows
  bool badDirectionEnds;      // an unknown seek direction ends the program
  int maxRecords;             // the most records a security can be given
  bool symbolIsFileName;      // symbols become file names (refused when unsafe)
  const char* file;           // IBM's file
};

std::string FullMaster() {
  std::vector<MasterRec> recs;
  for (int n = 1; n <= 255; ++n) recs.push_back({n, 5, -1, "S", "S" + std::to_string(n)});
  return MasterFile(255, 255, recs);
}
int32_t FullYear(float dateValue) { return static_cast<int32_t>(dateValue) + 19000000; }

std::string XmasterWithIbm(int records) {
  std::string x = Bytes({0x5D, 0xFE, 0x58, 0x4D}) + Zeros(146);
  x.replace(10, 2, Int16(1));
  x.replace(14, 2, Int16(1));
  x.replace(18, 2, Int16(257));
  std::string r = Zeros(150);
  r[0] = 1;
  r.replace(1, 3, "IBM");
  r.replace(16, 3, "IBM");
  r[62] = 'D';
  r.replace(65, 2, Int16(256));
  r[70] = 31;
  if (records > 0) {
    const int32_t first = FullYear(DateOf(0)), last = FullYear(DateOf(records - 1));
    r.replace(108, 4, Int16(first & 0xFFFF) + Int16(first >> 16));
    r.replace(116, 4, Int16(last & 0xFFFF) + Int16(last >> 16));
  }
  return x + r;
}

const Family kFamilies[] = {
    {"MetaStockMaster", 0,
     [](const TempDir& t, int n) {
       MasterRec ibm{1, 5, -1, "IBM", "IBM"};
       if (n > 0) {
         ibm.first = DateOf(0);
         ibm.last = DateOf(n - 1);
       }
       t.Write("MASTER", MasterFile(1, 1, {ibm}));
       t.Write("F1.DAT", MsData(n));
     },
     20, false, true, 32766, false, "F1.DAT"},
    {"MetaStockXmaster", 0,
     [](const TempDir& t, int n) {
       t.Write("MASTER", FullMaster());
       t.Write("XMASTER", XmasterWithIbm(n));
       t.Write("F256.MWD", MsData(n));
     },
     20, false, true, 32766, false, "F256.MWD"},
    {"Cp", 1,
     [](const TempDir& t, int n) {
       std::string f;
       for (int i = 0; i < n; ++i) f += CpRecord(i);
       t.Write("IBM.PRO", f);
     },
     1, true, false, 32766, true, "IBM.PRO"},
    {"Tt", 2,
     [](const TempDir& t, int n) {
       std::string f = TtHeader();
       for (int i = 0; i < n; ++i) f += TtRecord(i);
       t.Write("IBM.TTD", f);
     },
     16, false, true, 32766, true, "IBM.TTD"},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.id; }

class Contract : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override { SelectFormat(GetParam().type); }
  void Make(int records) { GetParam().make(dir, records); }
  DirectoryHandle OpenDir() {
    DirectoryHandle d = SelectedFamily().OpenDirectory(dir.path().c_str());
    EXPECT_NE(d, nullptr);
    return d;
  }
  SecurityEntry Describe(SecurityHandle s) {
    SecurityEntry e;
    SelectedFamily().DescribeSecurity(s, e);
    return e;
  }
  TempDir dir;
};

TEST_P(Contract, AppendAndRewrite) {
  const Family& f = GetParam();
  Make(4);
  DirectoryHandle d = OpenDir();
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 4);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(DateOf(4), 2, 1, 1.5f, 10)), f.written);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 5);
  SecurityEntry e = Describe(s);
  EXPECT_EQ(e.lastRecord, 6);
  EXPECT_EQ(e.firstDate, DateOf(0));
  EXPECT_EQ(e.lastDate, DateOf(4));

  // A rewrite from the second record: the record written is the last one,
  // unless the family keeps what follows.
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 1, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(DateOf(1), 3, 1, 2, 20)), f.written);
  QuoteRecord q;
  EXPECT_EQ(SelectedFamily().ReadRecord(s, q), f.laterRecordsStay ? 1 : 0);
  if (f.laterRecordsStay) {
    EXPECT_EQ(q.date, DateOf(2));
  }
  const int16_t expected = f.laterRecordsStay ? 6 : 3;
  EXPECT_EQ(Describe(s).lastRecord, expected);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);

  // The next opening sees the same.
  s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  e = Describe(s);
  EXPECT_EQ(e.lastRecord, expected);
  EXPECT_EQ(e.lastDate, f.laterRecordsStay ? DateOf(4) : DateOf(1));
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 1, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.high, 3.0f);
  EXPECT_EQ(q.volume, 20.0f);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
}

TEST_P(Contract, SeeksFromEachEndAndTheSeeksThatAreRefused) {
  Make(3);
  DirectoryHandle d = OpenDir();
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 3);
  EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);  // nothing at index == records
  ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, DateOf(2));
  ASSERT_EQ(SelectedFamily().SeekRecord(s, -2, kSeekCur), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, DateOf(1));
  // Before the first record lies no record (in MetaStock and TT, the
  // header): refused, and the position stays.
  EXPECT_NE(SelectedFamily().SeekRecord(s, -3, kSeekCur), 0);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 2);
  EXPECT_NE(SelectedFamily().SeekRecord(s, -1, kSeekSet), 0);
  EXPECT_NE(SelectedFamily().SeekRecord(s, -4, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().TellRecord(s), 2);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, DateOf(2));
  SelectedFamily().CloseSecurity(s);

  // A security without records has no last record.
  SecurityHandle empty = SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", 5));
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(SelectedFamily().SeekRecord(empty, 0, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().TellRecord(empty), 0);
  EXPECT_NE(SelectedFamily().SeekRecord(empty, -1, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().ReadRecord(empty, q), 0);
  EXPECT_EQ(Describe(empty).lastRecord, 1);
  SelectedFamily().CloseSecurity(empty);
  SelectedFamily().CloseDirectory(d);
}

// Runs `step` as the program runs everything: a stop that ends the program
// leaves the process with its code, as the program's top does.
void AsTheProgram(const std::function<void()>& step) {
  try {
    step();
  } catch (const core::ProgramEnd& end) {
    std::exit(end.exitCode);
  }
}

TEST_P(Contract, AnUnknownSeekDirection) {
  Make(1);
  DirectoryHandle d = OpenDir();
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  if (GetParam().badDirectionEnds) {
    EXPECT_EXIT(
        {
          ::testing::internal::CaptureStdout();
          std::atexit([] { std::fputs(::testing::internal::GetCapturedStdout().c_str(), stderr); });
          AsTheProgram([&] { SelectedFamily().SeekRecord(s, 0, 3); });
        },
        ::testing::ExitedWithCode(255), "MSP_FILE_SEEK - error in direction");
    EXPECT_EXIT(AsTheProgram([&] { SelectedFamily().SeekRecord(s, 0, -1); }), ::testing::ExitedWithCode(255), "");
  } else {
    EXPECT_NE(SelectedFamily().SeekRecord(s, 0, 3), 0);
    EXPECT_EQ(SelectedFamily().TellRecord(s), 0);
  }
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
}

// A 16-bit count (records + 1) holds 32766 records: a security that full
// is read to its end and takes no more, so its count never wraps to a
// negative number that would hide its whole history.
TEST_P(Contract, TheSixteenBitCountsNeverWrap) {
  const Family& f = GetParam();
  Make(f.maxRecords);
  const std::string name = f.file;
  const std::string before = dir.Read(name);
  DirectoryHandle d = OpenDir();
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Describe(s).lastRecord, 32767);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.date, DateOf(f.maxRecords - 1));
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().WriteRecord(s, Quote(DateOf(f.maxRecords), 1, 1, 1, 1)), 0);
  EXPECT_EQ(Describe(s).lastRecord, 32767);
  // The last record can still be rewritten.
  ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, q), f.written);
  EXPECT_EQ(Describe(s).lastRecord, 32767);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
  EXPECT_TRUE(dir.Read(name) == before);
}

// Files holding more records than a 16-bit count names (possible in the
// families whose file size is their count; a MetaStock count word cannot
// say so many): read as far as the count reaches, never written, since
// their end is not the end the count gives.
class SizeCountedContract : public Contract {};

TEST_P(SizeCountedContract, FilesBeyondTheSixteenBitCountAreReadButNotWritten) {
  const Family& f = GetParam();
  Make(40000);
  const std::string name = f.file;
  const std::string before = dir.Read(name);
  DirectoryHandle d = OpenDir();
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Describe(s).lastRecord, 32767);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  EXPECT_EQ(SelectedFamily().WriteRecord(s, Quote(1261222, 1, 1, 1, 1)), 0);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 5, kSeekSet), 0);
  EXPECT_EQ(SelectedFamily().WriteRecord(s, Quote(1261222, 1, 1, 1, 1)), 0);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
  EXPECT_TRUE(dir.Read(name) == before);
}

TEST_P(Contract, ASecurityMayOutliveTheCloseOfItsDirectory) {
  Make(1);
  const auto filesBefore = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  DirectoryHandle d = OpenDir();
  SecurityHandle made = SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", 5));
  ASSERT_NE(made, nullptr);
  SecurityHandle opened = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(opened, nullptr);
  SelectedFamily().CloseDirectory(d);
  ASSERT_EQ(SelectedFamily().WriteRecord(made, Quote(DateOf(0), 1, 1, 1, 1)), GetParam().written);
  EXPECT_EQ(Describe(made).lastRecord, 2);
  EXPECT_EQ(SelectedFamily().CloseSecurity(made), 0);
  ASSERT_EQ(SelectedFamily().SeekRecord(opened, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(opened, Quote(DateOf(1), 1, 1, 1, 1)), GetParam().written);
  EXPECT_EQ(SelectedFamily().CloseSecurity(opened), 0);

  d = OpenDir();
  for (const char* symbol : {"NEW", "IBM"}) {
    SecurityHandle s = SelectedFamily().OpenSecurity(d, symbol, 0);
    ASSERT_NE(s, nullptr) << symbol;
    EXPECT_EQ(Describe(s).lastRecord, symbol[0] == 'N' ? 2 : 3) << symbol;
    SelectedFamily().CloseSecurity(s);
  }
  SelectedFamily().CloseDirectory(d);
  EXPECT_GT(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), filesBefore);
}

TEST_P(Contract, ClosingADirectoryTwiceIsAContractViolation) {
  Make(0);
  DirectoryHandle d = OpenDir();
  SelectedFamily().CloseDirectory(d);
  EXPECT_DEATH(SelectedFamily().CloseDirectory(d), "Assertion failed");
}

// A symbol comes from outside. Where it becomes a file name (CP, TT), one
// that would leave the directory opens and creates nothing; in MetaStock
// it is only text in a master file. Either way nothing outside the
// directory is touched.
TEST_P(Contract, SymbolsNeverReachOutsideTheDirectory) {
  const Family& f = GetParam();
  Make(0);
  TempDir outside;
  const std::string base = fs::path(outside.path()).filename().string();
  for (const char* ext : {".PRO", ".TTD", ".DAT"}) outside.Write(std::string("VICTIM") + ext, "precious");
  const auto inside = [&] {
    std::vector<std::string> names;
    for (auto& p : fs::directory_iterator(dir.path())) names.push_back(p.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = inside();
  DirectoryHandle d = OpenDir();
  const std::string escape = "../" + base + "/VICTIM";
  for (const std::string& sym : {escape, std::string("a/b"), std::string("a\\b"), std::string("..\\X"),
                                 std::string("."), std::string(".."), std::string(""),
                                 std::string("SIXTEENCHARACTER")}) {
    SCOPED_TRACE(sym);
    EXPECT_EQ(SelectedFamily().OpenSecurity(d, sym.c_str(), 0), nullptr);
    SecurityEntry e = NewEntry("", "X", 5);
    std::memcpy(e.symbol, sym.c_str(), std::min(sym.size() + 1, sizeof e.symbol));  // may fill it without a NUL
    SecurityHandle s = SelectedFamily().CreateSecurity(d, e);
    if (f.symbolIsFileName) {
      EXPECT_EQ(s, nullptr);
    }
    if (s) SelectedFamily().CloseSecurity(s);
  }
  SecurityEntry unterminated = NewEntry("X", "X", 5);
  std::memset(unterminated.symbol, 'A', sizeof unterminated.symbol);
  SecurityHandle s = SelectedFamily().CreateSecurity(d, unterminated);
  if (f.symbolIsFileName) {
    EXPECT_EQ(s, nullptr);
  }
  if (s) SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);

  for (const char* ext : {".PRO", ".TTD", ".DAT"}) EXPECT_EQ(outside.Read(std::string("VICTIM") + ext), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 3);
  if (f.symbolIsFileName) {
    EXPECT_EQ(inside(), before);
  } else {
    // Only the family's own numbered files were added.
    for (const std::string& name : inside())
      EXPECT_TRUE(name == "MASTER" || name == "XMASTER" || (name[0] == 'F' && std::isdigit(name[1]))) << name;
  }
}

std::string FamilyName(const ::testing::TestParamInfo<Family>& info) { return info.param.id; }
INSTANTIATE_TEST_SUITE_P(Families, Contract, ::testing::ValuesIn(kFamilies), FamilyName);
INSTANTIATE_TEST_SUITE_P(Families, SizeCountedContract, ::testing::Values(kFamilies[2], kFamilies[3]), FamilyName);

}  // namespace
}  // namespace io
