// NEW_SECURITY_DIR: quotes of a symbol no directory lists create their
// security in the directory named, without a question and from a script,
// the empty folder of that directory made a data directory first; and
// the lines of a download that do not read are said with file, line and
// why, the rest applied.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/heap.h"
#include "update/update_support.h"

namespace {

using namespace updatetest;
namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

const char kYahooFormat[] =
    "TYPE = CSV\nSEPARATOR = ,\nDATE = 1\nOPEN = 2\nHIGH = 3\nLOW = 4\nCLOSE = 5\nSKIP = 6\nVOLUME = 7\n";
const char kDownload[] =
    "Date,Open,High,Low,Close,Adj Close,Volume\n"
    "2026-12-21,61,62,60,61.5,61.4,1000\n"
    "2026-12-22,61.5,63,61,62.5,62.4,2000\n"
    "2026-12-23,62.5,64,62,63.5,63.4,3000\n";

struct NewSecurityCase {
  const char* name;
  int family;             // DATA_FORMAT
  const char* layout;     // "empty": the folder of directory 2 is empty; "made": a data directory;
                          // "none": no such folder; "files": a folder holding another file
  int newSecurityDir;
  std::vector<std::string> options;
  int exitCode;
  size_t days;            // days of IBM in directory 2 afterwards
  const char* said;       // a piece of what the console says ("" nothing in particular)
  bool converted = false;  // the quotes come as a converted file of line format 3, not a download
};

void PrintTo(const NewSecurityCase& c, std::ostream* os) { *os << c.name; }

class NewSecurityDirTest : public UpdateTest, public ::testing::WithParamInterface<NewSecurityCase> {};

TEST_P(NewSecurityDirTest, CreatesTheSecurityWhereTheSettingSays) {
  const NewSecurityCase& c = GetParam();
  // Directory 1 holds another security, so the run has a directory open
  // whatever becomes of directory 2.
  UseDirectories(c.family, {"one", "two"});
  MakeDirectory("one", c.family, {{"DEC", "DIGITAL", 5, 'D', {}}});
  const std::string layout = c.layout;
  if (layout == "empty") fs::create_directory("two");
  if (layout == "made") MakeDirectory("two", c.family, {});
  if (layout == "files") {
    fs::create_directory("two");
    dir_.Write("two/NOTES.TXT", "mine\n");
  }
  core::gConfig.newSecurityDir = int16_t(c.newSecurityDir);
  dir_.Write("YAHOO.FMT", kYahooFormat);
  dir_.Write("IBM.CSV", kDownload);
  dir_.Write("QRVASC.PRN", Line3("IBM", 1261221, 61, 62, 60, 61.5f, 1000) + Line3("IBM", 1261222, 61.5f, 63, 61, 62.5f, 2000) +
                               Line3("IBM", 1261223, 62.5f, 64, 62, 63.5f, 3000));
  std::vector<std::string> args = c.options;
  for (const char* a : {"-f", "YAHOO", "-a", "*.CSV"}) args.push_back(a);
  if (c.converted) args = {"-f", "3", "-a", "QRVASC.PRN"};
  std::string out;
  EXPECT_EQ(c.exitCode, Run(args, &out)) << out;
  io::SecurityEntry entry;
  std::vector<io::QuoteRecord> ibm = ReadSecurity("two", "IBM", &entry);
  EXPECT_EQ(c.days, ibm.size()) << out;
  EXPECT_TRUE(ReadSecurity("one", "IBM").empty());
  if (c.days == 3) {
    EXPECT_STREQ("IBM", entry.name);  // named after its symbol
    EXPECT_FLOAT_EQ(61.5f, ibm[1].open);  // the file keeps the open of the download
    EXPECT_FLOAT_EQ(62.5f, ibm[1].close);
    EXPECT_FLOAT_EQ(0, ibm[1].openInterest);
  }
  if (c.said[0] != '\0') {
    EXPECT_NE(std::string::npos, out.find(c.said)) << out;
  }
  // A run that made nothing leaves an empty folder empty.
  if (layout == "empty" && c.days == 0) {
    EXPECT_TRUE(fs::is_empty("two"));
  }
}

const NewSecurityCase kNewSecurityCases[] = {
    {"MetaStockEmptyFolder", 0, "empty", 2, {}, 0, 3, "two was empty: its master files are created"},
    {"MetaStockDirectory", 0, "made", 2, {}, 0, 3, ""},
    {"CPDirectory", 1, "made", 2, {}, 0, 3, ""},
    {"TTTakesNone", 2, "made", 2, {}, 0, 0, "IBM is in none of the data directories; its quotes are skipped"},
    {"SkipOptionWins", 0, "empty", 2, {"-s"}, 104, 0, ""},  // the empty folder is then left out
    {"DirectoryNotThere", 0, "none", 2, {}, 104, 0, "NEW_SECURITY_DIR 2 is not an open data directory"},
    {"FolderNotEmpty", 0, "files", 2, {}, 104, 0, "NEW_SECURITY_DIR 2 is not an open data directory"},
    {"ConvertedFileLikeADownload", 0, "empty", 2, {}, 0, 3, "two was empty: its master files are created", true},
    {"NotSetIsAskedAsBefore", 0, "made", 0, {}, 0, 0, "IBM is in none of the data directories; its quotes are skipped"},
};

INSTANTIATE_TEST_SUITE_P(Rows, NewSecurityDirTest, ::testing::ValuesIn(kNewSecurityCases),
                         [](const ::testing::TestParamInfo<NewSecurityCase>& info) { return info.param.name; });

// The master files made in an empty folder are a directory another
// program can open: read back here through the data-file layer, and a
// second run finds the security instead of creating it again.
TEST_F(UpdateTest, TheMastersMadeInAnEmptyFolderHoldTheNewSecurityAndARerunChangesNothing) {
  UseDirectories(0, {"two"});
  fs::create_directory("two");
  core::gConfig.newSecurityDir = 1;
  dir_.Write("YAHOO.FMT", kYahooFormat);
  dir_.Write("IBM.CSV", kDownload);
  ASSERT_EQ(0, Run({"-f", "YAHOO", "-a", "IBM.CSV"}));
  for (const char* name : {"MASTER", "EMASTER", "XMASTER", "F1.DAT"}) EXPECT_TRUE(fs::exists(fs::path("two") / name));
  std::map<std::string, std::string> before = Snapshot("two");
  std::string out;
  ASSERT_EQ(0, Run({"-f", "YAHOO", "-a", "IBM.CSV"}, &out));
  EXPECT_EQ(before, Snapshot("two")) << out;
  EXPECT_EQ(3u, ReadSecurity("two", "IBM").size());
}

// Bad lines of a download: each said once with its file, line and why, the
// rest of the file applied, and the run ends with 104. A file of another
// layout is one line and changes nothing.
TEST_F(UpdateTest, BadLinesAreSaidAndTheRestIsApplied) {
  UseDirectories(0, {"data"});
  MakeDirectory("data", 0, {{"IBM", "INTL BUSINESS", 7, 'D', {}}});
  dir_.Write("YAHOO.FMT", kYahooFormat);
  dir_.Write("IBM.CSV", std::string(kDownload) +
                            "2026-12-24,63,x64,62,63,63,10\n"
                            "2026-02-30,63,64,62,63,63,10\n"
                            "2026-12-25,-63,64,62,63,63,10\n"
                            "2026-12-26,63,62,64,63,63,10\n");
  dir_.Write("WRONG.CSV", "Datum;Eroeffnung;Hoch;Tief;Schluss;Volumen\n02.01.2024;185,64;186,95;183,82;185,64;3290100\n"
                          "03.01.2024;185,64;186,95;183,82;185,64;3290100\n");
  std::map<std::string, std::string> before = Snapshot("data");
  std::string out;
  EXPECT_EQ(104, Run({"-f", "YAHOO", "-a", "WRONG.CSV"}, &out));
  EXPECT_EQ(before, Snapshot("data"));
  EXPECT_EQ(1u, Count(out, "WRONG.CSV is not laid out as YAHOO.FMT describes (line 2: it holds 5 fields")) << out;
  EXPECT_EQ(0u, Count(out, "the line is not applied")) << out;

  EXPECT_EQ(104, Run({"-f", "YAHOO", "-a", "IBM.CSV"}, &out));
  EXPECT_EQ(3u, ReadSecurity("data", "IBM").size());
  const char* const said[] = {
      "IBM.CSV line 5: its HIGH \"x64\" is not a number; the line is not applied: 2026-12-24,63,x64,62,63,63,10",
      "IBM.CSV line 6: its date \"2026-02-30\" is no day of the calendar",
      "IBM.CSV line 7: its OPEN -63 is a negative price",
      "IBM.CSV line 8: its high 62 is below its low 64",
  };
  for (const char* s : said) EXPECT_EQ(1u, Count(out, s)) << s << "\n" << out;
  EXPECT_EQ(4u, Count(out, "the line is not applied")) << out;  // the column names are passed over in silence
}

// A download of `days` calendar days from 1 January of `year`, oldest
// first, the close counting up from 1.
std::string LongDownload(int year, int days) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::string out = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  int m = 1, d = 1;
  for (int i = 0; i < days; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%04d-%02d-%02d,%d,%d,%d,%d,%d,100\n", year, m, d, i + 1, i + 2, i + 1, i + 1,
                  i + 1);
    out += line;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (++d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++year;
      }
    }
  }
  return out;
}

// A history longer than the day buffer (here a buffer made small by a heap
// that is nearly full) keeps its latest days and says how many earlier
// ones were left out.
TEST_F(UpdateTest, AHistoryLongerThanTheBufferKeepsItsLatestDays) {
  UseDirectories(0, {"data"});
  MakeDirectory("data", 0, {});
  core::gConfig.newSecurityDir = 1;
  dir_.Write("YAHOO.FMT", kYahooFormat);
  dir_.Write("IBM.CSV", LongDownload(2020, 1200));
  void* filler = heap::Alloc(heap::FreeBytes() - 30000);
  ASSERT_NE(nullptr, filler);
  std::string out;
  const int16_t result = Run({"-f", "YAHOO", "-a", "IBM.CSV"}, &out);
  heap::Free(filler);
  EXPECT_EQ(104, result) << out;
  std::vector<io::QuoteRecord> ibm = ReadSecurity("data", "IBM");
  ASSERT_FALSE(ibm.empty()) << out;
  const int kept = int(ibm.size());
  EXPECT_LT(kept, 1200);
  EXPECT_FLOAT_EQ(1200, ibm.back().close);  // the newest day is there
  EXPECT_FLOAT_EQ(float(1200 - kept + 1), ibm.front().close);  // and every day after the first kept
  for (size_t i = 1; i < ibm.size(); ++i) ASSERT_LT(ibm[i - 1].date, ibm[i].date);
  EXPECT_NE(std::string::npos,
            out.find("IBM: its " + std::to_string(1200 - kept) + " earliest days are left out; a data file holds the latest " +
                     std::to_string(kept)))
      << out;
}

// A history from 1990 on, more days than the buffer once held (10,000):
// imported whole, and verified whole (-v) without stopping the run.
TEST_F(UpdateTest, ALongHistoryIsImportedAndVerifiedWhole) {
  UseDirectories(0, {"data"});
  MakeDirectory("data", 0, {});
  core::gConfig.newSecurityDir = 1;
  dir_.Write("YAHOO.FMT", kYahooFormat);
  dir_.Write("IBM.CSV", LongDownload(1990, 12000));
  std::string out;
  ASSERT_EQ(0, Run({"-f", "YAHOO", "-a", "IBM.CSV"}, &out)) << out.substr(0, 2000);
  EXPECT_EQ(12000u, ReadSecurity("data", "IBM").size());
  dir_.Write("IBM.CSV", LongDownload(1990, 1));
  ASSERT_EQ(0, Run({"-v", "-f", "YAHOO", "-a", "IBM.CSV"}, &out)) << out.substr(0, 2000);
  EXPECT_EQ(12000u, ReadSecurity("data", "IBM").size());
}

}  // namespace
