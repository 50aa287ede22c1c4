// The number reader of capture text: every decimal a screen shows must read
// as the C library reads it (to the nearest double, then to a float), by
// whichever path the reader takes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "convert/scan_text.h"

namespace {

using convert::TextScanner;

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// What the C library makes of the number at the start of `text`.
float Library(const std::string& text) { return float(std::strtod(text.c_str(), nullptr)); }

TEST(TextScannerFloat, ReadsAsTheLibraryDoesAndStopsAfterTheNumber) {
  struct Case {
    const char* text;
    size_t end;  // where the scanner stands after the number
  };
  const Case cases[] = {
      {"62", 2},
      {"  +0.25 ", 7},
      {"-12.125", 7},
      {"-0", 2},
      {".5", 2},
      {"5.", 2},
      {"0.1", 3},
      {"45.5abc", 4},
      {"1.2.3", 3},
      {"999999999999999", 15},     // 15 digits
      {"9999999999999999", 16},    // 16: past the short path
      {"0.000000000000001", 17},
      {"1234567.891234567", 17},
      {"00000000000000000000000001.5", 28},
      {"2.5e3", 5},
      {"7e-3x", 4},
      {"3.4028234e38", 12},
      {"16777217", 8},             // halfway between two floats
      {"0.30000000000000004", 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextScanner s(c.text, std::strlen(c.text));
    float value = -99;
    ASSERT_TRUE(s.Float(value));
    EXPECT_EQ(Bits(Library(c.text)), Bits(value));
    EXPECT_EQ(c.end, s.Position());
  }
}

TEST(TextScannerFloat, RefusesWhatIsNoPrice) {
  for (const char* text : {"", "   ", ".", "-", "+.", "abc", "1e39", "-4e38", "1e400"}) {
    SCOPED_TRACE(text);
    TextScanner s(text, std::strlen(text));
    float value = -99;
    EXPECT_FALSE(s.Float(value));
    EXPECT_EQ(-99.0f, value);
    EXPECT_EQ(0u, s.Position());
  }
}

TEST(TextScannerFloat, EveryShortDecimalRoundsAsTheLibraryRoundsIt) {
  // Decimals of 1 to 17 digits with the point anywhere: both sides of the
  // short path, near every rounding boundary a price can meet.
  std::mt19937_64 rng(20270101);
  for (int i = 0; i < 20000; ++i) {
    int digits = 1 + int(rng() % 17);
    std::string text;
    for (int d = 0; d < digits; ++d) text.push_back(char('0' + rng() % 10));
    size_t point = size_t(rng() % (text.size() + 2));
    if (point <= text.size()) text.insert(point, ".");
    if (rng() % 4 == 0) text.insert(0, "-");
    SCOPED_TRACE(text);
    TextScanner s(text.data(), text.size());
    float value = 0;
    ASSERT_TRUE(s.Float(value));
    ASSERT_EQ(Bits(Library(text)), Bits(value));
    ASSERT_EQ(text.size(), s.Position());
  }
}

}  // namespace
