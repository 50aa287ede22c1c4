#include "core/messages.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

class MessagesTest : public ::testing::Test {
 protected:
  void TearDown() override { core::LoadMessageFile(""); }
  void Load(const std::string& text) {
    dir_.Write("QRV.HLP", text);
    ASSERT_TRUE(core::LoadMessageFile(dir_.File("QRV.HLP")));
  }
  TempDir dir_;
};

TEST_F(MessagesTest, MissingFileOrNumberReadsAsTheBuiltInText) {
  EXPECT_FALSE(core::LoadMessageFile(dir_.File("none.hlp")));
  EXPECT_EQ("Error: No Default Message File Found", core::MessageText(36864));
  Load("MSG 1 one\n");
  EXPECT_EQ("one", core::MessageText(1));
  EXPECT_EQ("Error: No Default Message File Found", core::MessageText(2));
}

TEST_F(MessagesTest, TextsQuotesEscapesHelpAndLineEnds) {
  Load("# comment\r\n"
       "MSG 10 Reading %s\\n\r\n"
       "MSG 11 \"  padded  \"\n"
       "MSG 12 tab\\there \\\"q\\\" back\\\\slash\n"
       "MSG 13 \n"
       "HELP 62 Update Data Directories\n"
       "First line\n"
       "\n"
       "MSG 99 not a message: help lines are verbatim\n"
       "END\n"
       "MSG 14 after help\x1aMSG 15 after end of file\n");
  EXPECT_EQ("Reading %s\n", core::MessageText(10));
  EXPECT_EQ("  padded  ", core::MessageText(11));
  EXPECT_EQ("tab\there \"q\" back\\slash", core::MessageText(12));
  EXPECT_TRUE(core::HasMessage(13));
  EXPECT_EQ("", core::MessageText(13));
  EXPECT_EQ("after help", core::MessageText(14));
  EXPECT_FALSE(core::HasMessage(15));
  EXPECT_FALSE(core::HasMessage(99));
  core::HelpScreen h;
  ASSERT_TRUE(core::FindHelp(62, h));
  EXPECT_EQ("Update Data Directories", h.title);
  ASSERT_EQ(3u, h.lines.size());
  EXPECT_EQ("MSG 99 not a message: help lines are verbatim", h.lines[2]);
  EXPECT_FALSE(core::FindHelp(63, h));
}

TEST_F(MessagesTest, OverlongTextIsCutTo254) {
  Load("MSG 20 " + std::string(400, 'x') + "\n");
  EXPECT_EQ(254u, core::MessageText(20).size());
}

// A message file the user edited must never crash a print or print garbage.
TEST_F(MessagesTest, FormatsThatDoNotFitTheirArgumentsComeBackUnformatted) {
  struct Case {
    const char* format;
    std::string expected;
  } cases[] = {
      {"%d quotes", "12 quotes"},
      {"%s quotes", "%s quotes"},           // a text conversion for a number
      {"%d quotes in %s", "%d quotes in %s"},  // one conversion too many
      {"%n", "%n"},
      {"%", "%"},
      {"100%", "100%"},
      {"%5.1f%%", "%5.1f%%"},               // a float conversion for an int
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, core::SafeSprintf(c.format, 12)) << c.format;
  EXPECT_EQ("%d of %s", core::SafeSprintf("%d of %s", "IBM", 3));  // arguments swapped
  EXPECT_EQ("IBM 921127 45.125", core::SafeSprintf("%s %lx %.3f", "IBM", 0x921127, 45.125f).substr(0, 17));
}

TEST_F(MessagesTest, ScanFormatsThatDoNotReadTheirFieldsAreReplaced) {
  Load("MSG 36914 %s,%f\n"                                  // too few fields
       "MSG 36913 %[^,],%f,%f,%f,%f\n"                        // a text without width
       "MSG 36916 %40[^,],%d/%d/%d,%f,%f,%f,%f,%f,%f\n"       // wider than the symbol
       "MSG 36919 %d/%d/%d,%f,%f,%f,%f,%f,%d\n"               // an integer for a float
       "MSG 36912 %10[^,],%f,%f,%f,%f,%f,%f,%f\n"            // fits
       "MSG 38913 %d/%d/%d %d:%d %2s\n");
  EXPECT_EQ("%14[^,],%f,%f,%f,%f,%f", core::MessageText(36914));
  EXPECT_EQ("%10[^,],%f,%f,%f,%f,%f,%f,%f", core::MessageText(36912));
  EXPECT_EQ("%14[^,],%f,%f,%f,%f", core::MessageText(36913));
  EXPECT_EQ("%14[^,],%d/%d/%d,%f,%f,%f,%f,%f,%f", core::MessageText(36916));
  EXPECT_EQ("%d/%d/%d,%f,%f,%f,%f,%f,%f", core::MessageText(36919));
  bool warned = false;
  for (const std::string& w : core::MessageFileWarnings()) warned |= w.find("36914") != std::string::npos;
  EXPECT_TRUE(warned);
  // Absent scan formats get the built-in one too, so reading still works.
  EXPECT_TRUE(core::HasMessage(36919));
}

}  // namespace
