// Text from outside on the kit's way to the screen and to standard
// output: controls are shown, never acted on or sent; and boxes that wait
// for a key say so.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/kit/boxes.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"
#include "platform/kit/visible.h"

namespace {

TEST(KitVisible, ControlsAreShownInCaretForm) {
  struct Case {
    std::string in;
    const char* keep;
    std::string out;
  } cases[] = {
      {"IBM.CIS", "", "IBM.CIS"},
      {"A\x1b[2J\x1b]2;PWNED\a.CIS", "", "A^[[2J^[]2;PWNED^G.CIS"},
      {std::string("N\0L", 3), "", "N^@L"},
      {"tab\there\r\n", "", "tab^Ihere^M^J"},
      {"tab\there\r\n\a", kit::kLineControls, "tab\there\r\n\a"},
      {"back\bspace\x7f", kit::kLineControls, "back^Hspace^?"},
      // C1 controls: a CSI byte alone, and U+009B written in UTF-8.
      {"x\x9b" "2Jy", "", "xM-^[2Jy"},
      {"x\xc2\x9b" "2Jy", "", "xM-^[2Jy"},
      // Letters beyond ASCII pass: UTF-8, and Latin-1 bytes above 0x9F.
      {"Soci\xc3\xa9t\xc3\xa9 G\xc3\xa9n\xc3\xa9rale", "", "Soci\xc3\xa9t\xc3\xa9 G\xc3\xa9n\xc3\xa9rale"},
      {"caf\xe9", "", "caf\xe9"},
      // A UTF-8 lead byte cut short leaves its follower to be judged alone.
      {"\xc2" "\x85", "", "M-^E"},
      {"\xe2\x82", "", "\xe2M-^B"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, kit::ShowControls(c.in, c.keep)) << c.in;
}

// Whatever the bytes, what comes out holds no control a terminal acts on:
// no C0 control but those kept, no DEL, no C1 control as UTF-8 (C2 80 to
// C2 9F) or as a byte of its own after plain text.
TEST(KitVisible, NoBytesEverComeOutAsAControl) {
  uint32_t seed = 2026;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    std::string in;
    size_t n = (next() >> 16) % 40;
    for (size_t i = 0; i < n; ++i) {
      uint32_t r = next() >> 16;
      // Weighted towards the bytes that matter: controls, C1, UTF-8 leads.
      const unsigned char pick[] = {0x1B, 0x07, 0x9B, 0xC2, 0x9D, 0x7F, 0x00, 0x0A, 0xE2, 0x80};
      in.push_back(char(r % 3 == 0 ? pick[(r / 3) % sizeof pick] : r % 256));
    }
    std::string out = kit::ShowControls(in, "\n");
    for (size_t i = 0; i < out.size(); ++i) {
      auto c = static_cast<unsigned char>(out[i]);
      auto before = i > 0 ? static_cast<unsigned char>(out[i - 1]) : 0;
      EXPECT_FALSE(c < 0x20 && c != '\n') << "C0 " << int(c) << " from round " << round;
      EXPECT_NE(0x7F, c) << "round " << round;
      if (c >= 0x80 && c <= 0x9F) {
        EXPECT_NE(0xC2, before) << "C1 in UTF-8 from round " << round;
        EXPECT_GE(before, 0x80) << "a C1 byte after plain text from round " << round;
      }
    }
  }
}

// The form without a copy answers the text itself when nothing is to be
// shown, and otherwise what the copying form gives. The look at eight
// bytes at a time must see every byte to mark wherever it stands in its
// group, beside any neighbour (a space after a control borrows in the
// arithmetic).
TEST(KitVisible, TheFormWithoutACopyAgreesWithTheCopy) {
  const std::string base = "AB CD EF GH IJ KL~ MN";
  const platform::Marked modes[] = {platform::Marked::kAllControls, platform::Marked::kC0AndDelete,
                                    platform::Marked::kC0};
  for (const char* keep : {"", kit::kLineControls, "\n\t"}) {
    for (platform::Marked marked : modes) {
      for (int byte = 0; byte < 256; ++byte) {
        for (size_t at = 0; at <= base.size(); ++at) {
          std::string text = base;
          text.insert(at, 1, char(byte));
          const std::string copied = platform::ShowControls(text, keep, marked);
          std::string shown = "stale";
          const std::string_view view = platform::ShowControls(text, shown, keep, marked);
          EXPECT_EQ(copied, std::string(view)) << byte << " at " << at;
          const bool any = platform::HasControlsToShow(text.data(), text.size(), keep, marked);
          if (!any) {
            EXPECT_EQ(text, copied) << byte << " at " << at;
            EXPECT_EQ(text.data(), view.data()) << "a copy of a plain text, " << byte << " at " << at;
          }
          // Controls (C0, and DEL where it is marked) are always seen.
          const bool control = (byte < 0x20 && (byte == 0 || !std::strchr(keep, byte))) ||
                               (byte == 0x7F && marked != platform::Marked::kC0);
          if (control) {
            EXPECT_TRUE(any) << byte << " at " << at;
          }
          if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_FALSE(any) << byte << " at " << at;
          }
        }
      }
    }
  }
}

class KitVisibleScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
    dos::SetFakeTicks(1000);
  }
  void TearDown() override {
    kit::testing::SetKeyWaitHook(nullptr);
    kit::SetPopupTextHook(nullptr);
    kit::Shutdown();
    dos::SetFakeTicks(-1);
  }
};

// The teletype acts on its own controls and shows the others: ESC would
// otherwise stand on the screen as an arrow glyph inside a name.
TEST_F(KitVisibleScreen, TeletypeShowsTheControlsItDoesNotActOn) {
  kit::OpenWindow(0, 0, 24, 79, kit::kNoBorder, 0x07, 0x07);
  kit::Teletype("A\x1b[2J\x0c" "B\n\rab\bc\td");
  EXPECT_EQ("A^[[2J^LB", kit::RowText(0).substr(0, 9));
  EXPECT_EQ("ac      d", kit::RowText(1).substr(0, 9));
}

std::string gPopupSeen;
void SeePopup(const std::string& text) { gPopupSeen += text; }

// A box that waits for a key without a time limit tells how to go on on
// its bottom border; one that closes by itself does not. An error pop-up's
// text also goes to the hook, controls shown.
TEST_F(KitVisibleScreen, BoxesThatWaitSayHowToGoOn) {
  kit::OpenWindow(0, 0, 24, 79, kit::kNoBorder, 0x07, 0x07);
  kit::GotoXY(5, 0);
  std::vector<std::string> seen;
  kit::testing::SetKeyWaitHook([&] { seen = kit::testing::ScreenText(); });
  gPopupSeen.clear();
  kit::SetPopupTextHook(SeePopup);
  kit::PushKey(' ');
  kit::ErrorPopup("Cannot open A\x1b[2J.CIS");
  EXPECT_NE(std::string::npos, seen[7].find("Cannot open A^[[2J.CIS")) << seen[7];
  EXPECT_NE(std::string::npos, seen[8].find(" Press any key to continue ")) << seen[8];
  EXPECT_EQ("Cannot open A^[[2J.CIS", gPopupSeen);

  kit::SetKeyHint("Taste dr\xfc" "cken");
  kit::PushKey(' ');
  kit::MessageBox("ok");  // wider than its text, so the hint fits
  EXPECT_NE(std::string::npos, seen[8].find(" Taste dr\xfc" "cken ")) << seen[8];

  kit::MessageBox("ok", 10);
  EXPECT_EQ(std::string::npos, seen[8].find("Taste")) << seen[8];
  EXPECT_EQ("Cannot open A^[[2J.CIS", gPopupSeen);  // only error pop-ups
  kit::SetKeyHint("Press any key to continue");
}

// Without a terminal: console lines and box texts reach standard output
// and standard error with controls shown, in the order they were written;
// and nothing waits.
TEST(KitVisibleHeadless, OutputShowsControlsAndKeepsItsOrder) {
  ASSERT_TRUE(kit::Init(kit::Backend::Headless));
  ::testing::internal::CaptureStdout();
  kit::Teletype("Converting A\x1b]2;PWNED\a.CIS\n\r");
  kit::Teletype("x\x9b" "2J\n");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("Converting A^[]2;PWNED.CIS\nxM-^[2J\n", out);
  ::testing::internal::CaptureStderr();
  kit::ErrorPopup("Cannot open A\x1b[2J.CIS");
  EXPECT_EQ("Cannot open A^[[2J.CIS\n", ::testing::internal::GetCapturedStderr());
  EXPECT_FALSE(kit::KeyWaiting());
  EXPECT_EQ(kit::kKeyNone, kit::ReadKeyTimeout(90));
  kit::Shutdown();
}

// The teletype of a headless screen drops carriage returns and bells
// wherever they stand (a line ending in one is the common case) and rings
// each text's bell once.
TEST(KitVisibleHeadless, TeletypeDropsReturnsAndBellsWhereverTheyStand) {
  struct Case {
    std::string in;
    std::string out;
    int bells;
  } cases[] = {
      {"IBM  61.000\n", "IBM  61.000\n", 0},
      {"IBM  61.000\n\r", "IBM  61.000\n", 0},
      {"\r", "", 0},
      {"a\rb\n\r", "ab\n", 0},
      {"\r\rtwo\n", "two\n", 0},
      {"bell\a\n\r", "bell\n", 1},
      {"\a\atwice\n", "twice\n", 1},
      {"ESC\x1b in it\n\r", "ESC^[ in it\n", 0},
      {std::string(300, 'x') + "\r", std::string(300, 'x'), 0},
  };
  ASSERT_TRUE(kit::Init(kit::Backend::Headless));
  for (const Case& c : cases) {
    const int bells = kit::testing::BellCount();
    ::testing::internal::CaptureStdout();
    kit::Teletype(c.in);
    EXPECT_EQ(c.out, ::testing::internal::GetCapturedStdout()) << c.in;
    EXPECT_EQ(c.bells, kit::testing::BellCount() - bells) << c.in;
  }
  kit::Shutdown();
}

}  // namespace
