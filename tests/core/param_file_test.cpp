#include "core/param_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/messages.h"
#include "support/temp_dir.h"

namespace {

using core::gConfig;
using testsupport::TempDir;

std::vector<std::string> gSunk;
void Sink(const char* format, const char* arg) {
  gSunk.push_back(core::SafeSprintf(format, arg));
}

class ParamFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::ResetConfig();
    gSunk.clear();
  }
  void TearDown() override { core::ResetConfig(); }
  int Read(const std::string& text, core::MessageSink sink = nullptr) {
    dir_.Write("qrv.cnf", text);
    return core::ReadParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable(), sink);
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
  const char* rawQuoteFile;
};

// The grammar of one line: keyword case, blanks around "=", first word only.
TEST_F(ParamFileTest, ScalarLines) {
  const ScalarCase cases[] = {
      {"DATA_FORMAT = 2\n", 2, ""},
      {"data_format = 1\n", 1, ""},
      {"DATA_FORMAT=2\n", 2, ""},
      {"DATA_FORMAT 2\n", 2, ""},
      {"\tDATA_FORMAT\t=\t1\r\n", 1, ""},
      {"DATA_FORMAT = 1 trailing words\n", 1, ""},
      {"RAW_QUOTE_FILE = TODAY.CAP\n", 0, "TODAY.CAP"},
      {"RAW_QUOTE_FILE = TWO WORDS\n", 0, "TWO"},
      {"RAW_QUOTE_FILE=C:/Q/*.CAP\r\n\x1a" "DATA_FORMAT = 2\n", 0, "C:/Q/*.CAP"},
      {"\n\n   \nDATA_FORMAT = 2", 2, ""},
  };
  for (const ScalarCase& c : cases) {
    core::ResetConfig();
    EXPECT_EQ(1, Read(c.text)) << c.text;
    EXPECT_EQ(c.dataFormat, gConfig.dataFormat) << c.text;
    EXPECT_STREQ(c.rawQuoteFile, gConfig.rawQuoteFile) << c.text;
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
      // A list never closed takes the rest of the file.
      {"DATA_DIR = (C:/A,\nC:/B\nSAVE_ASCII_OUTPUT = 0\n", {"C:/A", "C:/B", "SAVE_ASCII_OUTPUT", "0"}, 1},
  };
  for (const ListCase& c : cases) {
    core::ResetConfig();
    Read(c.text);
    for (size_t i = 0; i < c.dirs.size(); ++i) EXPECT_STREQ(c.dirs[i].c_str(), gConfig.dataDir[i]) << c.text << " cell " << i;
    EXPECT_EQ(c.after, gConfig.saveAsciiOutput) << c.text;
  }
}

TEST_F(ParamFileTest, OverlongValuesAreCutToTheirCell) {
  std::string longWord(100, 'X');
  Read("RAW_QUOTE_FILE = " + longWord + "\nDATA_DIR = (" + longWord + ", D2)\nMODEMPORT = 12\n");
  EXPECT_EQ(std::string(45, 'X'), gConfig.rawQuoteFile);
  EXPECT_EQ(std::string(44, 'X'), gConfig.dataDir[0]);
  EXPECT_STREQ("D2", gConfig.dataDir[1]);
  EXPECT_STREQ("1", gConfig.modemPort);
  // Neighbouring variables are untouched.
  EXPECT_EQ(1, gConfig.saveAsciiOutput);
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
  core::WriteParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable());
  std::string text = dir_.Read("qrv.cnf");
  const char* expected =
      "DATA_FORMAT = 0 \r\n"
      "AVERAGE_VOLUME_DAYS = 50 \r\n"
      "AVERAGE_CHANGE_PCTG = 50 \r\n"
      "FLAG_PRICE_CHANGE_PCTG = 10 \r\n"
      "QUIET_LEVEL = 1 \r\n"
      "SKIP_MISSING_SYMBOLS = 0 \r\n"
      "VERIFY_MSP_FILES = 0 \r\n"
      "PRINT_DIRECTORY = 0 \r\n"
      "INVESTEXT_OUTPUT = 0 \r\n"
      "FULL_FILE_VERIFY = 0 \r\n"
      "ONLY_CREATE_RPTS = 0 \r\n"
      "ASCII_OUTPUT_FORMAT = 0 \r\n"
      "RAW_QUOTE_FILE = TODAY.CAP \r\n"
      "DATA_DIR = (\tC:/QUOTES/,\r\n"
      "\t\tD:/MORE)\r\n"
      "SAVE_ASCII_OUTPUT = 1 \r\n";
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
  core::WriteParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable());
  EXPECT_NE(std::string::npos, dir_.Read("qrv.cnf").find("DATA_DIR = (,\r\n\t\tSECOND)\r\n"));
  core::Config saved = gConfig;
  core::ResetConfig();
  ASSERT_EQ(1, core::ReadParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable()));
  EXPECT_EQ(saved.dataFormat, gConfig.dataFormat);
  EXPECT_EQ(saved.averageVolumeDays, gConfig.averageVolumeDays);
  EXPECT_STREQ("SECOND", gConfig.dataDir[0]);  // empty cells are not kept in place
  EXPECT_STREQ("se.cret", gConfig.cisPwd);
  EXPECT_STREQ("", gConfig.asciiOutputFile);   // empty text keys are left out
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
      {"DATE = (-3\n70000)\n", {-3, 4464, 3, 4}, 0},   // 16 bits, as the variable holds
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
  core::WriteParameterFile(dir_.File("qrv.cnf"), core::MainKeywordTable());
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
  core::WriteParameterFile(dir_.File("missing-dir/qrv.cnf"), core::MainKeywordTable());
  EXPECT_EQ("DATA_FORMAT = 1\r\n", dir_.Read("qrv.cnf"));
}

TEST_F(ParamFileTest, LongLinesAreReadInPiecesOf126) {
  // A line longer than one read goes on as if it were the next line.
  std::string text = std::string(126, ' ') + "DATA_FORMAT = 2\n";
  Read(text);
  EXPECT_EQ(2, gConfig.dataFormat);
}

}  // namespace
