// A verification (the first run of a security, a changed record count,
// -v, a reports-only run) reads the data file in one pass over its bytes
// and goes on from the tail when every record would be kept as stored.
// Every row below runs twice, with that scan and with it switched off (the
// records read one by one, as before): every byte of every file the run
// leaves, and every console line, must be the same. Each row also says
// whether the family's scan takes its file, so that the rows meant to go
// the fast way do.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "io/metastock_layout.h"
#include "platform/heap.h"
#include "update/update_support.h"

namespace {

using namespace updatetest;
namespace fs = std::filesystem;

// Four bytes written over field `field` (0 the date) of record `record`.
struct Patch {
  int record;
  int field;
  uint8_t bytes[4];
};

enum class Mode {
  kFirstRun,     // no symbol index: every security is read whole
  kVerify,       // an index of the day before, then -v
  kReportsOnly,  // -r without an index
};

struct Row {
  const char* name;
  int fields;
  int days;
  // Changes to the history before it is written (dates, prices).
  std::function<void(std::vector<io::QuoteRecord>&)> edit;
  std::vector<Patch> patches;
  // The day's quotes of AAA (format 3 lines); empty: the new day.
  std::string quotes;
  Mode mode;
  bool scanned;  // the family's scan takes AAA's file
  std::vector<std::string> extraOptions;
  int bufferDays = 0;  // not 0: the day buffer is made this small
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::string NewDay() { return Line3("AAA", 1261221, 17, 18, 16, 17.5f, 1500); }

void SetDate(std::vector<io::QuoteRecord>& days, size_t i, float date) { days[i].date = date; }

const Row kRows[] = {
    {"in order, seven fields", 7, 60, nullptr, {}, "", Mode::kFirstRun, true, {}},
    {"in order, five fields", 5, 60, nullptr, {}, "", Mode::kFirstRun, true, {}},
    {"in order, -v", 7, 60, nullptr, {}, "", Mode::kVerify, true, {}},
    {"in order, five fields, -v", 5, 60, nullptr, {}, "", Mode::kVerify, true, {}},
    {"in order, reports only", 7, 60, nullptr, {}, "", Mode::kReportsOnly, true, {}},
    {"one day of history", 5, 1, nullptr, {}, "", Mode::kFirstRun, true, {}},
    {"two days of history, -v", 7, 2, nullptr, {}, "", Mode::kVerify, true, {}},
    {"a day twice", 7, 60, [](auto& d) { SetDate(d, 31, d[30].date); }, {}, "", Mode::kFirstRun, false, {}},
    {"a day twice, -v", 5, 60, [](auto& d) { SetDate(d, 31, d[30].date); }, {}, "", Mode::kVerify, false, {}},
    {"two days out of order", 7, 60, [](auto& d) { std::swap(d[20].date, d[21].date); }, {}, "", Mode::kFirstRun,
     false, {}},
    {"the last two days out of order, -v", 7, 60, [](auto& d) { std::swap(d[58].date, d[59].date); }, {}, "",
     Mode::kVerify, false, {}},
    // Exponent byte 1: infinity or NaN; 255: too large to double twice.
    {"an infinite high", 7, 60, nullptr, {{10, 2, {0, 0, 0, 1}}}, "", Mode::kFirstRun, false, {}},
    {"a NaN low, -v", 7, 60, nullptr, {{10, 3, {0, 0, 0x40, 1}}}, "", Mode::kVerify, false, {}},
    {"an overflowing close, -v", 5, 60, nullptr, {{12, 3, {0, 0, 0, 255}}}, "", Mode::kVerify, false, {}},
    {"an overflowing volume", 5, 60, nullptr, {{12, 4, {1, 2, 3, 255}}}, "", Mode::kFirstRun, false, {}},
    {"an overflowing open interest, -v", 7, 60, nullptr, {{40, 6, {0, 0, 0, 255}}}, "", Mode::kVerify, false, {}},
    {"an overflowing open, -v", 7, 60, nullptr, {{5, 1, {0, 0, 0, 255}}}, "", Mode::kVerify, false, {}},
    // Zero stored in another form than four zero bytes is written back as
    // four zero bytes: the file changes.
    {"a zero with mantissa bits", 7, 60, nullptr, {{7, 6, {1, 0, 0, 0}}}, "", Mode::kFirstRun, false, {}},
    {"a zero with its sign bit, -v", 5, 60, nullptr, {{7, 4, {0, 0, 0x80, 0}}}, "", Mode::kVerify, false, {}},
    {"a zero in the exponent-two form", 7, 60, nullptr, {{9, 5, {0, 0, 0, 2}}}, "", Mode::kFirstRun, false, {}},
    // Numbers that are no ordinary ones and are still kept as stored.
    {"a tiny low, kept as stored", 7, 60, nullptr, {{9, 3, {0, 0, 0x10, 2}}}, "", Mode::kFirstRun, true, {}},
    {"a negative low, kept as stored", 7, 60, [](auto& d) { d[25].low = -3.5f; }, {}, "", Mode::kFirstRun, true, {}},
    {"negative lows tied, highs tied, -v", 5, 60,
     [](auto& d) {
       d[25].low = d[40].low = -3.5f;
       d[12].high = d[30].high = 90.5f;
     },
     {}, "", Mode::kVerify, true, {}},
    {"a zero low and a zero high", 7, 60, [](auto& d) { d[25].low = 0; d[33].high = 0; }, {}, "", Mode::kFirstRun,
     true, {}},
    // Dates the update does not take as they are.
    {"a month 13", 7, 60, [](auto& d) { SetDate(d, 0, 1251301); }, {}, "", Mode::kFirstRun, false, {}},
    {"a day 32, -v", 7, 60, [](auto& d) { SetDate(d, 59, 1261232); }, {}, "", Mode::kVerify, false, {}},
    {"a year before 1960", 5, 60, [](auto& d) { SetDate(d, 0, 591231); }, {}, "", Mode::kFirstRun, false, {}},
    {"a year after this one", 7, 60, [](auto& d) { SetDate(d, 59, 1270105); }, {}, "", Mode::kFirstRun, false, {}},
    {"a date with a fraction", 7, 60, [](auto& d) { SetDate(d, 30, d[30].date + 0.5f); }, {}, "", Mode::kFirstRun,
     false, {}},
    {"a day 0", 5, 60, [](auto& d) { SetDate(d, 30, d[30].date - float(int(d[30].date) % 100)); }, {}, "",
     Mode::kVerify, false, {}},
    // Ties: the earliest day of the lowest low and of the highest high is
    // the one kept, in the records in front of the tail.
    {"lowest lows and highest highs tied", 7, 60,
     [](auto& d) {
       d[10].low = d[20].low = d[50].low = 1.25f;
       d[12].high = d[30].high = d[55].high = 90.5f;
     },
     {}, "", Mode::kFirstRun, true, {}},
    {"ties, five fields, -v", 5, 60,
     [](auto& d) {
       d[3].low = d[4].low = 1.25f;
       d[40].high = d[41].high = 90.5f;
     },
     {}, "", Mode::kVerify, true, {}},
    {"ties at the first and last day, reports only", 7, 60,
     [](auto& d) {
       d[0].low = d[59].low = 1.25f;
       d[0].high = d[59].high = 90.5f;
     },
     {}, "", Mode::kReportsOnly, true, {}},
    {"the new day ties the lowest low", 7, 60, [](auto& d) { d[20].low = 16; }, {}, "", Mode::kFirstRun, true, {}},
    // Quotes that move the tail: a day the history lacks, a replaced day,
    // quotes out of order, a quote the update refuses.
    {"a missing day arrives", 7, 60, [](auto& d) { d.erase(d.begin() + 30); }, {},
     Line3("AAA", 1261221, 17, 18, 16, 17.5f, 1500) + Line3("AAA", 1261029, 7, 8, 6, 7.5f, 900), Mode::kFirstRun,
     true, {}},
    {"the last day replaced, -v", 7, 60, nullptr, {}, Line3("AAA", 1261218, 17, 18, 16, 17.5f, 1500), Mode::kVerify,
     true, {}},
    {"the last day replaced by the same", 7, 60, nullptr, {}, "", Mode::kVerify, true, {}},
    {"quotes out of order", 5, 60, nullptr, {},
     Line3("AAA", 1261222, 17, 18, 16, 17.5f, 1500) + Line3("AAA", 1261221, 7, 8, 6, 7.5f, 900), Mode::kFirstRun,
     true, {}},
    {"the only quote refused", 7, 60, nullptr, {}, Line3("AAA", 1991231, 17, 18, 16, 17.5f, 1500), Mode::kFirstRun,
     true, {}},
    {"a quote before the history", 7, 60, nullptr, {}, Line3("AAA", 1160104, 17, 18, 16, 17.5f, 1500),
     Mode::kFirstRun, true, {}},
    // Volumes in hundreds change every record a verification writes.
    {"volumes in hundreds, -v", 7, 60, nullptr, {}, "", Mode::kVerify, true, {"-H"}},
    // A day buffer that the history and the new days fill: the earliest
    // days are left out of a whole rewrite, and a history longer than the
    // buffer is read record by record.
    {"the new days fill the buffer", 7, 62, nullptr, {},
     Line3("AAA", 1261221, 17, 18, 16, 17.5f, 1500) + Line3("AAA", 1261222, 7, 8, 6, 7.5f, 900), Mode::kFirstRun,
     true, {}, 63},
    {"a history longer than the buffer, -v", 5, 64, nullptr, {}, "", Mode::kVerify, true, {}, 63},
    // Histories longer than one read of the scan.
    {"twenty years of history", 7, 5000, [](auto& d) { d[4700].low = 0.5f; }, {}, "", Mode::kFirstRun, true, {}},
    {"twenty years, a day twice late in them, -v", 7, 5000, [](auto& d) { SetDate(d, 4800, d[4799].date); }, {},
     "", Mode::kVerify, false, {}},
    {"twenty years, a damaged number late in them", 5, 5000, nullptr, {{4900, 2, {0, 0, 0, 255}}}, "",
     Mode::kFirstRun, false, {}},
    // Bytes past the counted records.
    {"a zero record past the count", 7, 60, nullptr, {{60, 0, {0, 0, 0, 0}}}, "", Mode::kFirstRun, false, {}},
};

class WholeFileScan : public UpdateTest, public ::testing::WithParamInterface<Row> {
 protected:
  std::vector<io::QuoteRecord> History60(const Row& row) {
    std::vector<io::QuoteRecord> days = History(row.days, 10, 0.25f);
    for (size_t i = 0; i < days.size(); ++i) days[i].volume = 1000.3f + float(i * 37 % 101);
    if (row.edit) row.edit(days);
    return days;
  }

  // The case in `root`: AAA as the row has it, BBB plain, the index of the
  // day before where the row wants one, and the day's quotes.
  void MakeCase(const std::string& root, const Row& row) {
    fs::create_directories(root);
    const std::vector<io::QuoteRecord> days = History60(row);
    MakeDirectory(root + "/one", 0,
                  {{"AAA", "ALPHA", row.fields, 'D', days}, {"BBB", "BRAVO", 7, 'D', History(30, 20, 0.5f)}});
    const std::string file = root + "/one/F1.DAT";
    for (const Patch& p : row.patches) {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      const long at = long(4 * row.fields) * (p.record + 1) + 4 * p.field;
      f.seekp(at);
      f.write(reinterpret_cast<const char*>(p.bytes), 4);
    }
    std::string cwd = fs::current_path().string();
    fs::current_path(root);
    UseDirectories(0, {"one"});
    if (row.mode == Mode::kVerify) {
      // A file with a damaged number leaves its security out (104).
      std::string out;
      const int16_t r = Run({"-r"}, &out);
      EXPECT_TRUE(r == 0 || r == 104) << "the index of the day before:\n" << out;
    }
    std::ofstream("QRVASC.PRN", std::ios::binary)
        << (row.quotes.empty() ? NewDay() : row.quotes) + Line3("BBB", 1261221, 26, 27, 25, 26.5f, 2500);
    fs::current_path(cwd);
  }

  // Whether the family's scan takes AAA's file as the case has it.
  bool Scans(const std::string& root) {
    io::SelectFormat(0);
    const io::DataFamily& drv = io::SelectedFamily();
    io::DirectoryHandle d = drv.OpenDirectory((root + "/one").c_str());
    EXPECT_NE(nullptr, d);
    if (!d) return false;
    io::SecurityHandle s = drv.OpenSecurity(d, "AAA", 0);
    bool taken = false;
    if (s) {
      io::RecordScan scan;
      scan.latestYear = 126;
      scan.lowestLow = io::symindex::kNoLowestLow;
      taken = drv.ScanRecords(s, scan);
      drv.CloseSecurity(s);
    }
    drv.CloseDirectory(d);
    return taken;
  }

  int16_t Update(const std::string& root, const Row& row, bool scan, std::string& out) {
    std::string cwd = fs::current_path().string();
    fs::current_path(root);
    UseDirectories(0, {"one"});
    core::CurrentRun().scanRecords = scan;
    std::vector<std::string> args = {"-f", "3", "-s"};
    if (row.mode == Mode::kVerify) args.push_back("-v");
    if (row.mode == Mode::kReportsOnly) args.push_back("-r");
    args.insert(args.end(), row.extraOptions.begin(), row.extraOptions.end());
    // The buffer takes 9/10 of the free heap, whole days, in steps of 9.
    void* taken = nullptr;
    if (row.bufferDays > 0) {
      const size_t want = size_t(row.bufferDays / 9) * 10 * sizeof(io::QuoteRecord) + 8;
      taken = heap::Alloc(heap::FreeBytes() - want - heap::kBlockOverhead);
      EXPECT_NE(nullptr, taken);
    }
    int16_t r = Run(args, &out);
    heap::Free(taken);
    if (row.bufferDays > 0) {
      EXPECT_NE(out.find("The day buffer holds " + std::to_string(row.bufferDays) + " days"), std::string::npos)
          << out;
    }
    core::CurrentRun().scanRecords = true;
    fs::current_path(cwd);
    // The run's duration is the clock's, not the run's doing.
    const size_t took = out.find("The run took");
    if (took != std::string::npos) out.erase(took, out.find('\n', took) - took);
    return r;
  }
};

TEST_P(WholeFileScan, WritesAndSaysWhatReadingEveryRecordDoes) {
  const Row& row = GetParam();
  const std::string withScan = dir_.File("scan"), without = dir_.File("records");
  MakeCase(withScan, row);
  MakeCase(without, row);
  EXPECT_EQ(row.scanned, Scans(withScan));
  std::string outScan, outRecords;
  const int16_t rScan = Update(withScan, row, true, outScan);
  const int16_t rRecords = Update(without, row, false, outRecords);
  EXPECT_EQ(rRecords, rScan);
  EXPECT_EQ(outRecords, outScan);
  const auto expected = Snapshot(without), got = Snapshot(withScan);
  ASSERT_EQ(expected.size(), got.size());
  for (const auto& [name, bytes] : expected) {
    ASSERT_TRUE(got.count(name)) << name;
    EXPECT_TRUE(bytes == got.at(name)) << name << " differs";
  }
  // The run did come to AAA (a run that stops before it shows no
  // difference either).
  EXPECT_NE(outRecords.find("AAA"), std::string::npos) << outRecords;
}

INSTANTIATE_TEST_SUITE_P(Rows, WholeFileScan, ::testing::ValuesIn(kRows), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    name += (std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
  return name;
});

}  // namespace
