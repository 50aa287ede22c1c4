// A conversion without a terminal (cron, a script): it draws no window
// and composes no screen, and writes the same converted file and console
// lines as a conversion on a screen.
#include "convert/convert_captures.h"
#include "convert/driver.h"
#include "convert/driver_support.h"
#include "platform/kit/testing.h"

namespace {

using convtest::ConversionTest;
using convtest::TickerRow;

class HeadlessConvertTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    convtest::PinClock(1992, 11, 30, 18, 0);
    core::gConfig.asciiOutputFormat = 3;
    std::string capture = std::string(convtest::kTickerHeader) + "\r\n";
    // More than two status updates' worth (one every 20 quotes), and a
    // symbol quoted twice, so the duplicate is dropped on writing.
    for (int i = 0; i < 45; ++i)
      capture += TickerRow("S" + std::to_string(i), std::to_string(100 + i), "62.125", "60.5", "61.0625", "11/27") +
                 "\r\n";
    capture += TickerRow("S7", "5", "1", "1", "1", "11/27") + "\r\n";
    dir_.Write("921127.CIS", capture);
  }
  int16_t Convert() {
    std::string output;
    return convert::ConvertCaptures("921127.CIS", output, run_);
  }
};

TEST_F(HeadlessConvertTest, DrawsNoWindowAndWritesWhatAScreenRunWrites) {
  ASSERT_EQ(0, Convert());
  const std::string onScreen = dir_.Read("QRVASC.PRN");
  ASSERT_NE(std::string::npos, onScreen.find("S7,921127,61.062,62.125,60.500,61.062,107,0\r\n")) << onScreen;
  EXPECT_EQ(std::string::npos, onScreen.find(",5,0\r\n"));

  // The console lines of a run without any screen are the reference.
  kit::Shutdown();
  testing::internal::CaptureStdout();
  ASSERT_EQ(0, Convert());
  const std::string plainLines = testing::internal::GetCapturedStdout();
  EXPECT_EQ(onScreen, dir_.Read("QRVASC.PRN"));

  ASSERT_TRUE(kit::Init(kit::Backend::Headless));
  testing::internal::CaptureStdout();
  ASSERT_EQ(0, Convert());
  const std::string headlessLines = testing::internal::GetCapturedStdout();
  EXPECT_EQ(onScreen, dir_.Read("QRVASC.PRN"));
  EXPECT_EQ(plainLines, headlessLines);
  EXPECT_NE(std::string::npos, headlessLines.find("Sorting 46 quotes"));
  EXPECT_EQ(0, kit::testing::OpenedWindows());
  EXPECT_EQ(0, kit::testing::ComposedScreens());
  kit::Shutdown();
  kit::Init(kit::Backend::Memory, 25, 80);
}

}  // namespace
