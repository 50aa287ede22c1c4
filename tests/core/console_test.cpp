#include "core/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/kit/testing.h"

namespace {

// The run's console window as the update run hands it to the console.
class ConsoleWindow final : public core::RunScreen {
 public:
  explicit ConsoleWindow(kit::WindowId w) : w_(w) {}
  void ShowHeader(const std::string&, const std::string&) override {}
  bool ActivateConsole() override {
    kit::Activate(w_);
    return true;
  }
  void Close() override {}

 private:
  kit::WindowId w_;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
    core::SetAbortFlag(false);
    core::SetConsoleColour(15);
    console_ = kit::OpenWindow(3, 0, 20, 79, kit::kSingle, 0x07, 0x07);
    run_ = std::make_unique<ConsoleWindow>(console_);
    core::SetRunConsole(run_.get());
  }
  void TearDown() override {
    kit::testing::SetKeyWaitHook(nullptr);
    core::SetRunConsole(nullptr);
    core::SetAbortFlag(false);
    kit::Shutdown();
  }
  // Row of the console window's interior, as screen text.
  std::string Row(int row) { return kit::RowText(4 + row).substr(1, 40); }
  kit::WindowId console_;
  std::unique_ptr<ConsoleWindow> run_;
};

TEST_F(ConsoleTest, LineFeedsReturnToTheFirstColumnInTheConsoleColour) {
  core::SetConsoleColour(0x1C);
  core::ConsolePrint("%s %d\n%s", "IBM", 42, "next");
  EXPECT_EQ("IBM 42", Row(0).substr(0, 6));
  EXPECT_EQ("next", Row(1).substr(0, 4));  // "\n" alone would leave it at column 6
  EXPECT_EQ(0x1C, kit::CellAt(4, 1).attr);
  EXPECT_EQ(0x1C, kit::CellAt(5, 1).attr);
  EXPECT_EQ(0x07, kit::TextAttr());  // the window's own attribute is put back
}

TEST_F(ConsoleTest, OverlongTextsAreCutTo255Characters) {
  core::ConsoleWrite(std::string(300, 'x') + "\n");
  int xs = 0;
  for (int r = 0; r < 6; ++r)
    for (char c : kit::RowText(4 + r).substr(1, 78)) xs += c == 'x';
  EXPECT_EQ(255, xs);
}

TEST_F(ConsoleTest, AnyKeyPausesWithTheBoxAtTheBottomRight) {
  std::vector<std::string> seen;
  kit::Cell border{}, text{};
  kit::testing::SetKeyWaitHook([&] {
    seen = kit::testing::ScreenText();
    border = kit::CellAt(22, 40);
    size_t at = seen[23].find("Paused");
    if (at != std::string::npos) text = kit::CellAt(23, int(at));
  });
  kit::testing::TypeKeys({'p', ' '});
  core::ConsolePrint("line\n");
  ASSERT_FALSE(seen.empty());
  EXPECT_NE(std::string::npos, seen[23].find("Paused-press a key to continue"));
  EXPECT_EQ(0x4F, border.attr);
  size_t at = seen[23].find("Paused");
  EXPECT_EQ(0x9F, text.attr);
  // Centred in the box's interior, columns 41 to 78.
  int left = int(at) - 41, right = 78 - int(at + 29);
  EXPECT_LE(std::abs(left - right), 1);
  // Both keys were consumed, the box is gone and the console is active.
  EXPECT_EQ(0, kit::testing::PendingKeys());
  EXPECT_FALSE(kit::KeyWaiting());
  EXPECT_EQ(std::string::npos, kit::RowText(23).find("Paused"));
  EXPECT_EQ(console_, kit::ActiveWindow());
  EXPECT_FALSE(core::AbortFlag());
}

TEST_F(ConsoleTest, EscapeAsksAndOnlyYAborts) {
  std::vector<std::string> seen;
  kit::Cell title{}, border{};
  kit::testing::SetKeyWaitHook([&] {
    seen = kit::testing::ScreenText();
    size_t at = seen[0].find("ESC Pressed");
    if (at != std::string::npos) title = kit::CellAt(0, int(at));
    border = kit::CellAt(1, 0);
  });
  kit::testing::TypeKeys({kit::kKeyEsc, 'n'});
  core::ConsolePrint("one\n");
  ASSERT_FALSE(seen.empty());
  EXPECT_NE(std::string::npos, seen[0].find("ESC Pressed"));
  EXPECT_NE(std::string::npos, seen[1].find("Do you want to ABORT this run? (Y/N)"));
  EXPECT_EQ(0x9E, title.attr);
  EXPECT_EQ(0x1B, border.attr);  // left border
  EXPECT_FALSE(core::AbortFlag());
  EXPECT_EQ(std::string::npos, kit::RowText(0).find("ESC Pressed"));

  // Answering Y from another window makes the run console active again.
  kit::WindowId other = kit::OpenWindow(21, 0, 24, 79, kit::kSingle, 0x07, 0x07);
  kit::testing::TypeKeys({kit::kKeyEsc, 'Y'});
  core::ConsolePrint("two\n");
  EXPECT_TRUE(core::AbortFlag());
  EXPECT_EQ(console_, kit::ActiveWindow());
  kit::CloseWindow(other);

  // Once set, the flag stops the key check: keys stay for later.
  kit::testing::TypeKeys({'x'});
  core::ConsolePrint("three\n");
  EXPECT_TRUE(kit::KeyWaiting());
}

TEST_F(ConsoleTest, CtrlCAbortsWithoutAPause) {
  bool paused = false;
  kit::testing::SetKeyWaitHook([&] { paused |= kit::RowText(23).find("Paused") != std::string::npos; });
  core::InstallInterruptHandler();
  kit::testing::TypeKeys({kit::kKeyCtrlC});
  core::ConsolePrint("line\n");
  EXPECT_TRUE(core::AbortFlag());
  EXPECT_FALSE(paused);
  EXPECT_FALSE(kit::KeyWaiting());
}

TEST_F(ConsoleTest, TheTranscriptKeepsTheLinesWithoutCarriageReturns) {
  size_t before = core::ConsoleTranscript().size();
  core::ConsolePrint("%s\n", "kept");
  EXPECT_EQ("kept\n", core::ConsoleTranscript().substr(before));
  // Carriage returns and bells wherever they stand, one after another
  // and at either end.
  const struct {
    const char* in;
    const char* kept;
  } cases[] = {
      {"IBM  61.000\n\r", "IBM  61.000\n"}, {"\r\a", ""},          {"a\rb\ac\n", "abc\n"},
      {"\a\r\r\aend", "end"},                {"no line end", "no line end"},
      // Past the first eight characters, and at the edges of each eight.
      {"INTL BUSINESS MACHINES  61.000\n\r", "INTL BUSINESS MACHINES  61.000\n"},
      {"01234567\r89abcdef\r", "0123456789abcdef"}, {"0123456\a89abcde\n\r", "012345689abcde\n"},
      {"01234567\r\n", "01234567\n"},              {"0123456789\tabcdefgh\n", "0123456789\tabcdefgh\n"},
      {"0123456789ab\x1b[2Jcdef\n\r", "0123456789ab^[[2Jcdef\n"}, {"ABCDEFGH\x7f\r", "ABCDEFGH^?"},
      {"UNTERNEHMEN M\xc3\x9cLLER\n\r", "UNTERNEHMEN M\xc3\x9cLLER\n"}, {"ABCDEFGH\xc2\x9b\r", "ABCDEFGHM-^["},
  };
  for (const auto& c : cases) {
    before = core::ConsoleTranscript().size();
    core::ConsoleWrite(c.in);
    EXPECT_EQ(c.kept, core::ConsoleTranscript().substr(before)) << c.in;
  }
}

// A name from outside with terminal controls in it: on the screen and in
// the transcript (which a terminal gets back at the end) the controls are
// shown; the console's own line ends, tab and bell keep their meaning.
TEST_F(ConsoleTest, ControlsFromOutsideAreShownOnTheScreenAndInTheTranscript) {
  size_t before = core::ConsoleTranscript().size();
  int bells = kit::testing::BellCount();
  core::ConsolePrint("\aConverting %s\tnow\n", "A\x1b[2J\x1b]2;PWNED\x07\b.CIS\x9b");
  EXPECT_EQ("Converting A^[[2J^[]2;PWNED", Row(0).substr(0, 27));
  EXPECT_EQ("^H.CISM-^[   ", Row(0).substr(27, 13));
  EXPECT_EQ("now", kit::RowText(4).substr(41, 3));
  // The console cannot tell a bell in a name from its own: a caller shows
  // a name's controls itself (kit::ShowControls) to keep that one silent.
  EXPECT_EQ(bells + 2, kit::testing::BellCount());
  EXPECT_EQ("Converting A^[[2J^[]2;PWNED^H.CISM-^[\tnow\n", core::ConsoleTranscript().substr(before));
  // An error box's text, kept beside the lines.
  core::AddToTranscript("Cannot open A\x1b[2J.CIS: No such file or directory");
  EXPECT_EQ("Cannot open A^[[2J.CIS: No such file or directory\n",
            core::ConsoleTranscript().substr(core::ConsoleTranscript().rfind("Cannot")));
}

TEST_F(ConsoleTest, TextWithoutLineFeedNeverChecksKeys) {
  kit::testing::TypeKeys({'x'});
  core::ConsolePrint(".");
  core::ConsolePrint("%s", "..");
  core::ConsolePrint("%s", "a longer text without a line end\r");
  EXPECT_TRUE(kit::KeyWaiting());
  EXPECT_EQ("...", Row(0).substr(0, 3));
}

TEST_F(ConsoleTest, BadFormatsPrintTheirTextUnformatted) {
  core::ConsolePrint("%d quotes from %s\n", "CIS");
  EXPECT_EQ("%d quotes from %s", Row(0).substr(0, 17));
}

}  // namespace
