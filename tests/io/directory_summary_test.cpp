// The directory summary: its table for MetaStock and CP directories, which
// directory an argument names, the pick list it is shown in, and a
// directory that cannot be used.
#include "io/directory_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "io/format_driver.h"
#include "io_test_support.h"
#include "platform/kit/kit.h"
#include "platform/kit/picklist.h"
#include "platform/kit/testing.h"

namespace io {
namespace {

using namespace iotest;

// The date columns are seven wide: dates after 1999 have seven digits.
const char* const kHeading[] = {
    "                              Start     End          ",
    "COMPANY             SYMBOL    Date      Date     File     Period Fields",
    "----------------    ------    -------   -------  --------  ----  ------",
};

// The selected format and core's configuration are global to the program, so both are reset before
// and after each test; the tests below that select format 1 or 2 or fill gConfig would otherwise
// pass their settings on to the next one.
class DirectorySummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectFormat(0);
    core::ResetConfig();
  }
  void TearDown() override {
    // Cleared first: the hook a test sets captures that test's local variables by reference, and
    // they are gone by now. The kit may still be up here because a failed ASSERT leaves the test
    // body before its own Shutdown.
    kit::testing::SetKeyWaitHook(nullptr);
    if (kit::IsUp()) kit::Shutdown();
    core::ResetConfig();
    SelectFormat(0);
  }
  // A MetaStock directory of two securities.
  std::string TwoSecurities() {
    MasterRec a;
    a.fileNumber = 1;
    // This fills the name column to its last place, so the gap before the symbol is tested with no
    // padding to help.
    a.name = "INTL BUS MACHINE";  // all 16 characters
    a.symbol = "IBM";
    a.first = 921102.0f;
    a.last = 921127.0f;
    a.fields = 5;
    MasterRec b;
    // File number 12 for the second record shows that the file column follows the stored number
    // (F12.DAT) and not the place in MASTER.
    b.fileNumber = 12;
    b.name = "WIDGETS";
    b.symbol = "WDGTSX";
    // Dates count years from 1900: 1260105 is 5 January 2026, seven digits against the six of
    // 921102.
    b.first = 1260105.0f;
    b.last = 1261222.0f;
    b.fields = 7;
    dir.Write("MASTER", MasterFile(2, 12, {a, b}));
    return dir.path();
  }
  TempDir dir;
};

TEST_F(DirectorySummaryTest, AMetaStockDirectoryListsEverySecurityOfItsMasterFile) {
  // A relative path, so the test has to run from the directory that holds tests/.
  const std::string fixture = "tests/fixtures/metastock/bbfinance";
  ASSERT_TRUE(std::filesystem::is_directory(fixture)) << "the shared fixtures are missing";
  std::vector<std::string> lines;
  ASSERT_TRUE(DirectorySummaryLines(fixture, lines));
  // The securities file beside the fixture says what its MASTER holds.
  std::ifstream csv(fixture + ".securities.csv");
  std::string row;
  std::getline(csv, row);  // its heading
  std::vector<std::vector<std::string>> securities;
  while (std::getline(csv, row)) {
    std::vector<std::string> cells;
    std::stringstream in(row);
    // A plain split at commas; a quoted comma inside a name would shift the cells after it.
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    securities.push_back(cells);
  }
  // Also catches a CSV that did not open: with no rows read, the loop over the securities would
  // check nothing and pass.
  ASSERT_EQ(40u, securities.size());
  ASSERT_EQ(3 + securities.size(), lines.size());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kHeading[i], lines[size_t(i)]);
  // The full layout of one line: name in 16 places, symbol from column 20 in 8, the dates
  // right-aligned in 7 from columns 30 and 40, the file from 49, the period at 64 and the field
  // count at 69.
  EXPECT_EQ(std::string("A2A             ") + "    " + "AEMI    " + "  " + " 980722" + "   " + "1140627" + "  " +
                "F20.DAT " + "       " + "D" + "    " + "7",
            lines[3]);
  for (size_t i = 0; i < securities.size(); ++i) {
    const auto& s = securities[i];  // file number, symbol, name, fields, ...
    const std::string& line = lines[3 + i];
    SCOPED_TRACE(line);
    EXPECT_EQ(s[1], line.substr(20, s[1].size()));
    // The table cuts names at 16 characters, so a longer one in the CSV is compared by its first
    // 16 only.
    EXPECT_EQ(s[2].substr(0, 16), line.substr(0, std::min<size_t>(16, s[2].size())));
    std::string file = "F" + s[0] + ".DAT";
    // Pads to the width of the file column: F1.DAT gains two spaces, while F255.DAT fills it
    // exactly.
    file.resize(8, ' ');
    EXPECT_NE(std::string::npos, line.find("  " + file + "       D    " + s[3]));
    EXPECT_EQ(s[3], line.substr(line.size() - 1));
  }
}

TEST_F(DirectorySummaryTest, ADirectoryWithXmasterListsBothMasterFilesWithTheirDataFiles) {
  const std::string fixture = "tests/fixtures/metastock/italy2010";
  ASSERT_TRUE(std::filesystem::is_directory(fixture)) << fixture << " is missing";
  std::vector<std::string> lines;
  ASSERT_TRUE(DirectorySummaryLines(fixture, lines));
  // Three heading lines, 255 securities of MASTER and 207 of XMASTER make 465 lines; the last
  // MASTER one is therefore at 3 + 254 and the last file number is 255 + 207 = 462.
  ASSERT_EQ(3u + 255u + 207u, lines.size());
  EXPECT_NE(std::string::npos, lines[3].find("  F1.DAT   ")) << lines[3];
  EXPECT_NE(std::string::npos, lines[3 + 254].find("  F255.DAT ")) << lines[3 + 254];
  // The securities past the first 255 are XMASTER's, in F<n>.MWD.
  EXPECT_NE(std::string::npos, lines[3 + 255].find("  F256.MWD ")) << lines[3 + 255];
  EXPECT_NE(std::string::npos, lines.back().find("  F462.MWD ")) << lines.back();
}

TEST_F(DirectorySummaryTest, TwoSecuritiesShowFiveLinesWithTheBarOnTheFirstSecurity) {
  std::string path = TwoSecurities();
  for (auto [rows, cols] : {std::pair{25, 80}, {30, 100}}) {
    SCOPED_TRACE(rows);
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, rows, cols));
    std::vector<std::string> screen;
    int barRow = -1;
    kit::Cell topLeft{}, bottomRight{};
    // Runs whenever the list waits for a key. Only the first call records anything, since the Down
    // typed below moves the bar before the next wait.
    kit::testing::SetKeyWaitHook([&] {
      if (!screen.empty()) return;  // as the list first shows
      screen = kit::testing::ScreenText();
      for (int r = 0; r < rows; ++r)
        if (kit::CellAt(r, 4).attr == 0x70) barRow = r;
      topLeft = kit::CellAt(2, 3);
      // Measured from the screen size: row 24, column 77 at 25 by 80, and row 29, column 97 at 30
      // by 100.
      bottomRight = kit::CellAt(rows - 1, cols - 3);
    });
    // Queued beforehand because ShowDirectorySummary returns only after the list has been
    // answered.
    kit::testing::TypeKeys({kit::kKeyDown, kit::kKeyEnter});
    // The result is a line index counted from 0 with the headings included: 0 to 2 are headings, 3
    // is the first security, and Down leads to 4.
    EXPECT_EQ(4, ShowDirectorySummary(path));  // Down from the first security
    ASSERT_FALSE(screen.empty());
    EXPECT_NE(std::string::npos, screen[2].find("Summary Display for " + path.substr(0, 40)));
    EXPECT_EQ(0xDA, topLeft.ch);
    EXPECT_EQ(0xD9, bottomRight.ch);
    EXPECT_EQ(6, barRow);  // line 3 of the list; the list starts on screen row 3
    EXPECT_EQ(4u, screen[6].find("INTL BUS MACHINE    IBM        921102    921127  F1.DAT         D    5"));
    EXPECT_EQ(4u, screen[7].find("WIDGETS             WDGTSX    1260105   1261222  F12.DAT        D    7"));
    // Each date ends under the end of its heading's rule.
    EXPECT_EQ(screen[5].find("-------   -------") + 7, screen[7].find("1260105") + 7);
    EXPECT_EQ(std::string::npos, screen[8].find("D    "));
    // Needed inside the loop, as the next pass calls Init again with another size.
    kit::Shutdown();
  }
}

TEST_F(DirectorySummaryTest, AnArgumentNamesAConfiguredDirectoryOnlyWhenItIsANumberFrom1To50) {
  // Arguments count from 1 and dataDir from 0, so "50" is dataDir[49]. An unset number within the
  // range ("3") gives an empty name; whatever is not wholly a number from 1 to 50 ("51", "0",
  // "3dstocks") comes back unchanged as a path.
  std::snprintf(core::gConfig.dataDir[0], sizeof core::gConfig.dataDir[0], "/data/first");
  std::snprintf(core::gConfig.dataDir[1], sizeof core::gConfig.dataDir[1], "/data/second");
  std::snprintf(core::gConfig.dataDir[49], sizeof core::gConfig.dataDir[49], "/data/fiftieth");
  struct Case {
    const char* argument;
    const char* directory;
  } cases[] = {
      {"1", "/data/first"}, {"2", "/data/second"}, {"50", "/data/fiftieth"}, {"3", ""},
      {"51", "51"},         {"0", "0"},            {"C:\\DATA", "C:\\DATA"}, {"3dstocks", "3dstocks"},
      {"/srv/q", "/srv/q"}, {"02", "/data/second"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.directory, SummaryDirectory(c.argument)) << c.argument;
}

// Which directory could not be shown, and why: the line a script's log
// keeps (the run then ends with 2).
TEST_F(DirectorySummaryTest, ADirectoryThatCannotBeOpenedIsSaidOnTheConsoleWithWhy) {
  // Loaded before the table of cases, whose expected texts are built from these messages as it is
  // initialised.
  ASSERT_TRUE(core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"));
  ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
  dir.Write("AFILE", "x");
  // Only the first directory is set, so "1" leads to dir, which has no MASTER, and "2" names an
  // empty slot.
  std::snprintf(core::gConfig.dataDir[0], sizeof core::gConfig.dataDir[0], "%s", dir.path().c_str());
  const std::string noSuch = core::FormatMessage(40046, dir.File("nowhere"), std::string("No such file or directory"));
  struct Case {
    int16_t format;
    std::string argument;
    std::string said;
  } cases[] = {
      {0, dir.File("nowhere"), noSuch},
      {0, dir.path(), core::FormatMessage(40046, dir.path(), core::MessageText(40044))},  // no MASTER
      {0, "1", core::FormatMessage(40046, dir.path(), core::MessageText(40044))},
      {0, dir.File("AFILE"), core::FormatMessage(40046, dir.File("AFILE"), std::string("Not a directory"))},
      {0, "2", core::FormatMessage(40045, 2)},  // one directory is set up
      {1, dir.File("nowhere"), noSuch},
      {1, dir.File("AFILE"), core::FormatMessage(40046, dir.File("AFILE"), std::string("Not a directory"))},
      {2, dir.File("nowhere"), noSuch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument + " format " + std::to_string(c.format));
    core::gConfig.dataFormat = c.format;
    SelectFormat(c.format);
    // The transcript grows from case to case; only what this call adds is compared, which also
    // shows that nothing else was said.
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(kSummaryUnusable, ShowDirectorySummary(c.argument));
    EXPECT_EQ(c.said, core::ConsoleTranscript().substr(before));
  }
  // TearDown does not unload the messages, so it is done here.
  core::LoadMessageFile("");
}

TEST_F(DirectorySummaryTest, ACpDirectoryListsEveryFileBeyondFiveHundredAndAnEmptyOneOnlyTheHeadings) {
  SelectFormat(1);
  std::vector<std::string> lines;
  ASSERT_TRUE(DirectorySummaryLines(dir.path(), lines));
  // A CP directory without files is still a success, unlike a MetaStock one without MASTER.
  EXPECT_EQ(std::vector<std::string>(std::begin(kHeading), std::end(kHeading)), lines);
  for (int i = 0; i < 620; ++i) {
    char name[16];
    // The zero padding makes name order and number order agree, so S0619 is last in both.
    std::snprintf(name, sizeof name, "S%04d.PRO", i);
    dir.Write(name, "");
  }
  ASSERT_TRUE(DirectorySummaryLines(dir.path(), lines));
  ASSERT_EQ(623u, lines.size());
  EXPECT_EQ("S0619", lines.back().substr(20, 5));
  EXPECT_NE(std::string::npos, lines.back().find("  F0.DAT  "));  // CP has no file numbers
}

}  // namespace
}  // namespace io
