// CSV downloads imported by the program as a script runs it (qrv -f NAME
// -a '*.csv' into an empty directory with NEW_SECURITY_DIR), read back by
// a small reader of the MetaStock files of its own: each shipped format on
// a download of its site, a backfill into a security that holds the last
// days already, newest-first against oldest-first, a rerun, bad lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunIn;
using testsupport::TempDir;

// ---- a reader of MASTER and F<n>.DAT, written from the layout alone ----

float Mbf(const uint8_t* p) {
  // A zero exponent byte means the value 0 in this format, whatever the other bytes hold. It has
  // to be caught before the subtraction below, which would wrap.
  if (p[3] == 0) return 0;
  // Microsoft binary floats keep the exponent in the last byte and the sign on top of the third.
  // The exponent is 2 larger than the IEEE one, so the bytes 00 00 00 81 give 0x81 - 2 = 127,
  // which is 1.0.
  const uint32_t ieee = (uint32_t(p[2] & 0x80) << 24) | (uint32_t(p[3] - 2) << 23) | (uint32_t(p[2] & 0x7F) << 16) |
                        (uint32_t(p[1]) << 8) | p[0];
  float f;
  std::memcpy(&f, &ieee, sizeof f);
  return f;
}

// The members stand in the order of a seven-field record, and the brace lists below rely on it.
// Dates are YYYMMDD counted from 1900: 1240102 is 2 January 2024.
struct Day {
  float date, open, high, low, close, volume, oi;
};

struct Security {
  std::string symbol, name;
  int fields = 0;
  std::vector<Day> days;
};

// Reads a fixed-width text field: it ends at the first NUL, or at its full width if there is none,
// and then loses its trailing blanks. The caller must make sure that `at` lies inside the bytes.
std::string Text(const std::string& bytes, size_t at, size_t size) {
  std::string t = bytes.substr(at, size);
  t = t.substr(0, t.find('\0'));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Gives the securities by symbol, so a symbol listed twice keeps its last record. A missing or
// short MASTER gives an empty map, and a security whose data file is too short for a header is
// left out.
std::map<std::string, Security> ReadDirectory(const std::string& dir) {
  std::map<std::string, Security> out;
  const std::string master = TempDir::ReadFile(dir + "/MASTER");
  if (master.size() < 53) return out;
  const int count = uint8_t(master[0]) | (uint8_t(master[1]) << 8);
  // The header fills the first 53 bytes, so record k starts at k * 53. The size check stops at the
  // end of the file even when the count promises more records.
  for (int k = 1; k <= count && size_t(k + 1) * 53 <= master.size(); ++k) {
    const size_t r = size_t(k) * 53;
    Security s;
    const int number = uint8_t(master[r]);
    s.fields = uint8_t(master[r + 4]);
    s.name = Text(master, r + 7, 16);
    s.symbol = Text(master, r + 36, 14);
    const std::string data = TempDir::ReadFile(dir + "/F" + std::to_string(number) + ".DAT");
    const size_t length = size_t(s.fields) * 4;
    // A length that is not 0 is at least 4, so passing this check also makes bytes 2 and 3 of the
    // data file readable.
    if (length == 0 || data.size() < length) continue;
    // The stored count includes the header, which takes up one record's length: 300 days are
    // stored as 301.
    const int records = (uint8_t(data[2]) | (uint8_t(data[3]) << 8)) - 1;
    for (int i = 1; i <= records && (size_t(i) + 1) * length <= data.size(); ++i) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + size_t(i) * length;
      float v[7] = {};
      // Both bounds matter: the field count keeps the read inside this record, and 7 keeps a wider
      // record from overrunning v.
      for (int f = 0; f < s.fields && f < 7; ++f) v[f] = Mbf(p + 4 * f);
      Day d{};
      d.date = v[0];
      // Seven fields include the open and the open interest. Any other count is read as date,
      // high, low, close, volume, with those two left at 0.
      if (s.fields == 7) d = Day{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
      else d = Day{v[0], 0, v[1], v[2], v[3], v[4], 0};
      s.days.push_back(d);
    }
    out[s.symbol] = s;
  }
  return out;
}

// Maps each file name to its bytes, so comparing two maps with == finds a file added, lost or
// changed by a single byte. Subdirectories are not entered.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = TempDir::ReadFile(e.path().string());
  return out;
}

// ---- the runs ----

class CsvImport : public ::testing::Test {
 protected:
  // DATA starts empty, so whatever the tests read there was made by the runs themselves.
  void SetUp() override {
    testsupport::InstallMessageFile(dir_);
    fs::create_directory(dir_.File("DATA"));
    dir_.Write("qrv.cnf", "DATA_DIR = DATA\r\nNEW_SECURITY_DIR = 1\r\n");
  }
  // The single quotes keep the shell from expanding the pattern, so the program gets the * and
  // does the matching itself.
  testsupport::RunResult Import(const std::string& format, const std::string& files = "'*.csv'") {
    return RunIn(dir_.path(), QRV_BINARY, "-f " + format + " -a " + files);
  }
  TempDir dir_;
};

struct ShippedCase {
  const char* format;
  const char* file;
  const char* text;
  const char* symbol;
  std::vector<Day> days;  // oldest first
};

// The format files come with the program: -f names them without a folder.
TEST_F(CsvImport, EachShippedFormatImportsItsDownloadIntoAnEmptyDirectory) {
  // YAHOO must store Close and not Adj Close: 185.639999, not 184.938217. STOOQ takes the symbol
  // from the file name, STOOQALL from the ticker column. EUROCSV brings a byte order mark,
  // semicolons, day-first dates and decimal commas, so 139,80 becomes 139.8.
  const ShippedCase cases[] = {
      {"YAHOO", "AAPL.csv",
       "Date,Open,High,Low,Close,Adj Close,Volume\n"
       "2024-01-02,187.149994,188.440002,183.889999,185.639999,184.938217,82488700\n"
       "2024-01-03,184.220001,185.880005,183.429993,184.250000,183.553467,58414500\n"
       "2024-01-04,182.149994,183.089996,180.880005,181.910004,181.222336,71983600\n",
       "AAPL",
       {{1240102, 187.149994f, 188.440002f, 183.889999f, 185.639999f, 82488700.0f, 0},
        {1240103, 184.220001f, 185.880005f, 183.429993f, 184.25f, 58414500, 0},
        {1240104, 182.149994f, 183.089996f, 180.880005f, 181.910004f, 71983600, 0}}},
      {"STOOQ", "msft.us.txt",
       "Date,Open,High,Low,Close,Volume\r\n"
       "2024-01-02,373.86,375.9,366.77,370.87,25258600\r\n"
       "2024-01-03,369.01,373.26,368.51,370.6,23083500\r\n",
       "MSFT.US",
       {{1240102, 373.86f, 375.9f, 366.77f, 370.87f, 25258600, 0},
        {1240103, 369.01f, 373.26f, 368.51f, 370.6f, 23083500, 0}}},
      {"STOOQALL", "daily.txt",
       "<TICKER>,<PER>,<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>\n"
       "AAPL.US,D,20240102,000000,187.15,188.44,183.885,185.64,82488700,0\n"
       "AAPL.US,D,20240103,000000,184.22,185.88,183.43,184.25,58414500,0\n",
       "AAPL.US",
       {{1240102, 187.15f, 188.44f, 183.885f, 185.64f, 82488700.0f, 0},
        {1240103, 184.22f, 185.88f, 183.43f, 184.25f, 58414500, 0}}},
      {"EUROCSV", "SAP.csv",
       "\xEF\xBB\xBF" "Datum;Er\xC3\xB6" "ffnung;Hoch;Tief;Schluss;Volumen\r\n"
       "02.01.2024;139,80;141,06;139,22;140,52;1520301\r\n"
       "03.01.2024;139,94;140,50;138,44;139,24;1734010\r\n",
       "SAP",
       {{1240102, 139.8f, 141.06f, 139.22f, 140.52f, 1520301, 0},
        {1240103, 139.94f, 140.5f, 138.44f, 139.24f, 1734010, 0}}},
  };
  for (const ShippedCase& c : cases) {
    SCOPED_TRACE(c.format);
    fs::remove_all(dir_.File("DATA"));
    fs::create_directory(dir_.File("DATA"));
    // The symbol index lies beside the settings and not in DATA, so it must go separately or the
    // next case would start with the securities of the last one.
    for (const char* f : {"QRVSYM1.IX", "QRVSYM1.DB"}) fs::remove(dir_.File(f));
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().extension() == ".csv" || e.path().extension() == ".txt") fs::remove(e.path());
    dir_.Write(c.file, c.text);
    testsupport::RunResult r = Import(c.format, std::string("'") + c.file + "'");
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    std::map<std::string, Security> got = ReadDirectory(dir_.File("DATA"));
    // This has to be an ASSERT, because begin() of an empty map must not be dereferenced on the
    // next line.
    ASSERT_EQ(1u, got.size()) << r.out;
    const Security& s = got.begin()->second;
    EXPECT_EQ(c.symbol, s.symbol);
    // None of these downloads carries a security name, so the symbol is expected in its place.
    EXPECT_EQ(c.symbol, s.name);
    EXPECT_EQ(7, s.fields);
    ASSERT_EQ(c.days.size(), s.days.size()) << r.out;
    for (size_t i = 0; i < c.days.size(); ++i) {
      SCOPED_TRACE(i);
      // The comparison allows 4 float steps. Near 1240102 a step is 0.125, so neighbouring days
      // still differ; near 82488700 it is 8, so that volume is held as 82488704 on both sides.
      EXPECT_FLOAT_EQ(c.days[i].date, s.days[i].date);
      EXPECT_FLOAT_EQ(c.days[i].open, s.days[i].open);
      EXPECT_FLOAT_EQ(c.days[i].high, s.days[i].high);
      EXPECT_FLOAT_EQ(c.days[i].low, s.days[i].low);
      EXPECT_FLOAT_EQ(c.days[i].close, s.days[i].close);
      EXPECT_FLOAT_EQ(c.days[i].volume, s.days[i].volume);
      EXPECT_FLOAT_EQ(c.days[i].oi, s.days[i].oi);
    }
    EXPECT_TRUE(fs::exists(dir_.File("DATA/EMASTER")));
    EXPECT_TRUE(fs::exists(dir_.File("DATA/XMASTER")));
  }
}

// `days` weekdays from 2 January 2023, as a Yahoo-style download, oldest
// first or newest first; the close is the day's number.
std::string History(int first, int count, bool newestFirst) {
  std::vector<std::string> lines;
  // Weekday 1 is Monday, which 2 January 2023 was. n numbers the weekdays from 0.
  int y = 2023, m = 1, d = 2, weekday = 1, n = 0;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  while (int(lines.size()) < count) {
    if (weekday <= 5) {
      // Days before `first` are counted but not written, so day 200 has the same date and prices
      // in History(200, 100) as in History(0, 300). The merge test depends on that.
      if (n >= first) {
        char line[128];
        // Day 0 gives 2023-01-02,10.5,11.75,9.25,10.5,10.5,1000. The high stays above and the low
        // below the other prices, so no line is refused as bad.
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,%d.5,%d.75,%d.25,%d.5,%d.5,%d\n", y, m, d, n + 10, n + 11,
                      n + 9, n + 10, n + 10, 1000 + n);
        lines.push_back(line);
      }
      ++n;
    }
    weekday = weekday % 7 + 1;
    // Division by 4 is enough for the years reached here: 300 weekdays end on 2024-02-23.
    const bool leap = y % 4 == 0;
    if (++d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  // Only the day lines are turned round; the heading is added afterwards and stays first.
  if (newestFirst) std::reverse(lines.begin(), lines.end());
  std::string out = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  for (const std::string& l : lines) out += l;
  return out;
}

// A backfill of 300 days into a security that holds the last 100 of them
// gives the files of the 300 imported at once; a file delivered newest
// first gives the same files as oldest first; and a rerun changes nothing.
TEST_F(CsvImport, HistoriesMergeInDateOrderWhicheverWayTheyCome) {
  dir_.Write("IBM.csv", History(0, 300, false));
  ASSERT_EQ(0, Import("YAHOO").exitCode);
  const std::map<std::string, std::string> whole = Files(dir_.File("DATA"));
  std::map<std::string, Security> got = ReadDirectory(dir_.File("DATA"));
  // If IBM is missing, the lookup adds an empty security, and this ASSERT then stops the test
  // before any day is indexed.
  ASSERT_EQ(300u, got["IBM"].days.size());
  // Strictly rising dates also rule out a day stored twice.
  for (size_t i = 1; i < 300; ++i) ASSERT_LT(got["IBM"].days[i - 1].date, got["IBM"].days[i].date);
  EXPECT_FLOAT_EQ(309.5f, got["IBM"].days.back().close);

  struct Way {
    const char* name;
    std::vector<std::string> downloads;  // imported one run after another
  };
  // Each way ends up delivering days 0 to 299, and overlapping days carry equal values, so the
  // final files must be the same. The last way imports days 200 to 299 first and then days 0 to
  // 199, with no overlap.
  const Way ways[] = {
      {"newest first", {History(0, 300, true)}},
      {"backfill of 300 into the last 100", {History(200, 100, false), History(0, 300, false)}},
      {"backfill newest first", {History(200, 100, true), History(0, 300, true)}},
      {"the older days alone, then the rest", {History(200, 100, false), History(0, 200, true)}},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    fs::remove_all(dir_.File("DATA"));
    fs::create_directory(dir_.File("DATA"));
    for (const char* f : {"QRVSYM1.IX", "QRVSYM1.DB"}) fs::remove(dir_.File(f));
    for (const std::string& d : w.downloads) {
      // The file name supplies the symbol, so every download of a way is written as IBM.csv to
      // reach the same security.
      dir_.Write("IBM.csv", d);
      testsupport::RunResult r = Import("YAHOO");
      ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    }
    // Whole files are compared, so the master files must match as well as the prices.
    EXPECT_EQ(whole, Files(dir_.File("DATA")));
    // The last import again: not a byte changes.
    testsupport::RunResult r = Import("YAHOO");
    ASSERT_EQ(0, r.exitCode) << r.out;
    EXPECT_EQ(whole, Files(dir_.File("DATA")));
  }
}

// Each bad line is said once with its file, line and why; the rest of the
// file is applied, and the run ends with 104.
TEST_F(CsvImport, BadLinesAreSaidOnceAndTheRestIsApplied) {
  dir_.Write("IBM.csv",
             "Date,Open,High,Low,Close,Adj Close,Volume\n"
             "2024-01-02,10,11,9,10.5,10.5,100\n"
             "2024-01-03,10,1O,9,10.5,10.5,100\n"
             "2024-02-30,10,11,9,10.5,10.5,100\n"
             "2024-01-04,-10,11,9,10.5,10.5,100\n"
             "2024-01-05,10,9,11,10.5,10.5,100\n"
             "2024-01-08,10,11,9,10.75,10.5,100\n");
  testsupport::RunResult r = Import("YAHOO");
  EXPECT_EQ(104, r.exitCode) << r.out;
  const char* const said[] = {
      "IBM.csv line 3: its HIGH \"1O\" is not a number",
      "IBM.csv line 4: its date \"2024-02-30\" is no day of the calendar",
      "IBM.csv line 5: its OPEN -10 is a negative price",
      "IBM.csv line 6: its high 9 is below its low 11",
  };
  for (const char* s : said) {
    size_t first = r.out.find(s);
    EXPECT_NE(std::string::npos, first) << s << "\n" << r.out;
    // If the text was not found at all, first + 1 wraps to 0 and the search fails again, so only
    // the check above reports it.
    EXPECT_EQ(std::string::npos, r.out.find(s, first + 1)) << "said once: " << s;
  }
  std::map<std::string, Security> got = ReadDirectory(dir_.File("DATA"));
  ASSERT_EQ(2u, got["IBM"].days.size()) << r.out;
  EXPECT_FLOAT_EQ(1240102, got["IBM"].days[0].date);
  EXPECT_FLOAT_EQ(10.75f, got["IBM"].days[1].close);
}

}  // namespace
