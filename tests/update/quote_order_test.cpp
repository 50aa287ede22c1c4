// Quotes in any order: whatever order a security's quotes come in (a
// converted file out of order, a per-symbol file written newest first, a
// symbol that comes back later in the file with earlier days), its file
// ends up with exactly the bytes the same quotes in date order give: every
// day once, strictly increasing, a day held replaced, a missing day
// inserted in its place. And a rerun of the same quotes, which changes no
// byte, writes nothing: no file of the data directory gets a new inode,
// a new time or another byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "update/update_support.h"

namespace {

using namespace updatetest;
namespace fs = std::filesystem;

enum class Lines { kFormat3, kFormat7, kUserFormat };

struct Row {
  int family;
  Lines lines;
  bool indexed;  // the symbol index of an earlier run: only tails are read
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << "family " << r.family << ", line format " << int(r.lines) << (r.indexed ? ", indexed" : ", no index");
}

std::string RowName(const ::testing::TestParamInfo<Row>& i) {
  const char* f = i.param.family == 0 ? "MetaStock" : i.param.family == 1 ? "CP" : "TT";
  const char* l = i.param.lines == Lines::kFormat3   ? "Format3"
                  : i.param.lines == Lines::kFormat7 ? "Format7"
                                                     : "UserFormat";
  return std::string(f) + l + (i.param.indexed ? "Indexed" : "NoIndex");
}

struct Quote {
  std::string symbol;
  io::QuoteRecord day;
};

// The days after GE's history (up to Friday 18 December), one it lacks
// (the 16th, left out of it), one replaced with new values (the 17th), and
// one given as the file holds it already (the 15th).
constexpr int kLacked = 1261216;
constexpr int kReplaced = 1261217;
constexpr int kSame = 1261215;

std::vector<io::QuoteRecord> GeHistory() {
  std::vector<io::QuoteRecord> h = History(40, 70, 0.25f);
  h.erase(std::remove_if(h.begin(), h.end(), [](const io::QuoteRecord& r) { return r.date == float(kLacked); }),
          h.end());
  return h;
}

io::QuoteRecord HeldDay(int date) {
  for (const io::QuoteRecord& r : GeHistory())
    if (r.date == float(date)) return r;
  ADD_FAILURE() << "no such day " << date;
  return {};
}

class AnyQuoteOrder : public UpdateTest, public ::testing::WithParamInterface<Row> {
 protected:
  void MakeCase(const std::string& root) {
    fs::create_directories(root);
    MakeDirectory(root + "/data", GetParam().family,
                  {{"GE", "GENERAL ELECTRIC", 7, 'D', GeHistory()}, {"DEC", "DIGITAL EQUIP", 5, 'D', History(40, 20)}});
    if (GetParam().indexed) {
      In(root, [&] { ASSERT_EQ(0, Run({"-r"})) << "the index of the day before"; });
    }
  }

  template <typename F>
  void In(const std::string& root, F f) {
    const std::string cwd = fs::current_path().string();
    fs::current_path(root);
    UseDirectories(GetParam().family, {"data"});
    if (GetParam().lines == Lines::kUserFormat) {
      std::ofstream("MINE.FMT", std::ios::binary) << "TYPE = CSV\nSYMBOL = (1)\nDATE = (2)\nOPEN = (3)\nHIGH = (4)\n"
                                                     "LOW = (5)\nCLOSE = (6)\nVOLUME = (7)\nOI = (8)\n";
      std::snprintf(core::gConfig.formatFile, sizeof core::gConfig.formatFile, "MINE.FMT");
    }
    f();
    core::gConfig.formatFile[0] = '\0';
    fs::current_path(cwd);
  }

  // Writes the quotes in the row's line format (format 7: one file per
  // symbol, named after it, the lines in the order given) and applies them.
  int16_t Apply(const std::string& root, const std::vector<Quote>& quotes, std::string* out) {
    int16_t result = -1;
    In(root, [&] {
      for (const auto& e : fs::directory_iterator("."))
        if (e.path().extension() == ".PRN") fs::remove(e.path());
      std::map<std::string, std::string> files;
      for (const Quote& q : quotes) {
        const io::QuoteRecord& r = q.day;
        char line[200];
        if (GetParam().lines == Lines::kFormat7) {
          int d = int(r.date);
          std::snprintf(line, sizeof line, "%02d/%02d/%02d,%.3f,%.3f,%.3f,%.3f,%.0f,0\r\n", d / 100 % 100, d % 100,
                        d / 10000 % 100, double(r.open), double(r.high), double(r.low), double(r.close),
                        double(r.volume));
          files[q.symbol + ".PRN"] += line;
        } else {
          files["QRVASC.PRN"] += Line3(q.symbol, r);
        }
      }
      for (const auto& [name, text] : files) std::ofstream(name, std::ios::binary) << text;
      std::vector<std::string> args = {"-s"};
      if (GetParam().lines == Lines::kFormat3) args = {"-f", "3", "-s"};
      if (GetParam().lines == Lines::kFormat7) args = {"-f", "7", "-a", "*.PRN", "-s"};
      result = Run(args, out);
    });
    return result;
  }
};

io::QuoteRecord NewDay(int date, float close, float volume) {
  io::QuoteRecord r = Day(float(date), close, volume);
  r.open = close - 0.25f;
  return r;
}

struct FileState {
  ino_t inode;
  int64_t mtimeNs;
  std::string bytes;
  bool operator==(const FileState& o) const {
    return inode == o.inode && mtimeNs == o.mtimeNs && bytes == o.bytes;
  }
};

std::map<std::string, FileState> States(const std::string& dir) {
  std::map<std::string, FileState> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    EXPECT_EQ(0, ::stat(e.path().c_str(), &st));
    out[e.path().filename().string()] = {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                                         testsupport::TempDir::ReadFile(e.path().string())};
  }
  return out;
}

TEST_P(AnyQuoteOrder, QuotesInAnyOrderGiveTheBytesOfDateOrderAndARerunWritesNothing) {
  const io::QuoteRecord mon = NewDay(1261221, 71.25f, 5000), tue = NewDay(1261222, 71.5f, 6000),
                        wed = NewDay(1261223, 70.75f, 7000), lacked = NewDay(kLacked, 79.5f, 8000),
                        replaced = NewDay(kReplaced, 60.25f, 9000), same = HeldDay(kSame);
  const io::QuoteRecord dec = NewDay(1261221, 20.5f, 1500);
  const std::vector<Quote> inOrder = {{"GE", same}, {"GE", lacked}, {"GE", replaced}, {"GE", mon},
                                      {"GE", tue},  {"GE", wed},    {"DEC", dec}};
  std::vector<Quote> shuffled;
  if (GetParam().lines == Lines::kFormat7) {
    // A per-symbol file written newest first.
    shuffled = {{"GE", wed}, {"GE", tue}, {"GE", mon}, {"GE", replaced}, {"GE", lacked}, {"GE", same}, {"DEC", dec}};
  } else if (GetParam().indexed) {
    shuffled = {{"GE", wed}, {"GE", replaced}, {"GE", tue}, {"GE", same}, {"GE", mon}, {"GE", lacked}, {"DEC", dec}};
  } else {
    // Without an index the first group of a symbol reads its whole file:
    // the earlier days come back in a later group of the same symbol.
    shuffled = {{"GE", tue}, {"DEC", dec}, {"GE", wed}, {"GE", mon}, {"GE", replaced}, {"GE", lacked}, {"GE", same}};
  }

  const std::string ref = dir_.File("in_order"), run = dir_.File("shuffled");
  MakeCase(ref);
  MakeCase(run);
  std::string out;
  ASSERT_EQ(0, Apply(ref, inOrder, &out)) << out;
  ASSERT_EQ(0, Apply(run, shuffled, &out)) << out;

  std::vector<io::QuoteRecord> ge;
  In(run, [&] { ge = ReadSecurity("data", "GE"); });
  std::vector<io::QuoteRecord> expected = GeHistory();
  for (const io::QuoteRecord& r : {lacked, mon, tue, wed}) expected.push_back(r);
  std::sort(expected.begin(), expected.end(),
            [](const io::QuoteRecord& a, const io::QuoteRecord& b) { return a.date < b.date; });
  for (io::QuoteRecord& r : expected)
    if (r.date == float(kReplaced)) r = replaced;
  ASSERT_EQ(expected.size(), ge.size()) << out;
  for (size_t i = 0; i < ge.size(); ++i) {
    SCOPED_TRACE("day " + std::to_string(i));
    if (i > 0) {
      EXPECT_LT(ge[i - 1].date, ge[i].date) << "strictly increasing";
    }
    EXPECT_FLOAT_EQ(expected[i].date, ge[i].date);
    EXPECT_FLOAT_EQ(expected[i].close, ge[i].close);
    EXPECT_FLOAT_EQ(expected[i].volume, ge[i].volume);
  }
  EXPECT_TRUE(Snapshot(run + "/data") == Snapshot(ref + "/data")) << "the bytes of the quotes in date order";
  if (GetParam().indexed || GetParam().lines == Lines::kFormat7) {
    // One group each: the same figures (average volume, previous day,
    // marks, record count) in the report and the symbol index.
    for (const char* name : {"qrv.rpt", "QRVSYM1.DB"})
      EXPECT_EQ(testsupport::TempDir::ReadFile(ref + "/" + name), testsupport::TempDir::ReadFile(run + "/" + name))
          << name;
  }

  // The same quotes again: nothing changes, so nothing is written. The
  // files are dated two days back first, so that any write shows.
  for (const auto& e : fs::directory_iterator(run + "/data"))
    fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(48));
  const auto before = States(run + "/data");
  ASSERT_EQ(0, Apply(run, shuffled, &out)) << out;
  EXPECT_TRUE(States(run + "/data") == before) << "a rerun wrote a file\n" << out;
  EXPECT_NE(std::string::npos, out.find(" GE         70.750  -0.750      7000"))
      << "the figures are shown as ever: " << out;
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (int family : {0, 1, 2})
    for (Lines lines : {Lines::kFormat3, Lines::kFormat7, Lines::kUserFormat})
      for (bool indexed : {true, false}) rows.push_back({family, lines, indexed});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, AnyQuoteOrder, ::testing::ValuesIn(AllRows()), RowName);

}  // namespace
