// The web download's progress window: what it shows, that console lines
// still go to the window that was active, and Escape.
#include <gtest/gtest.h>

#include "core/view.h"
#include "platform/kit/keys.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"
#include "ui/run_view.h"
#include "ui/ui_support.h"

namespace {

using uitest::ShellTest;

// Each call takes the screen anew, so reads before and after a change can be compared; row counts
// from 0 and isn't checked against the screen's 25 rows.
std::string Row(int row) { return kit::testing::ScreenText()[size_t(row)]; }

TEST_F(ShellTest, TheWebProgressShowsCountSymbolBarAndTimesAndEscapeStops) {
  ui::ScreenView view;
  kit::WindowId console = kit::OpenWindow(3, 0, 24, 79, kit::kNoBorder, 0x0E, 0x0E);
  std::unique_ptr<core::DownloadProgress> p = view.OpenDownloadProgress("Web Quotes");
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(console, kit::ActiveWindow()) << "the console keeps the lines";
  // The first argument is how many are done: 2 done makes the next the "3 of 4", and the bar fills
  // 58 * 2 / 4 = 29 cells.
  p->Show(2, 4, "IBM", "0:10", "0:10");
  EXPECT_NE(std::string::npos, Row(8).find("Web Quotes"));
  EXPECT_NE(std::string::npos, Row(9).find("3 of 4: IBM"));
  const std::string bar = Row(10);
  const size_t full = size_t(std::count(bar.begin(), bar.end(), '\xDB'));
  const size_t light = size_t(std::count(bar.begin(), bar.end(), '\xB0'));
  EXPECT_EQ(full + light, 58u);
  EXPECT_EQ(29u, full);  // half of them done
  EXPECT_NE(std::string::npos, Row(11).find("elapsed 0:10, about 0:10 left"));
  EXPECT_EQ(console, kit::ActiveWindow());

  EXPECT_FALSE(p->StopAsked());
  kit::testing::TypeKeys({'x'});
  EXPECT_FALSE(p->StopAsked()) << "only Escape stops";
  // The 'x' typed earlier must not hide this key from the next poll.
  kit::testing::TypeKeys({kit::kKeyEsc});
  EXPECT_TRUE(p->StopAsked());
  // Destroying the object takes its window off the screen, so this comes before the check of row
  // 9.
  p.reset();
  EXPECT_EQ(std::string::npos, Row(9).find("3 of 4")) << "the window is gone";
  kit::CloseWindow(console);
}

}  // namespace
