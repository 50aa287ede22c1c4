// A conversion test's world: the memory screen, the shipped message file,
// the configuration and every parser at their start, the clock pinned, and
// a temporary directory as the current one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/services.h"
#include "convert/translation.h"
#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/kit/kit.h"
#include "support/temp_dir.h"

namespace convtest {

inline void PinClock(int year, int month, int day, int hour = 12, int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  dos::DateTime now = dos::FromTime(t);
  dos::SetFakeClock(&now);
}

inline void ResetConversionWorld() {
  core::ResetConfig();
  convert::ResetConversion();
  core::SetAbortFlag(false);
}

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP");
    kit::Init(kit::Backend::Memory, 25, 80);
    ResetConversionWorld();
    dir_.Enter();
  }
  void TearDown() override {
    kit::Shutdown();
    dos::SetFakeClock(nullptr);
    ResetConversionWorld();
  }

  // Every row of the screen, joined by newlines.
  static std::string Screen() {
    std::string text;
    for (int row = 0; row < kit::ScreenRows(); ++row) text += kit::RowText(row) + "\n";
    return text;
  }

  testsupport::TempDir dir_;
};

// A row of the ticker table screen: symbol from column 1, volume, high, low
// and last from column 9, the update date at column 62.
inline std::string TickerRow(const std::string& symbol, const std::string& volume, const std::string& high,
                             const std::string& low, const std::string& last, const std::string& date) {
  auto right = [](const std::string& s, size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; };
  std::string line = " " + symbol + std::string(symbol.size() < 8 ? 8 - symbol.size() : 0, ' ');
  line += right(volume, 10) + right(high, 10) + right(low, 10) + right(last, 10) + right("+0.25", 10);
  line.resize(62, ' ');
  return line + date;
}

inline const char* kTickerHeader = " Ticker   Volume      High       Low      Last     Change    Update";

}  // namespace convtest
