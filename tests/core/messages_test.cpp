#include "core/messages.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/env.h"
#include "platform/fault_env.h"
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
       "MSG without a number: a help line\n"
       "MSG 99 text\n"
       "END\n"
       "MSG 14 after help\x1aMSG 15 after end of file\n");
  EXPECT_EQ("Reading %s\n", core::MessageText(10));
  EXPECT_EQ("  padded  ", core::MessageText(11));
  EXPECT_EQ("tab\there \"q\" back\\slash", core::MessageText(12));
  EXPECT_TRUE(core::HasMessage(13));
  EXPECT_EQ("", core::MessageText(13));
  EXPECT_EQ("after help", core::MessageText(14));
  EXPECT_FALSE(core::HasMessage(15));
  core::HelpScreen h;
  ASSERT_TRUE(core::FindHelp(62, h));
  EXPECT_EQ("Update Data Directories", h.title);
  ASSERT_EQ(3u, h.lines.size());
  EXPECT_EQ("First line", h.lines[0]);
  EXPECT_EQ("MSG without a number: a help line", h.lines[2]);
  // A numbered entry line ends a help screen whose END is missing.
  EXPECT_EQ("text", core::MessageText(99));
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
      {"%6d|", "    12|"},
      {"%255d", std::string(253, ' ') + "12"},  // as wide as one print
      // Widths no line could show would take the memory.
      {"%256d", "%256d"},
      {"%999999999d", "%999999999d"},
      {"%.500000000d", "%.500000000d"},
      {"%1$99999999d", "%1$99999999d"},
      {"%*d", "%*d"},                       // a width taken from a value
      {"%-.*d", "%-.*d"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, core::SafeSprintf(c.format, 12)) << c.format;
  EXPECT_EQ("%d of %s", core::SafeSprintf("%d of %s", "IBM", 3));  // arguments swapped
  EXPECT_EQ("IBM 921127 45.125", core::SafeSprintf("%s %lx %.3f", "IBM", 0x921127, 45.125f).substr(0, 17));
}

TEST_F(MessagesTest, ScanFormatsThatDoNotReadTheirFieldsAreReplaced) {
  struct Case {
    int number;
    const char* written;  // as the file holds it
    const char* used;     // what MessageText gives
  } cases[] = {
      {36914, "%s,%f", "%14[^,],%f,%f,%f,%f,%f"},                            // too few fields
      {36913, "%[^,],%f,%f,%f,%f", "%14[^,],%f,%f,%f,%f"},                   // a text without width
      {36916, "%40[^,],%d/%d/%d,%f,%f,%f,%f,%f,%f",                          // wider than the symbol
       "%14[^,],%d/%d/%d,%f,%f,%f,%f,%f,%f"},
      {36919, "%d/%d/%d,%f,%f,%f,%f,%f,%d", "%d/%d/%d,%f,%f,%f,%f,%f,%f"},   // an integer for a float
      {36912, "%10[^,],%f,%f,%f,%f,%f,%f,%f", "%10[^,],%f,%f,%f,%f,%f,%f,%f"},  // fits
      {38913, "%d/%d/%d %d:%d %2s", "%d/%d/%d %d:%d %2s"},                   // fits
      {38913, "%d/%d/%d %d:%d %n%2s", "%d/%d/%d %d:%d %2s"},                 // %n stores a count
      // Length modifiers store a double or a long into a float or an int.
      {36917, "%ld,%d,%d,%f,%f,%f,%f", "%d,%d,%d,%f,%f,%f,%f"},
      {36918, "\\\"%d/%d/%d\\\",%f,%f,%f,%f,%f,%Lf", "\"%d/%d/%d\",%f,%f,%f,%f,%f,%f"},
      {36915, "\\\"%14[^\\\"]\\\",\\\"%d/%d/%hd\\\",%lf,%f,%f,%f,%f,%f",
       "\"%14[^\"]\",\"%d/%d/%d\",%f,%f,%f,%f,%f,%f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Load("MSG " + std::to_string(c.number) + " " + c.written + "\n");
    EXPECT_EQ(c.used, core::MessageText(c.number));
    bool warned = false;
    for (const std::string& w : core::MessageFileWarnings())
      warned |= w.find(std::to_string(c.number)) != std::string::npos;
    EXPECT_EQ(std::string(c.used) != c.written, warned);
  }
  // Absent scan formats get the built-in one too, so reading still works.
  EXPECT_TRUE(core::HasMessage(36919));
}

// A help screen whose END was forgotten must not take the messages after it.
TEST_F(MessagesTest, HelpScreenWithoutEndStopsAtTheNextEntry) {
  Load("HELP 62 Update\n"
       "First line\n"
       "MSG 10 ten\n"
       "HELP 64 Report\n"
       "Report line\n"
       "HELP 9 Last\n"
       "END\n"
       "MSG 11 eleven\n");
  core::HelpScreen h;
  ASSERT_TRUE(core::FindHelp(62, h));
  ASSERT_EQ(1u, h.lines.size());
  EXPECT_EQ("First line", h.lines[0]);
  EXPECT_EQ("ten", core::MessageText(10));
  ASSERT_TRUE(core::FindHelp(64, h));
  ASSERT_EQ(1u, h.lines.size());
  EXPECT_EQ("Report line", h.lines[0]);
  ASSERT_TRUE(core::FindHelp(9, h));
  EXPECT_TRUE(h.lines.empty());
  EXPECT_EQ("eleven", core::MessageText(11));
  int warned = 0;
  for (const std::string& w : core::MessageFileWarnings()) warned += w.find("no END") != std::string::npos;
  EXPECT_EQ(2, warned);
}

// A message file that cannot be read (no permission, a read error) is no
// message file: the loader says which and why, and passes on to the next.
TEST_F(MessagesTest, AMessageFileThatCannotBeReadIsPassedOverWithItsReason) {
  using FaultEnv = platform::FaultInjectingEnv;
  dir_.Write("QRV.HLP", "MSG 1 one\n");
  struct Case {
    unsigned kinds;
    int error;
  } cases[] = {{FaultEnv::kOpen, EACCES}, {FaultEnv::kRead, EIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.Refuse(c.kinds, "QRV.HLP", c.error);
    EXPECT_FALSE(core::LoadMessageFile(dir_.File("QRV.HLP")));
    EXPECT_FALSE(core::HasMessage(1));
  }
  // Named in lower case here, so that only this one is refused: whatever
  // is found after it (beside the program, installed), the first warning
  // names it and the reason.
  TempDir here;
  here.Write("qrv.hlp", "MSG 1 one\n");
  here.Enter();
  FaultEnv faults(&platform::RealEnv());
  platform::ScopedEnv use(&faults);
  faults.Refuse(FaultEnv::kOpen, "qrv.hlp", EACCES);
  core::LoadFirstMessageFile();
  ASSERT_FALSE(core::MessageFileWarnings().empty());
  EXPECT_EQ(0u, core::MessageFileWarnings()[0].find("qrv.hlp cannot be read (" + dos::ErrorText(EACCES) + ")"))
      << core::MessageFileWarnings()[0];
  EXPECT_NE("one", core::MessageText(1));
}

}  // namespace
