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
#include "convert/driver.h"
#include "convert/services.h"
#include "convert/translation.h"
#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/run_context.h"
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

// What a parser test keeps of the quotes the parsers hand on: every one,
// in the order given.
class QuoteList final : public convert::QuoteSink {
 public:
  int Add(const convert::CapturedQuote& quote) override {
    quotes_.push_back(quote);
    return Count();
  }
  int Count() const override { return int(quotes_.size()); }
  // The quote at a position in the order given; nullptr past the count.
  const convert::CapturedQuote* At(int position) const {
    return position >= 0 && position < Count() ? &quotes_[size_t(position)] : nullptr;
  }
  void Clear() { quotes_.clear(); }

 private:
  std::vector<convert::CapturedQuote> quotes_;
};

// The conversion a parser test hands its parsers: a run context of its
// own (today's date, the debug flag) and a quote list for their quotes.
class ParserWorld {
 protected:
  int QuoteCount() const { return quotes_.Count(); }
  const convert::CapturedQuote* QuoteAt(int position) const { return quotes_.At(position); }
  // Forgets the quotes handed on so far, for the next case.
  void ClearQuotes() { quotes_.Clear(); }

  core::RunContext run_;
  QuoteList quotes_;
  convert::Conversion conv_{run_, quotes_};
};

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

  // The run's today and debug flag, as a run hands them to the conversion.
  core::RunContext run_;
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
