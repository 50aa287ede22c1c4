// The routines every parser shares: date codes, the price reader, the
// validity check, AddQuote's guard, the quote table and the capture reader.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/capture.h"
#include "convert/driver.h"
#include "convert/driver_support.h"

namespace {

using namespace convert;
using convtest::ConversionTest;

struct DateCodeCase {
  int year, month, day;
  int32_t code;
};

TEST(DateCode, HexDigitsAreTheDecimalDate) {
  const DateCodeCase cases[] = {
      {92, 11, 27, 0x921127}, {60, 1, 1, 0x600101},     {99, 12, 31, 0x991231},
      {100, 1, 5, 0x1000105}, {126, 12, 22, 0x1261222}, {5, 3, 9, 0x50309},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
    EXPECT_EQ(c.code, MakeDateCode(c.year, c.month, c.day));
    int y, m, d;
    SplitDateCode(c.code, y, m, d);
    EXPECT_EQ(c.year, y);
    EXPECT_EQ(c.month, m);
    EXPECT_EQ(c.day, d);
    EXPECT_EQ(c.year * 10000 + c.month * 100 + c.day, DateCodeDigits(c.code));
  }
  // Signed comparison of codes is date order, across 2000 too.
  EXPECT_LT(MakeDateCode(99, 12, 31), MakeDateCode(100, 1, 1));
  EXPECT_LT(MakeDateCode(126, 1, 31), MakeDateCode(126, 2, 1));
}

TEST(DateCode, PartsOfAnyWidthReadAsTheirTwoDigitTexts) {
  // Each part is written at least two digits wide, wider when it is larger,
  // and a code past the largest 32-bit one stops at it.
  const DateCodeCase cases[] = {
      {0, 0, 0, 0},
      {-5, 1, 1, 0x101},                  // below 0 reads as 0
      {INT32_MIN, -1, 5, 0x5},
      {92, 123, 4, 0x9212304},            // a part of three digits
      {92, 1, 100, 0x9201100},
      {1000, 1, 1, 0x10000101},
      {7999, 12, 31, 0x79991231},         // the last that fits
      {8000, 1, 1, 0x7FFFFFFF},
      {0, 0, 12345678, 0x12345678},
      {0, 0, 123456789, 0x7FFFFFFF},
      {INT32_MAX, 1, 1, 0x7FFFFFFF},
      {1, INT32_MAX, 1, 0x7FFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + " " + std::to_string(c.month) + " " + std::to_string(c.day));
    EXPECT_EQ(c.code, MakeDateCode(c.year, c.month, c.day));
  }
}

TEST(TodayFromClock, YearCountsFrom1900PastTheCentury) {
  convtest::PinClock(2026, 12, 22);
  core::Today today = core::TodayFromClock();
  EXPECT_EQ(126, today.year);
  EXPECT_EQ(12, today.month);
  EXPECT_EQ(22, today.day);
  EXPECT_EQ(356, today.dayOfYear);
  dos::SetFakeClock(nullptr);
}

struct PriceCase {
  const char* text;
  int width;
  float value;
};

TEST(ReadPriceField, FractionsDecimalsAndBlanks) {
  const PriceCase cases[] = {
      {"45 1/8", 6, 45.125f},
      {"7/8", 3, 0.875f},
      {"12.25", 5, 12.25f},
      {"12", 2, 12.0f},
      {"3 9/8", 5, -1.0f},          // not a proper fraction
      {"12 4/4", 6, -1.0f},
      {"      ", 6, -1.0f},         // blanks only
      {"  12 3/4  ", 10, 12.75f},
      {"0/8", 3, -1.0f},            // numerator must be above 0
      {"61 1/2 more text", 6, 61.5f},  // only the field's own width counts
      {"12.25|99.0", 5, 12.25f},
      {"12", 11, 12.0f},             // a short line ends the field: blanks beyond
      {"", 11, -1.0f},
      {"abc", 3, -1.0f},
      {"nan", 3, -1.0f},             // no number a price could be
      {"inf", 3, -1.0f},
      {"1e39", 4, -1.0f},            // beyond a float: no infinity
      {"-9e99", 5, -1.0f},
      {"1 1/2e39", 8, 1.5f},
      {"3.4e38", 6, 3.4e38f},
      {"-3", 2, -3.0f},
      {"1234567", 7, 1234567.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(c.value, ReadPriceField(c.text, c.width));
  }
}

TEST(ReadPriceField, NeverReadsPastTheText) {
  // A field whose width runs past the end of a short, unterminated buffer
  // reads only what is there (the sanitizers would catch a read beyond).
  char buffer[4] = {'1', '/', '2', '\0'};
  EXPECT_FLOAT_EQ(0.5f, ReadPriceField(buffer, 99));
  EXPECT_FLOAT_EQ(-1.0f, ReadPriceField(nullptr, 5));
  EXPECT_FLOAT_EQ(-1.0f, ReadPriceField("12", 0));
}

struct CheckCase {
  const char* symbol;
  float high, low, close, volume;
  bool good;
};

// A conversion of a test's own, for the routines that are handed one.
struct World {
  core::RunContext run;
  convtest::QuoteList quotes;
  Conversion conv{run, quotes};
};

TEST(CheckQuote, SymbolVolumeAndPriceOrder) {
  World w;
  const CheckCase cases[] = {
      {"IBM", 62, 60, 61, 100, true},
      {"IBM", 61, 61, 61, 0, true},     // equal prices and no volume pass
      {"", 62, 60, 61, 100, false},     // no symbol
      {"IBM", 62, 60, 61, -1, false},   // negative volume
      {"IBM", 62, -1, 61, 100, false},  // negative low
      {"IBM", 62, 61.5f, 61, 100, false},  // close below low
      {"IBM", 60, 59, 61, 100, false},  // high below close
      {"IBM", NAN, 60, 61, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    CapturedQuote q;
    std::snprintf(q.symbol, sizeof q.symbol, "%s", c.symbol);
    q.high = c.high;
    q.low = c.low;
    q.close = c.close;
    q.volume = c.volume;
    EXPECT_EQ(c.good, CheckQuote(w.conv, q));
  }
}

TEST(CheckQuote, CpFormatMakesTheSymbolAFileNameWhateverTheResult) {
  World w;
  core::ResetConfig();
  core::gConfig.dataFormat = 1;
  CapturedQuote good;
  std::snprintf(good.symbol, sizeof good.symbol, "BRK A");
  good.high = good.low = good.close = 1;
  EXPECT_TRUE(CheckQuote(w.conv, good));
  EXPECT_STREQ("BRK_A", good.symbol);
  CapturedQuote bad;
  std::snprintf(bad.symbol, sizeof bad.symbol, "BRK/B");
  bad.volume = -5;
  EXPECT_FALSE(CheckQuote(w.conv, bad));
  EXPECT_STREQ("BRK-B", bad.symbol);
  core::gConfig.dataFormat = 0;
  CapturedQuote other;
  std::snprintf(other.symbol, sizeof other.symbol, "BRK/B");
  CheckQuote(w.conv, other);
  EXPECT_STREQ("BRK/B", other.symbol);
  core::ResetConfig();
}

TEST(CheckQuote, DebugFlagPrintsTheQuote) {
  World w;
  w.run.debug = true;
  CapturedQuote q;
  std::snprintf(q.symbol, sizeof q.symbol, "IBM");
  q.date = 0x921127;
  q.open = 61;
  q.high = 62;
  q.low = 60.25f;
  q.close = 61.5f;
  q.volume = 12345;
  testing::internal::CaptureStdout();
  CheckQuote(w.conv, q);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ("IBM,921127,61.000,62.000,60.250,61.500,12345\n", out);
}

TEST_F(ConversionTest, AddQuoteStoresCopiesUntilTheTableIsFull) {
  QuoteTable table;
  Conversion conv(run_, table);
  ASSERT_TRUE(table.Open(3));
  CapturedQuote q;
  for (int i = 0; i < 5; ++i) {
    std::snprintf(q.symbol, sizeof q.symbol, "S%d", i);
    AddQuote(conv, q);
  }
  EXPECT_EQ(3, table.Count());
  EXPECT_EQ(3, AddQuote(conv, q));
  EXPECT_STREQ("S0", table.At(0)->symbol);
  EXPECT_STREQ("S2", table.At(2)->symbol);
  EXPECT_EQ(nullptr, table.At(3));
  table.Close();
  EXPECT_EQ(0, table.Count());
  EXPECT_EQ(0, AddQuote(conv, q));  // no table: nothing is stored
}

TEST(CalendarDate, DaysTheCalendarHas) {
  struct Case {
    int year, month, day;  // year - 1900
    bool good;
  };
  const Case cases[] = {
      {92, 2, 29, true},  {93, 2, 29, false}, {100, 2, 29, true},  {0, 2, 29, false},  // 2000 leap, 1900 not
      {126, 2, 28, true}, {126, 2, 30, false}, {126, 2, 31, false}, {126, 4, 31, false},
      {126, 12, 31, true}, {126, 1, 0, false}, {126, 13, 1, false}, {126, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year + 1900) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(c.good, IsCalendarDate(c.year, c.month, c.day));
  }
}

// Whatever parser built it, a quote reaches the table only with a symbol
// that can be printed and a day that is not after today; each refusal is
// one console line naming the capture.
TEST_F(ConversionTest, AddQuoteRefusesControlCharactersAndDaysAfterToday) {
  kit::Shutdown();
  QuoteTable table;
  Conversion conv(run_, table);
  ASSERT_TRUE(table.Open());
  conv.captureName = "A.CIS";
  conv.latestDate = 0x1261222;
  struct Case {
    const char* symbol;
    int32_t date;
    bool stored;
    std::string said;
  };
  const Case cases[] = {
      {"IBM", 0x1261222, true, ""},
      {"IBM", 0x1261221, true, ""},
      {"IBM", 0x1261223, false, core::FormatMessage(40105, std::string("A.CIS"), std::string("IBM"), 12, 23, 2026)},
      {"IBM", 0x1270101, false, core::FormatMessage(40105, std::string("A.CIS"), std::string("IBM"), 1, 1, 2027)},
      {"A\x1b[2J", 0x921127, false, core::FormatMessage(40107, std::string("A.CIS"), std::string("A^[[2J"))},
      {"A\x1b[2J", 0x921127, false, ""},  // said once per capture
      {"T\tB", 0x921127, false, core::FormatMessage(40107, std::string("A.CIS"), std::string("T^IB"))},
      {"DEL\x7f", 0x921127, false, core::FormatMessage(40107, std::string("A.CIS"), std::string("DEL^?"))},
      {"\x9b" "2J", 0x921127, true, ""},  // a code page 437 letter is no control character
  };
  int count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    CapturedQuote q;
    std::snprintf(q.symbol, sizeof q.symbol, "%s", c.symbol);
    q.date = c.date;
    testing::internal::CaptureStdout();
    int got = AddQuote(conv, q);
    EXPECT_EQ(c.said, testing::internal::GetCapturedStdout());
    if (c.stored) ++count;
    EXPECT_EQ(count, got);
  }
  conv.latestDate = 0;  // without a latest date no day is too late
  CapturedQuote q;
  std::snprintf(q.symbol, sizeof q.symbol, "IBM");
  q.date = 0x1591231;
  EXPECT_EQ(count + 1, AddQuote(conv, q));
  table.Close();
  kit::Init(kit::Backend::Memory, 25, 80);
}

TEST(CheckQuote, DebugLinesShowControlCharactersEscaped) {
  World w;
  w.run.debug = true;
  CapturedQuote q;
  std::snprintf(q.symbol, sizeof q.symbol, "A\x1b]2;X");
  q.date = 0x921127;
  testing::internal::CaptureStdout();
  CheckQuote(w.conv, q);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ("A^[]2;X,921127,0.000,0.000,0.000,0.000,0\n", out);
}

TEST_F(ConversionTest, EveryTwentiethQuoteShowsInTheStatusWindow) {
  QuoteTable table;
  Conversion conv(run_, table);
  ASSERT_TRUE(table.Open());
  // The conversion's windows: the status window on rows 21 to 24 under
  // its console, which is active.
  std::unique_ptr<core::ConversionScreen> status = core::View().OpenConversionScreen("");
  ASSERT_NE(nullptr, status);
  kit::WindowId console = kit::ActiveWindow();
  table.SetStatusWindow(status.get());
  CapturedQuote q;
  std::snprintf(q.symbol, sizeof q.symbol, "IBM");
  q.date = 0x1261222;
  for (int i = 0; i < 19; ++i) AddQuote(conv, q);
  EXPECT_EQ(std::string::npos, kit::RowText(23).find("IBM"));
  AddQuote(conv, q);
  EXPECT_EQ(" IBM      1261222 #  20", kit::RowText(23).substr(1, 23));
  EXPECT_EQ(console, kit::ActiveWindow());
  table.SetStatusWindow(nullptr);
}

TEST(ReadCaptureLine, DosTextLinesCutAtTheirBuffer) {
  using namespace std::string_literals;
  CaptureSource capture;
  const std::string longLine(kMaxCaptureLine + 100, 'x');
  SetCaptureBytes(capture, "one\r\ntwo\nlone\rcr\n"s + std::string(600, 'y') + "\n" + longLine +
                  "\nnul\0rest\n\0\n\0\0last"s);
  std::string line;
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ("one\n", line);  // CR LF reads as LF
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ("two\n", line);
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ("lone\rcr\n", line);  // a CR alone stays
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ(std::string(600, 'y') + "\n", line);  // long lines are read whole
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ(std::string(kMaxCaptureLine, 'x'), line);  // the longest, the rest next
  ASSERT_TRUE(ReadCaptureLine(capture, line, 40));
  EXPECT_EQ(std::string(40, 'x'), line);
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ(std::string(60, 'x') + "\n", line);
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ("nulrest\n", line);  // NUL bytes take no place in the text
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ("\n", line);
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ("last", line);  // the last line needs no line end
  EXPECT_FALSE(ReadCaptureLine(capture, line));
  CloseCaptureFile(capture);
  EXPECT_FALSE(ReadCaptureLine(capture, line));
}

TEST(ReadCaptureLine, CutsFallWhereABufferOfTheSizeWouldCut) {
  using namespace std::string_literals;
  // The room counts the characters kept: a NUL or the CR of a CR LF takes
  // none, a CR alone takes one.
  struct Case {
    std::string bytes;
    int room;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"abc\r\nd"s, 3, {"abc", "\n", "d"}},
      {"ab\r\nd"s, 3, {"ab\n", "d"}},
      {"a\0\0b\0c\n"s, 3, {"abc", "\n"}},
      {"ab\rc\n"s, 3, {"ab\r", "c\n"}},
      {"\r\r\n"s, 1, {"\r", "\n"}},
      {"x\r"s, 4, {"x\r"}},  // a CR at the very end stays
      {"\0\0"s, 4, {""}},     // nothing but NULs is one empty piece
      {"\n\n"s, 5, {"\n", "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes) + " room " + std::to_string(c.room));
    CaptureSource capture;
    SetCaptureBytes(capture, c.bytes);
    std::vector<std::string> pieces;
    std::string line;
    while (pieces.size() < 10 && ReadCaptureLine(capture, line, c.room)) pieces.push_back(line);
    EXPECT_EQ(c.pieces, pieces);
    CloseCaptureFile(capture);
  }
}

TEST(ReadCaptureLine, CtrlZEndsTheCapture) {
  CaptureSource capture;
  SetCaptureBytes(capture, "a\n\x1A" "b\n");
  std::string line;
  ASSERT_TRUE(ReadCaptureLine(capture, line));
  EXPECT_EQ("a\n", line);
  EXPECT_FALSE(ReadCaptureLine(capture, line));
  CloseCaptureFile(capture);
}

TEST_F(ConversionTest, ACaptureFileReadsTheSameAcrossItsChunks) {
  // The file is read a piece at a time: a CR LF split between two pieces
  // still reads as one LF, and a Ctrl-Z far into the file still ends it.
  const size_t chunk = 65536;
  std::string text = std::string(chunk - 1, 'a') + "\r\n" + "next\r\n";
  text += std::string(2 * chunk - text.size() - 3, 'b') + "\r\n\r\n" + "end\x1A" + "after\n";
  dir_.Write("BIG.CAP", text);
  CaptureSource capture;
  ASSERT_TRUE(OpenCaptureFile(capture, dir_.File("BIG.CAP")));
  std::string line;
  ASSERT_TRUE(ReadCaptureLine(capture, line, 1 << 20));
  EXPECT_EQ(std::string(chunk - 1, 'a') + "\n", line);
  ASSERT_TRUE(ReadCaptureLine(capture, line, 1 << 20));
  EXPECT_EQ("next\n", line);
  ASSERT_TRUE(ReadCaptureLine(capture, line, 1 << 20));
  EXPECT_EQ(std::string(chunk - 10, 'b') + "\n", line);
  ASSERT_TRUE(ReadCaptureLine(capture, line, 1 << 20));
  EXPECT_EQ("\n", line);
  ASSERT_TRUE(ReadCaptureLine(capture, line, 1 << 20));
  EXPECT_EQ("end", line);
  EXPECT_FALSE(ReadCaptureLine(capture, line));
  CloseCaptureFile(capture);
  EXPECT_FALSE(OpenCaptureFile(capture, dir_.File("NONE.CAP")));
  std::filesystem::create_directory(dir_.File("DIR.CAP"));
  EXPECT_FALSE(OpenCaptureFile(capture, dir_.File("DIR.CAP")));  // opens, but reads nothing
  EXPECT_FALSE(ReadCaptureLine(capture, line));
}

TEST_F(ConversionTest, ProdigyTextsComeFromTheMessageFile) {
  World w;
  EXPECT_EQ("", ProdigyText(w.conv, 38916));  // not before loading
  LoadProdigyTexts(w.conv);
  for (int message : {38912, 38913, 38914, 38915, 38916, 38917, 38918, 38976, 38977}) {
    SCOPED_TRACE(message);
    EXPECT_EQ(core::MessageText(message), ProdigyText(w.conv, message));
    EXPECT_FALSE(ProdigyText(w.conv, message).empty());
  }
  EXPECT_EQ("", ProdigyText(w.conv, 38919));  // not a Prodigy text
  EXPECT_EQ("", ProdigyText(w.conv, 1));
  ClearProdigyTexts(w.conv);
  EXPECT_EQ("", ProdigyText(w.conv, 38916));
}

TEST(ProdigyTexts, MissingMessagesLoadEmpty) {
  World w;
  core::LoadMessageFile("/nonexistent/QRV.HLP");
  LoadProdigyTexts(w.conv);
  EXPECT_EQ("", ProdigyText(w.conv, 38916));
  ClearProdigyTexts(w.conv);
}

}  // namespace
