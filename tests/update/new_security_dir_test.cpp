// NEW_SECURITY_DIR: quotes of a symbol no directory lists create their
// security in the directory named, without a question and from a script,
// the empty folder of that directory made a data directory first; and
// the lines of a download that do not read are said with file, line and
// why, the rest applied.
#include <gtest/gtest.h>

#include <filesystem>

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
  std::vector<std::string> args = c.options;
  for (const char* a : {"-f", "YAHOO", "-a", "*.CSV"}) args.push_back(a);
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
  if (c.said[0] != '\0') EXPECT_NE(std::string::npos, out.find(c.said)) << out;
  // A run that made nothing leaves an empty folder empty.
  if (layout == "empty" && c.days == 0) EXPECT_TRUE(fs::is_empty("two"));
}

const NewSecurityCase kNewSecurityCases[] = {
    {"MetaStockEmptyFolder", 0, "empty", 2, {}, 0, 3, "two was empty: its master files are created"},
    {"MetaStockDirectory", 0, "made", 2, {}, 0, 3, ""},
    {"CPDirectory", 1, "made", 2, {}, 0, 3, ""},
    {"TTTakesNone", 2, "made", 2, {}, 0, 0, "IBM is in none of the data directories; its quotes are skipped"},
    {"SkipOptionWins", 0, "empty", 2, {"-s"}, 104, 0, ""},  // the empty folder is then left out
    {"DirectoryNotThere", 0, "none", 2, {}, 104, 0, "NEW_SECURITY_DIR 2 is not an open data directory"},
    {"FolderNotEmpty", 0, "files", 2, {}, 104, 0, "NEW_SECURITY_DIR 2 is not an open data directory"},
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

}  // namespace
