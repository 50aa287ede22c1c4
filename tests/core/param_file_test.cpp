#include "core/param_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/kit/boxes.h"
#include "platform/kit/kit.h"
#include "support/temp_dir.h"

namespace {

using core::gConfig;
using testsupport::TempDir;

std::vector<std::string> gSunk;
void Sink(const char* format, const char* arg) {
  gSunk.push_back(core::SafeSprintf(format, arg));
}
std::vector<std::string> gFaults;
void Faults(const std::string& text) { gFaults.push_back(text); }

class ParamFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::ResetConfig();
    gSunk.clear();
    gFaults.clear();
  }
  void TearDown() override { core::ResetConfig(); }
  // qrv.cnf as the program reads it; kWords is how ".FMT" files and
  // ticker.cnf are read.
  int Read(const std::string& text, core::MessageSink sink = nullptr,
           core::Grammar grammar = core::Grammar::kSettings) {
    dir_.Write("qrv.cnf", text);
    return core::ReadParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable(), sink, Faults, grammar);
  }
  // qrv.cnf saved as the setup forms save it.
  bool Save(core::FaultSink faults = nullptr) {
    return core::WriteParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable(), faults, core::Grammar::kSettings);
  }
  // The faults of the last read, with the temporary directory taken out.
  std::vector<std::string> FaultsSaid() {
    std::vector<std::string> out;
    for (std::string f : gFaults) {
      std::string prefix = dir_.File("qrv.cnf");
      if (f.compare(0, prefix.size(), prefix) == 0) f = "qrv.cnf" + f.substr(prefix.size());
      out.push_back(f);
    }
    return out;
  }
  TempDir dir_;
};

TEST_F(ParamFileTest, MissingFileChangesNothing) {
  gConfig.averageVolumeDays = 33;
  EXPECT_EQ(-1, core::ReadParameterFile(dir_.File("absent.cnf"), core::MainKeywordTable(), Sink));
  EXPECT_EQ(33, gConfig.averageVolumeDays);
  EXPECT_TRUE(gSunk.empty());
}

struct ScalarCase {
  const char* text;
  int dataFormat;
  const char* rawQuoteFile;         // as ".FMT" files and ticker.cnf read it
  const char* rawQuoteFileSettings;  // as qrv.cnf reads it
};

// The grammar of one line: keyword case, blanks around "=", a number's
// first word; a text its first word, or in qrv.cnf the rest of the line.
TEST_F(ParamFileTest, ScalarLines) {
  const ScalarCase cases[] = {
      {"DATA_FORMAT = 2\n", 2, "", ""},
      {"data_format = 1\n", 1, "", ""},
      {"DATA_FORMAT=2\n", 2, "", ""},
      {"DATA_FORMAT 2\n", 2, "", ""},
      {"\tDATA_FORMAT\t=\t1\r\n", 1, "", ""},
      {"DATA_FORMAT = 1 trailing words\n", 1, "", ""},
      {"RAW_QUOTE_FILE = TODAY.CAP\n", 0, "TODAY.CAP", "TODAY.CAP"},
      {"RAW_QUOTE_FILE = TWO WORDS\n", 0, "TWO", "TWO WORDS"},
      {"RAW_QUOTE_FILE=C:/Q/*.CAP\r\n\x1a" "DATA_FORMAT = 2\n", 0, "C:/Q/*.CAP", "C:/Q/*.CAP"},
      {"\n\n   \nDATA_FORMAT = 2", 2, "", ""},
  };
  for (const ScalarCase& c : cases) {
    for (core::Grammar grammar : {core::Grammar::kWords, core::Grammar::kSettings}) {
      const bool settings = grammar == core::Grammar::kSettings;
      core::ResetConfig();
      EXPECT_EQ(1, Read(c.text, nullptr, grammar)) << c.text << settings;
      EXPECT_EQ(c.dataFormat, gConfig.dataFormat) << c.text << settings;
      EXPECT_STREQ(settings ? c.rawQuoteFileSettings : c.rawQuoteFile, gConfig.rawQuoteFile) << c.text << settings;
    }
  }
}

// A setting of the main table as text: a number, a text, or the list's
// non-empty cells joined by "|".
std::string ValueOf(const char* key) {
  const core::KeywordEntry* e = core::FindKeyword(core::MainKeywordTable(), key);
  if (!e) return "(no such key)";
  if (e->count > 1) {
    std::string out;
    for (int i = 0; i < e->count; ++i) {
      const char* cell = static_cast<const char*>(e->target) + size_t(i) * e->elementSize;
      if (*cell) out += (out.empty() ? "" : "|") + std::string(cell);
    }
    return out;
  }
  if (std::strcmp(e->format, "%s") == 0) return static_cast<const char*>(e->target);
  return std::to_string(*static_cast<const int16_t*>(e->target));
}

// qrv.cnf lines as the user writes them by hand, and what each setting
// reads: the rest of the line for a text, quotes for a list value with a
// blank or a comma, notes left alone, mistakes said with the file and the
// line. The word grammar (".FMT", ticker.cnf) reads the same lines as it
// always has, and says nothing of keys it does not know.
TEST_F(ParamFileTest, QrvCnfLinesReadAsTheUserWroteThem) {
  struct Case {
    const char* text;
    const char* key;
    const char* settings;  // the value qrv.cnf gives
    const char* words;     // the value the word grammar gives
    std::vector<std::string> faults;  // of qrv.cnf
  } cases[] = {
      // A key misspelt is said, with its line; the settings around it are read.
      {"CISBAUD = 2400\r\nCISSPEED = 1200\r\n", "CISSPEED", "1200", "1200",
       {"qrv.cnf line 1: CISBAUD is not a known setting; the line is not used"}},
      {"DATA_FORMAT = 1\r\nDATA_FORMATT = 2\r\n\r\n\x01junk\r\n", "DATA_FORMAT", "1", "1",
       {"qrv.cnf line 2: DATA_FORMATT is not a known setting; the line is not used",
        "qrv.cnf line 4: ^Ajunk is not a known setting; the line is not used"}},
      // Notes: a line that begins with ";" or "#", blanks before it aside.
      {"; CISSPEED = 9600\r\nCISSPEED = 1200\r\n#CISSPEED = 300\r\n  \t# CISSPEED = 300\r\n;\r\n", "CISSPEED",
       "1200", "1200", {}},
      // A text is the rest of its line without the blanks around it.
      {"GENMODEMI = +MS=V32\r\n", "GENMODEMI", "+MS=V32", "+MS", {}},
      {"GENMODEMI=+MS=V32 \t\r\n", "GENMODEMI", "+MS=V32", "+MS", {}},
      {"RAW_QUOTE_FILE = My Captures/*.CIS\r\n", "RAW_QUOTE_FILE", "My Captures/*.CIS", "My", {}},
      {"FORMAT_FILE =   /home/me/My Formats/MINE.FMT  \r\n", "FORMAT_FILE", "/home/me/My Formats/MINE.FMT", "/home/me/My",
       {}},
      {"CISPHONE = 9,555 1234\r\n", "CISPHONE", "9,555 1234", "9,555", {}},
      {"CISPWD = pass=word;x\r\n", "CISPWD", "pass=word;x", "pass", {}},
      {"CISPWD =\r\n", "CISPWD", "", "", {}},
      // What the program wrote so far reads the same: a value, a blank.
      {"CISSPEED = 2400 \r\n", "CISSPEED", "2400", "2400", {}},
      {"CISUSERID = 76543,210 \r\n", "CISUSERID", "76543,210", "76543,210", {}},
      {"MODEMPORT = 2 \r\n", "MODEMPORT", "2", "2", {}},
      {"DIALTYPE = T \r\n", "DIALTYPE", "T", "T", {}},
      {"ASCII_OUTPUT_FORMAT = 3 \r\n", "ASCII_OUTPUT_FORMAT", "3", "3", {}},
      {"DATA_DIR = (\tC:/QUOTES,\r\n\t\tD:/MORE)\r\n", "DATA_DIR", "C:/QUOTES|D:/MORE", "C:/QUOTES|D:/MORE", {}},
      // Numbers and one-character settings keep their first word; a text
      // longer than its cell is cut without the blank the cut leaves.
      {"AVERAGE_VOLUME_DAYS = 20 days\r\n", "AVERAGE_VOLUME_DAYS", "20", "20", {}},
      {"MODEMPORT = 2 (COM2)\r\n", "MODEMPORT", "2", "2", {}},
      {"DIALTYPE = T for tone\r\n", "DIALTYPE", "T", "T", {}},
      {"CISSPEED = 2400 baud\r\n", "CISSPEED", "2400", "2400", {}},
      // A number that cannot be read is said, and the setting keeps its value.
      {"AVERAGE_VOLUME_DAYS = many\r\n", "AVERAGE_VOLUME_DAYS", "50", "50",
       {"qrv.cnf line 1: many is not a number for AVERAGE_VOLUME_DAYS; it stays 50"}},
      // A list value in double quotes holds blanks, commas, "=", parentheses
      // and (written twice) a double quote; an unquoted one ends at a blank
      // or a comma as it did.
      {"DATA_DIR = (\"/home/me/My Data\", \"/srv/a,b\", /c d)\r\n", "DATA_DIR", "/home/me/My Data|/srv/a,b|/c|d",
       "\"/home/me/My|Data\"|\"/srv/a|b\"|/c|d", {}},
      {"DATA_DIR = (/a, /b /c,/d)\r\n", "DATA_DIR", "/a|/b|/c|/d", "/a|/b|/c|/d", {}},
      {"DATA_DIR = (\"/x \"\"y\"\" (old)=1\",\r\n\t\t\"\", /z)\r\n", "DATA_DIR", "/x \"y\" (old)=1|/z",
       "\"/x|\"\"y\"\"|old|1\"", {}},
      // A quote that is never closed: the value is not used, and the ")"
      // inside it closes nothing.
      {"DATA_DIR = (\"/a b, /c)\r\nSAVE_ASCII_OUTPUT = 0\r\n", "DATA_DIR", "", "\"/a|b|/c",
       {"qrv.cnf line 1: a value of DATA_DIR has no closing double quote; it is not used",
        "qrv.cnf line 1: the list of DATA_DIR has no closing \")\"; it ends before line 2 (SAVE_ASCII_OUTPUT)"}},
      // A folder set aside inside a list is no folder.
      {"DATA_DIR = (/a,\r\n; /old,\r\n\t\t/c)\r\n", "DATA_DIR", "/a|/c", "/a|;|/old|/c", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    core::ResetConfig();
    gFaults.clear();
    EXPECT_EQ(1, Read(c.text));
    EXPECT_EQ(c.settings, ValueOf(c.key));
    EXPECT_EQ(c.faults, FaultsSaid());
    core::ResetConfig();
    gFaults.clear();
    EXPECT_EQ(1, Read(c.text, nullptr, core::Grammar::kWords));
    EXPECT_EQ(c.words, ValueOf(c.key));
    EXPECT_EQ(std::vector<std::string>{}, FaultsSaid());
  }
}

TEST_F(ParamFileTest, ProblemsGoToTheSinkAndReadingGoesOn) {
  gConfig.averageVolumeDays = 50;
  Read("NO_SUCH_KEY = 1\nAVERAGE_VOLUME_DAYS\nAVERAGE_VOLUME_DAYS = many\nQUIET_LEVEL = 4\n", Sink);
  ASSERT_EQ(3u, gSunk.size());
  EXPECT_EQ("INVALID KEYWORD 'NO_SUCH_KEY'\n", gSunk[0]);
  EXPECT_EQ("KEYWORD 'AVERAGE_VOLUME_DAYS' HAS NO VALUE\n", gSunk[1]);
  EXPECT_EQ("INVALID VALUE for AVERAGE_VOLUME_DAYS\n", gSunk[2]);
  EXPECT_EQ(50, gConfig.averageVolumeDays);
  EXPECT_EQ(4, gConfig.quietLevel);
}

TEST_F(ParamFileTest, LastOccurrenceWinsAndSharedVariable) {
  Read("VERIFY_MSP_FILES = 1\nFULL_FILE_VERIFY = 0\nDATA_FORMAT = 1\nDATA_FORMAT = 2\n");
  EXPECT_EQ(0, gConfig.fullFileVerify);
  EXPECT_EQ(2, gConfig.dataFormat);
  Read("FULL_FILE_VERIFY = 0\nVERIFY_MSP_FILES = 1\n");
  EXPECT_EQ(1, gConfig.fullFileVerify);
}

struct ListCase {
  const char* text;
  std::vector<std::string> dirs;  // expected first cells
  int16_t after;                  // SAVE_ASCII_OUTPUT read after the list
};

TEST_F(ParamFileTest, DataDirLists) {
  const ListCase cases[] = {
      // Three lines, the first opening and the last closing the list.
      {"DATA_DIR = (\tC:/A,\n\t\tC:/B,\n\t\tC:/C)\nSAVE_ASCII_OUTPUT = 0\n", {"C:/A", "C:/B", "C:/C"}, 0},
      // One line, commas and blanks.
      {"DATA_DIR = (C:/A, C:/B ,C:/C)\nSAVE_ASCII_OUTPUT = 0\n", {"C:/A", "C:/B", "C:/C"}, 0},
      // A comma right after "(": the directory lands in the first cell.
      {"DATA_DIR = (,\n\t\tC:/B)\n", {"C:/B", ""}, 1},
      // Without "(" a list ends with its line and does not swallow the next.
      {"DATA_DIR = C:/A\nSAVE_ASCII_OUTPUT = 0\n", {"C:/A", ""}, 0},
      // A list never closed ends where the next setting begins.
      {"DATA_DIR = (C:/A,\nC:/B\nSAVE_ASCII_OUTPUT = 0\n", {"C:/A", "C:/B", ""}, 0},
  };
  for (const ListCase& c : cases) {
    core::ResetConfig();
    Read(c.text);
    for (size_t i = 0; i < c.dirs.size(); ++i) EXPECT_STREQ(c.dirs[i].c_str(), gConfig.dataDir[i]) << c.text << " cell " << i;
    EXPECT_EQ(c.after, gConfig.saveAsciiOutput) << c.text;
  }
}

// Paths are used whole, however long a Linux path is; other texts are cut
// to their cell as they always were.
TEST_F(ParamFileTest, PathsAreReadWholeAndOtherTextsCutToTheirCell) {
  std::string longDir = "/srv/quotes/" + std::string(300, 'd');
  std::string otherDir = "/srv/other/" + std::string(1000, 'o');
  std::string output = "/home/someone/with/a/rather/long/folder/name/today/QRVASC.PRN";
  Read("RAW_QUOTE_FILE = " + longDir + "/*.CIS\nASCII_OUTPUT_FILE = " + output + "\nDATA_DIR = (" + longDir +
       ", " + otherDir + ",\n\t\tD3)\nFORMAT_FILE = " + longDir + "/MINE.FMT\nMODEMPORT = 12\nCISPWD = " +
       std::string(100, 'p') + "\n");
  EXPECT_EQ(longDir + "/*.CIS", gConfig.rawQuoteFile);
  EXPECT_EQ(output, gConfig.asciiOutputFile);
  EXPECT_EQ(longDir, gConfig.dataDir[0]);
  EXPECT_EQ(otherDir, gConfig.dataDir[1]);
  EXPECT_STREQ("D3", gConfig.dataDir[2]);
  EXPECT_EQ(longDir + "/MINE.FMT", gConfig.formatFile);
  EXPECT_STREQ("1", gConfig.modemPort);
  EXPECT_EQ(std::string(35, 'p'), gConfig.cisPwd);
  EXPECT_TRUE(gFaults.empty());
  // Neighbouring variables are untouched.
  EXPECT_EQ(1, gConfig.saveAsciiOutput);
  // What the setup forms write back reads back the same.
  Save();
  core::ResetConfig();
  Read(dir_.Read("qrv.cnf"));
  EXPECT_EQ(longDir, gConfig.dataDir[0]);
  EXPECT_EQ(otherDir, gConfig.dataDir[1]);
  EXPECT_EQ(output, gConfig.asciiOutputFile);
  EXPECT_TRUE(gFaults.empty());
}

// A path longer than the system can open is refused, never cut into
// another path: the setting keeps what it held, and the line is named.
TEST_F(ParamFileTest, APathLongerThanItsCellIsRefused) {
  std::string fits(core::kPathCell - 1, 'f');
  std::string tooLong(core::kPathCell, 'x');
  Read("RAW_QUOTE_FILE = TODAY.CAP\nRAW_QUOTE_FILE = " + tooLong + "\nDATA_DIR = (" + fits + ",\n" + tooLong +
       ", D3)\nASCII_OUTPUT_FILE = " + fits + "\n");
  EXPECT_STREQ("TODAY.CAP", gConfig.rawQuoteFile);
  EXPECT_EQ(fits, gConfig.dataDir[0]);
  EXPECT_STREQ("", gConfig.dataDir[1]);  // refused, and D3 keeps its place after it
  EXPECT_STREQ("D3", gConfig.dataDir[2]);
  EXPECT_EQ(fits, gConfig.asciiOutputFile);
  EXPECT_EQ((std::vector<std::string>{
                "qrv.cnf line 2: the path for RAW_QUOTE_FILE is longer than 4095 characters; it is not used",
                "qrv.cnf line 4: the path for DATA_DIR is longer than 4095 characters; it is not used"}),
            FaultsSaid());
}

// A forgotten ")" must not turn the settings after it into directories.
TEST_F(ParamFileTest, AnUnclosedListEndsWhereTheNextSettingBegins) {
  struct Case {
    const char* text;
    std::vector<std::string> dirs;
    int16_t saveAscii;
    int16_t dataFormat;
    std::vector<std::string> faults;
  } cases[] = {
      {"DATA_DIR = (data\nSAVE_ASCII_OUTPUT = 0\nDATA_FORMAT = 2\n", {"data", ""}, 0, 2,
       {"qrv.cnf line 1: the list of DATA_DIR has no closing \")\"; it ends before line 2 (SAVE_ASCII_OUTPUT)"}},
      // Any case of the keyword, "=" without blanks, after a blank line.
      {"DATA_FORMAT = 1\r\nDATA_DIR = (/a,\r\n\t\t/b\r\n\r\nsave_ascii_output=0\r\n", {"/a", "/b", ""}, 0, 1,
       {"qrv.cnf line 2: the list of DATA_DIR has no closing \")\"; it ends before line 5 (save_ascii_output)"}},
      // A directory named like a keyword, with no "=" after it, is a directory.
      {"DATA_DIR = (/a,\nSAVE_ASCII_OUTPUT\n/c)\nDATA_FORMAT = 2\n", {"/a", "SAVE_ASCII_OUTPUT", "/c", ""}, 1, 2, {}},
      // A word that only begins like a keyword does not end the list.
      {"DATA_DIR = (/a,\nDATA_FORMATS = x)\n", {"/a", "DATA_FORMATS", "x", ""}, 1, 0, {}},
      // Up to the end of the file, said as well.
      {"SAVE_ASCII_OUTPUT = 0\nDATA_DIR = (/a,\n/b\n", {"/a", "/b", ""}, 0, 0,
       {"qrv.cnf line 2: the list of DATA_DIR has no closing \")\" before the end of the file"}},
  };
  for (const Case& c : cases) {
    core::ResetConfig();
    gFaults.clear();
    Read(c.text);
    for (size_t i = 0; i < c.dirs.size(); ++i) EXPECT_STREQ(c.dirs[i].c_str(), gConfig.dataDir[i]) << c.text << " cell " << i;
    EXPECT_EQ(c.saveAscii, gConfig.saveAsciiOutput) << c.text;
    EXPECT_EQ(c.dataFormat, gConfig.dataFormat) << c.text;
    EXPECT_EQ(c.faults, FaultsSaid()) << c.text;
  }
}

// A number the variable cannot hold is refused, not wrapped (65538 would
// be line format 2): the variable keeps its value and the line is named.
TEST_F(ParamFileTest, NumbersTooLargeForTheirVariableAreRefused) {
  struct Case {
    const char* line;
    int16_t value;  // ASCII_OUTPUT_FORMAT afterwards (it starts at 0)
    bool refused;
  } cases[] = {
      {"65538", 0, true},        {"32768", 0, true},       {"-32769", 0, true},
      {"99999999999999999999", 0, true}, {"32767", 32767, false}, {"-32768", -32768, false},
      {"7", 7, false},
  };
  for (const Case& c : cases) {
    core::ResetConfig();
    gFaults.clear();
    Read(std::string("QUIET_LEVEL = 3\nASCII_OUTPUT_FORMAT = ") + c.line + "\n");
    EXPECT_EQ(c.value, gConfig.asciiOutputFormat) << c.line;
    EXPECT_EQ(3, gConfig.quietLevel) << c.line;
    EXPECT_EQ(c.refused ? 1u : 0u, gFaults.size()) << c.line;
  }
  gFaults.clear();
  Read("ASCII_OUTPUT_FORMAT = 3\nASCII_OUTPUT_FORMAT = 65538\n");
  EXPECT_EQ(3, gConfig.asciiOutputFormat);
  EXPECT_EQ(std::vector<std::string>{"qrv.cnf line 2: 65538 is out of range for ASCII_OUTPUT_FORMAT (-32768 to 32767); it stays 3"},
            FaultsSaid());
}

// Without a fault sink the reader says nothing, as start-up's table once
// did; and what is said never carries a control character from the file.
TEST_F(ParamFileTest, FaultsNeedASinkAndShowControlsFromTheFile) {
  dir_.Write("qrv.cnf", "DATA_DIR = (/a\nSAVE_ASCII_OUTPUT = 0\n");
  ASSERT_EQ(1, core::ReadParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable()));
  EXPECT_STREQ("/a", gConfig.dataDir[0]);
  EXPECT_EQ(0, gConfig.saveAsciiOutput);
  Read("QUIET_LEVEL = 99999\x1b[2J\n");
  ASSERT_EQ(1u, gFaults.size());
  EXPECT_NE(std::string::npos, gFaults[0].find("99999^[[2J is out of range")) << gFaults[0];
}

TEST_F(ParamFileTest, MoreListValuesThanCellsAreDropped) {
  std::string text = "DATA_DIR = (";
  for (int i = 0; i < 60; ++i) text += "D" + std::to_string(i) + ",";
  text += ")\nSAVE_ASCII_OUTPUT = 0\n";
  Read(text);
  EXPECT_STREQ("D49", gConfig.dataDir[49]);
  EXPECT_EQ(0, gConfig.saveAsciiOutput);
}

TEST_F(ParamFileTest, WriterProducesTheFileLayout) {
  std::strcpy(gConfig.dataDir[0], "C:/QUOTES/");
  std::strcpy(gConfig.dataDir[1], "  D:/MORE  ");
  std::strcpy(gConfig.rawQuoteFile, "  TODAY.CAP");
  gConfig.dataFormat = 0;
  Save();
  std::string text = dir_.Read("qrv.cnf");
  const char* expected =
      "DATA_FORMAT = 0 \r\n"
      "AVERAGE_VOLUME_DAYS = 50 \r\n"
      "AVERAGE_CHANGE_PCTG = 50 \r\n"
      "FLAG_PRICE_CHANGE_PCTG = 10 \r\n"
      "QUIET_LEVEL = 1 \r\n"
      "SKIP_MISSING_SYMBOLS = 0 \r\n"
      "NEW_SECURITY_DIR = 0 \r\n"
      "VERIFY_MSP_FILES = 0 \r\n"
      "PRINT_DIRECTORY = 0 \r\n"
      "INVESTEXT_OUTPUT = 0 \r\n"
      "FULL_FILE_VERIFY = 0 \r\n"
      "ONLY_CREATE_RPTS = 0 \r\n"
      "HTML_REPORT = 1 \r\n"
      "ASCII_OUTPUT_FORMAT = 0 \r\n"
      "RAW_QUOTE_FILE = TODAY.CAP \r\n"
      "DATA_DIR = (\tC:/QUOTES/,\r\n"
      "\t\tD:/MORE)\r\n"
      "SAVE_ASCII_OUTPUT = 1 \r\n"
      "WEBDELAY = 1000 \r\n"
      "WEBYEARS = 10 \r\n";
  EXPECT_EQ(expected, text);
  EXPECT_STREQ("TODAY.CAP", gConfig.rawQuoteFile);  // trimmed in place
  EXPECT_STREQ("D:/MORE", gConfig.dataDir[1]);
  struct stat st;
  ASSERT_EQ(0, ::stat(dir_.File("qrv.cnf").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(ParamFileTest, WrittenFileReadsBackTheSameSettings) {
  gConfig.dataFormat = 2;
  gConfig.averageVolumeDays = 20;
  std::strcpy(gConfig.dataDir[1], "SECOND");  // first cell empty
  std::strcpy(gConfig.cisPwd, "se.cret");
  Save();
  EXPECT_NE(std::string::npos, dir_.Read("qrv.cnf").find("DATA_DIR = (,\r\n\t\tSECOND)\r\n"));
  core::Config saved = gConfig;
  core::ResetConfig();
  ASSERT_EQ(1, core::ReadParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable(), nullptr, nullptr,
                                       core::Grammar::kSettings));
  EXPECT_EQ(saved.dataFormat, gConfig.dataFormat);
  EXPECT_EQ(saved.averageVolumeDays, gConfig.averageVolumeDays);
  EXPECT_STREQ("SECOND", gConfig.dataDir[0]);  // empty cells are not kept in place
  EXPECT_STREQ("se.cret", gConfig.cisPwd);
  EXPECT_STREQ("", gConfig.asciiOutputFile);   // empty text keys are left out
}

// A qrv.cnf kept by hand, saved from the setup forms: the user's notes, the
// keys the program does not know and the blank lines stay where they were
// and in their order; each key it owns is written in place of its old lines
// (a list's notes just after it), the keys it did not hold are appended,
// and the file reads back the settings that were saved.
TEST_F(ParamFileTest, ASaveKeepsTheUsersLinesWhereTheyWere) {
  Read("; Quorvane settings, kept by hand\r\n"
       "DATA_FORMAT = 0\r\n"
       "# the folders\r\n"
       "DATA_DIR = (\"/home/me/My Data\",\r\n"
       "\t\t/srv/quotes,\r\n"
       ";\t\t/srv/old,\r\n"
       "\t\t\"/srv/a,b\")\r\n"
       "CISBAUD = 2400\r\n"
       "QUIET_LEVEL = 3\r\n"
       "GENMODEMI = +MS=V32\r\n"
       "\r\n"
       "RAW_QUOTE_FILE = My Captures/*.CIS\r\n"
       "X_OF_ANOTHER_VERSION = (1, 2)\r\n"
       "QUIET_LEVEL = 2\r\n"
       "CISPWD = gone\r\n"
       "  # the end");
  ASSERT_STREQ("/srv/quotes", gConfig.dataDir[1]);
  ASSERT_EQ(2, gConfig.quietLevel);
  // What the forms changed.
  std::strcpy(gConfig.dataDir[1], "/srv/new quotes");
  gConfig.averageVolumeDays = 20;
  gConfig.cisPwd[0] = '\0';
  std::strcpy(gConfig.genPhone, "9, 555 1234");
  ASSERT_TRUE(Save(Faults));
  const std::string saved = dir_.Read("qrv.cnf");
  EXPECT_EQ("; Quorvane settings, kept by hand\r\n"
            "DATA_FORMAT = 0 \r\n"
            "# the folders\r\n"
            "DATA_DIR = (\t\"/home/me/My Data\",\r\n"
            "\t\t\"/srv/new quotes\",\r\n"
            "\t\t\"/srv/a,b\")\r\n"
            ";\t\t/srv/old,\r\n"
            "CISBAUD = 2400\r\n"
            "QUIET_LEVEL = 2 \r\n"
            "GENMODEMI = +MS=V32 \r\n"
            "\r\n"
            "RAW_QUOTE_FILE = My Captures/*.CIS \r\n"
            "X_OF_ANOTHER_VERSION = (1, 2)\r\n"
            "  # the end\r\n"
            "AVERAGE_VOLUME_DAYS = 20 \r\n"
            "AVERAGE_CHANGE_PCTG = 50 \r\n"
            "FLAG_PRICE_CHANGE_PCTG = 10 \r\n"
            "SKIP_MISSING_SYMBOLS = 0 \r\n"
            "NEW_SECURITY_DIR = 0 \r\n"
            "VERIFY_MSP_FILES = 0 \r\n"
            "PRINT_DIRECTORY = 0 \r\n"
            "INVESTEXT_OUTPUT = 0 \r\n"
            "FULL_FILE_VERIFY = 0 \r\n"
            "ONLY_CREATE_RPTS = 0 \r\n"
            "HTML_REPORT = 1 \r\n"
            "ASCII_OUTPUT_FORMAT = 0 \r\n"
            "SAVE_ASCII_OUTPUT = 1 \r\n"
            "GENPHONE = 9, 555 1234 \r\n"
            "WEBDELAY = 1000 \r\n"
            "WEBYEARS = 10 \r\n",
            saved);
  struct stat st;
  ASSERT_EQ(0, ::stat(dir_.File("qrv.cnf").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  // Read back: every setting as it was saved; the lines kept are said or
  // passed over as before; and a second save changes no byte.
  std::vector<std::string> values;
  for (const core::KeywordEntry* e = core::MainKeywordTable(); e->name; ++e) values.push_back(ValueOf(e->name));
  core::ResetConfig();
  gFaults.clear();
  ASSERT_EQ(1, Read(saved));
  for (const core::KeywordEntry* e = core::MainKeywordTable(); e->name; ++e)
    EXPECT_EQ(values[size_t(e - core::MainKeywordTable())], ValueOf(e->name)) << e->name;
  EXPECT_EQ((std::vector<std::string>{"qrv.cnf line 8: CISBAUD is not a known setting; the line is not used",
                                      "qrv.cnf line 13: X_OF_ANOTHER_VERSION is not a known setting; the line is not used"}),
            FaultsSaid());
  ASSERT_TRUE(Save(Faults));
  EXPECT_EQ(saved, dir_.Read("qrv.cnf"));
}

TEST_F(ParamFileTest, NumericListRoundTrip) {
  int16_t fields[4] = {3, 10, 8, 2};
  uint8_t small[3] = {7, 0, 255};
  const core::KeywordEntry table[] = {
      {"DATE", "%d", fields, 4, 2, 0},
      {"BYTES", "%d", small, 3, 1, 0},
      {nullptr, nullptr, nullptr, 0, 0, 0},
  };
  core::WriteParameterFile(dir_.File("t.fmt"), table);
  EXPECT_EQ("DATE = (3 10 8 2 )\r\nBYTES = (7 0 255 )\r\n", dir_.Read("t.fmt"));
  int16_t zero[4] = {};
  std::memcpy(fields, zero, sizeof fields);
  std::memset(small, 0, sizeof small);
  ASSERT_EQ(1, core::ReadParameterFile(dir_.File("t.fmt"), table));
  EXPECT_EQ(3, fields[0]);
  EXPECT_EQ(2, fields[3]);
  EXPECT_EQ(255, small[2]);
  // Without "(" a numeric list is one line, so the next keyword is read.
  dir_.Write("u.fmt", "DATE = 1\nBYTES = 2\n");
  ASSERT_EQ(1, core::ReadParameterFile(dir_.File("u.fmt"), table));
  EXPECT_EQ(1, fields[0]);
  EXPECT_EQ(10, fields[1]);  // elements after the last value keep their contents
  EXPECT_EQ(2, small[0]);
}

// Numeric lists as ".FMT" files hold them: a value that cannot be read
// starts the list again from its first element, wherever it stands.
TEST_F(ParamFileTest, NumericListLines) {
  struct Case {
    const char* text;
    std::vector<int16_t> fields;  // all four elements after the read
    size_t messages;
  } cases[] = {
      {"DATE = (5 6 7 8)\n", {5, 6, 7, 8}, 0},
      {"DATE = (5 x 6)\n", {6, 2, 3, 4}, 1},
      {"DATE = 5,6\n", {5, 6, 3, 4}, 0},
      {"DATE = (5 6 7 8 9)\n", {5, 6, 7, 8}, 0},        // the fifth is dropped
      {"DATE = (5 6 7 8 9 x 10)\n", {10, 6, 7, 8}, 1},  // even past the last element
      {"DATE = (-3\n70000 9)\n", {-3, 2, 9, 4}, 0},   // refused, and 9 keeps its place
  };
  for (const Case& c : cases) {
    int16_t fields[4] = {1, 2, 3, 4};
    const core::KeywordEntry table[] = {
        {"DATE", "%d", fields, 4, 2, 0},
        {nullptr, nullptr, nullptr, 0, 0, 0},
    };
    gSunk.clear();
    dir_.Write("t.fmt", c.text);
    ASSERT_EQ(1, core::ReadParameterFile(dir_.File("t.fmt"), table, Sink));
    EXPECT_EQ(c.fields, std::vector<int16_t>(fields, fields + 4)) << c.text;
    EXPECT_EQ(c.messages, gSunk.size()) << c.text;
  }
}

// A configuration copied from a DOS disk keeps its upper-case name.
TEST_F(ParamFileTest, AFileNamedInUpperCaseIsReadAndRewritten) {
  dir_.Write("QRV.CNF", "DATA_FORMAT = 2\r\n");
  ASSERT_EQ(1, core::ReadParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable()));
  EXPECT_EQ(2, gConfig.dataFormat);
  gConfig.dataFormat = 1;
  Save();
  EXPECT_EQ(0, dir_.Read("QRV.CNF").find("DATA_FORMAT = 1 \r\n"));
  struct stat st;
  EXPECT_NE(0, ::stat(dir_.File("qrv.cnf").c_str(), &st)) << "a second file was started";
}

// A damaged or foreign file (binary bytes, NULs, endless lines, lists
// never closed) is read without a cell ever losing its terminating NUL.
TEST_F(ParamFileTest, BinaryGarbageKeepsEveryTextCellTerminated) {
  const char* const pieces[] = {"DATA_DIR", "RAW_QUOTE_FILE", "MODEMPORT", "CISPWD", "FORMAT_FILE",
                                "DATA_FORMAT", " = ", "(", ")", ",", "\r\n", "\n", "\t", "\r"};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 20; ++round) {
    std::string text;
    while (text.size() < 20000) {
      uint32_t r = next() >> 8;
      if (r % 3 == 0) text += pieces[(r / 3) % (sizeof pieces / sizeof *pieces)];
      else if (r % 3 == 1) text.append(size_t(r % 300), char('A' + r % 26));
      else text.push_back(char(next() >> 16));  // any byte, NUL and Ctrl-Z too
    }
    core::ResetConfig();
    Read(text, Sink);
    auto terminated = [](const char* cell, size_t size) { return strnlen(cell, size) < size; };
    EXPECT_TRUE(terminated(gConfig.rawQuoteFile, sizeof gConfig.rawQuoteFile));
    EXPECT_TRUE(terminated(gConfig.formatFile, sizeof gConfig.formatFile));
    EXPECT_TRUE(terminated(gConfig.cisPwd, sizeof gConfig.cisPwd));
    EXPECT_TRUE(terminated(gConfig.modemPort, sizeof gConfig.modemPort));
    for (const auto& cell : gConfig.dataDir) EXPECT_TRUE(terminated(cell, sizeof cell));
  }
}

TEST_F(ParamFileTest, UnwritableFileLeavesTheOldOne) {
  dir_.Write("qrv.cnf", "DATA_FORMAT = 1\r\n");
  core::WriteParameterFile(dir_.File("missing-dir/qrv.cnf"), core::MainKeywordTable(), Faults, core::Grammar::kSettings);
  EXPECT_EQ("DATA_FORMAT = 1\r\n", dir_.Read("qrv.cnf"));
}

TEST_F(ParamFileTest, LongLinesAreReadWhole) {
  std::string text = std::string(126, ' ') + "DATA_FORMAT = 2\n";
  Read(text);
  EXPECT_EQ(2, gConfig.dataFormat);
  // What stands after a long value on its line is not a line of its own
  // (in qrv.cnf it is part of the value).
  Read("RAW_QUOTE_FILE = " + std::string(130, 'r') + " DATA_FORMAT = 1\n");
  EXPECT_EQ(2, gConfig.dataFormat);
  EXPECT_EQ(std::string(130, 'r') + " DATA_FORMAT = 1", gConfig.rawQuoteFile);
  Read("RAW_QUOTE_FILE = " + std::string(130, 'r') + " DATA_FORMAT = 1\n", nullptr, core::Grammar::kWords);
  EXPECT_EQ(2, gConfig.dataFormat);
  EXPECT_EQ(std::string(130, 'r'), gConfig.rawQuoteFile);
}

// ---------------------------------------------------------------------------
// Files that are damaged, unreadable or cannot be saved.

using FaultEnv = platform::FaultInjectingEnv;

// A line of 10,000 characters: each kind of setting answers it with the
// file and the line, keeps what it held, and the lines after it are read.
TEST_F(ParamFileTest, ATenThousandCharacterLineIsAnsweredClearly) {
  const std::string huge(10000, 'x');
  struct Case {
    const char* what;
    std::string line;
    std::string fault;  // with "qrv.cnf"; empty: none
  } cases[] = {
      {"a path", "RAW_QUOTE_FILE = /q/" + huge + "\n",
       "qrv.cnf line 2: the path for RAW_QUOTE_FILE is longer than 4095 characters; it is not used"},
      {"a text", "CISPWD = " + huge + "\n",
       "qrv.cnf line 2 is 10009 characters long, longer than any setting; it is not used"},
      {"a number", "QUIET_LEVEL = " + std::string(10000, '9') + "\n",
       "qrv.cnf line 2: " + std::string(40, '9') + "... is out of range for QUIET_LEVEL (-32768 to 32767); it stays 1"},
      {"an unknown key", std::string(10000, 'K') + " = 1\n",
       "qrv.cnf line 2 is 10004 characters long, longer than any setting; it is not used"},
      {"a list", "DATA_DIR = (/a,\n\t\t/" + huge + ",\n\t\t/c)\n",
       "qrv.cnf line 3: the path for DATA_DIR is longer than 4095 characters; it is not used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::ResetConfig();
    std::strcpy(gConfig.rawQuoteFile, "TODAY.CAP");
    std::strcpy(gConfig.cisPwd, "kept");
    gFaults.clear();
    gSunk.clear();
    EXPECT_EQ(1, Read("DATA_FORMAT = 2\n" + c.line + "AVERAGE_VOLUME_DAYS = 20\n", Sink));
    EXPECT_EQ(std::vector<std::string>{c.fault}, FaultsSaid());
    EXPECT_STREQ("TODAY.CAP", gConfig.rawQuoteFile);
    EXPECT_STREQ("kept", gConfig.cisPwd);
    EXPECT_EQ(1, gConfig.quietLevel);
    EXPECT_TRUE(gSunk.empty()) << gSunk[0];
    EXPECT_EQ(2, gConfig.dataFormat);
    EXPECT_EQ(20, gConfig.averageVolumeDays);
  }
  EXPECT_STREQ("/a", gConfig.dataDir[0]);
  EXPECT_STREQ("", gConfig.dataDir[1]);
  EXPECT_STREQ("/c", gConfig.dataDir[2]);
}

// qrv.cnf, a format file and ticker.cnf that are there but cannot be read:
// the reader says which and why, and every variable keeps its value.
TEST_F(ParamFileTest, AFileThatCannotBeReadIsSaidAndChangesNothing) {
  char type[16] = "FIX";
  int16_t fields[4] = {1, 2, 3, 4};
  char symbol[64] = "DJIA";
  const core::KeywordEntry fmt[] = {{"TYPE", "%s", type, 0, 0, 16}, {"DATE", "%d", fields, 4, 2, 0}, {}};
  const core::KeywordEntry ticker[] = {{"DOW", "%s", symbol, 0, 0, 64}, {}};
  struct Case {
    const char* name;
    const core::KeywordEntry* table;
    const char* text;
    int error;
  } cases[] = {
      {"qrv.cnf", core::MainKeywordTable(), "DATA_FORMAT = 2\n", EACCES},
      {"MINE.FMT", fmt, "TYPE = CSV\nDATE = (9 9 9 9)\n", EACCES},
      {"ticker.cnf", ticker, "DOW = XDOW\n", EACCES},
      {"qrv.cnf", core::MainKeywordTable(), "DATA_FORMAT = 2\n", EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write(c.name, c.text);
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.Refuse(FaultEnv::kOpen, c.name, c.error);
    gFaults.clear();
    errno = 0;
    EXPECT_EQ(-1, core::ReadParameterFile(dir_.File(c.name), c.table, Sink, Faults));
    EXPECT_EQ(c.error, errno);
    ASSERT_EQ(1u, gFaults.size());
    EXPECT_EQ(dir_.File(c.name) + " cannot be read (" + dos::ErrorText(c.error) + "); the settings in it are not used",
              gFaults[0]);
  }
  EXPECT_EQ(0, gConfig.dataFormat);
  EXPECT_STREQ("FIX", type);
  EXPECT_EQ(1, fields[0]);
  EXPECT_STREQ("DJIA", symbol);

  // Without a sink of the caller's it is said on the run console; a file
  // that is not there is the usual case and says nothing.
  FaultEnv faults(&platform::RealEnv());
  platform::ScopedEnv use(&faults);
  faults.Refuse(FaultEnv::kOpen, "ticker.cnf", EACCES);
  size_t before = core::ConsoleTranscript().size();
  EXPECT_EQ(-1, core::ReadParameterFile(dir_.File("ticker.cnf"), ticker));
  EXPECT_EQ(dir_.File("ticker.cnf") + " cannot be read (" + dos::ErrorText(EACCES) + "); the settings in it are not used\n",
            core::ConsoleTranscript().substr(before));
  gFaults.clear();
  EXPECT_EQ(-1, core::ReadParameterFile(dir_.File("absent.cnf"), ticker, Sink, Faults));
  EXPECT_TRUE(gFaults.empty());
  // A folder of that name is no settings file either.
  std::filesystem::create_directory(dir_.File("folder.cnf"));
  EXPECT_EQ(-1, core::ReadParameterFile(dir_.File("folder.cnf"), ticker, Sink, Faults));
  ASSERT_EQ(1u, gFaults.size());
  EXPECT_NE(std::string::npos, gFaults[0].find("(" + dos::ErrorText(EISDIR) + ")")) << gFaults[0];
}

// A read that fails part-way: the lines read whole are used, the piece of
// the line it stopped in is not (it would be another path), and it is said.
TEST_F(ParamFileTest, AReadErrorPartWayKeepsTheLinesReadWholeAndDropsTheRest) {
  // The reader takes 64 KB at a time; the second read fails inside the
  // path of RAW_QUOTE_FILE.
  const std::string cut = "RAW_QUOTE_FILE = /quotes/";  // what stands before the failure
  std::string text = "DATA_FORMAT = 2\n";
  int lines = 1;
  while (text.size() + 16 + cut.size() < 65536 - 1) {
    text += "QUIET_LEVEL = 3\n";
    ++lines;
  }
  text += std::string(65536 - cut.size() - text.size() - 1, ' ') + "\n";
  ++lines;
  ASSERT_EQ(65536u, text.size() + cut.size());
  text += cut + "today/" + std::string(100, 'c') + "\nAVERAGE_VOLUME_DAYS = 20\n";
  dir_.Write("qrv.cnf", text);
  FaultEnv faults(&platform::RealEnv());
  platform::ScopedEnv use(&faults);
  faults.FailFrom(2, EIO, FaultEnv::kRead);
  std::strcpy(gConfig.rawQuoteFile, "TODAY.CAP");
  EXPECT_EQ(0, core::ReadParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable(), Sink, Faults));
  EXPECT_EQ(EIO, errno);
  EXPECT_EQ(2, gConfig.dataFormat);
  EXPECT_EQ(3, gConfig.quietLevel);
  EXPECT_STREQ("TODAY.CAP", gConfig.rawQuoteFile);
  EXPECT_EQ(50, gConfig.averageVolumeDays);
  EXPECT_TRUE(gSunk.empty());
  EXPECT_EQ((std::vector<std::string>{"qrv.cnf could not be read past line " + std::to_string(lines) + " (" +
                                      dos::ErrorText(EIO) + "); the settings after it are not used"}),
            FaultsSaid());
}

// The setup forms' save that fails at any step: the old file stays byte
// for byte, no temporary file is left beside it, and the reason is said.
TEST_F(ParamFileTest, ASaveThatFailsLeavesTheOldFileAndSaysWhy) {
  const std::string old = "DATA_FORMAT = 1\r\nCISPWD = old\r\n";
  struct Case {
    const char* what;
    unsigned kinds;  // refused on names holding "qrv.cnf"
    int error;
  } cases[] = {
      {"no permission to create", FaultEnv::kOpen | FaultEnv::kOpenForWriting, EACCES},
      {"a full disk", FaultEnv::kWrite, ENOSPC},
      {"a failed sync", FaultEnv::kSync, EIO},
      {"a failed close", FaultEnv::kClose, ENOSPC},
      {"no permission to rename", FaultEnv::kRename, EACCES},
      // The old file's lines would be lost: it is not replaced.
      {"a read error in the old file", FaultEnv::kRead, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("qrv.cnf", old);
    gConfig.dataFormat = 2;
    std::strcpy(gConfig.cisPwd, "new");
    gFaults.clear();
    {
      FaultEnv faults(&platform::RealEnv());
      platform::ScopedEnv use(&faults);
      faults.Refuse(c.kinds, "qrv.cnf", c.error);
      EXPECT_FALSE(Save(Faults));
    }
    EXPECT_EQ(old, dir_.Read("qrv.cnf"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"qrv.cnf"}, names);
    EXPECT_EQ((std::vector<std::string>{"qrv.cnf cannot be saved (" + dos::ErrorText(c.error) + "); it stays as it was"}),
              FaultsSaid());
  }
  // Without a sink of the caller's (the setup forms) it is an error box.
  static std::vector<std::string> popups;
  popups.clear();
  kit::Init(kit::Backend::Memory, 25, 80);
  kit::SetPopupTextHook([](const std::string& text) { popups.push_back(text); });
  kit::PushKey(kit::kKeyEnter);
  {
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.Refuse(FaultEnv::kRename, "qrv.cnf", EACCES);
    EXPECT_FALSE(Save());
  }
  kit::SetPopupTextHook(nullptr);
  kit::Shutdown();
  EXPECT_EQ(std::vector<std::string>{dir_.File("qrv.cnf") + " cannot be saved (" + dos::ErrorText(EACCES) +
                                     "); it stays as it was"},
            popups);
  EXPECT_EQ(old, dir_.Read("qrv.cnf"));
  // And with the faults gone the same save goes through.
  EXPECT_TRUE(Save(Faults));
  EXPECT_EQ(0u, dir_.Read("qrv.cnf").find("DATA_FORMAT = 2 \r\n"));
}

// The temporary name is created, never opened through what stands there:
// a link planted at it cannot make the save write into another file.
TEST_F(ParamFileTest, ALinkAtTheTemporaryNameIsNotWrittenThrough) {
  dir_.Write("victim", "untouched");
  std::string tmp = dir_.File("qrv.cnf.tmp" + std::to_string(::getpid()));
  ASSERT_EQ(0, ::symlink(dir_.File("victim").c_str(), tmp.c_str()));
  std::strcpy(gConfig.cisPwd, "se.cret");
  ::mode_t before = ::umask(0);  // a umask that would leave the file open to all
  EXPECT_TRUE(Save(Faults));
  ::umask(before);
  EXPECT_EQ("untouched", dir_.Read("victim"));
  EXPECT_NE(std::string::npos, dir_.Read("qrv.cnf").find("CISPWD = se.cret"));
  struct stat st;
  ASSERT_EQ(0, ::lstat(dir_.File("qrv.cnf").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_NE(0, ::lstat(tmp.c_str(), &st)) << "the temporary name is left behind";
  EXPECT_TRUE(gFaults.empty());
}

}  // namespace
