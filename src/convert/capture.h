// What the conversion driver shares with the service parsers: the
// collected quote, the quote table's AddQuote, the validity check, the
// price-field reader, the date code and today's date.
//
// The state here lives for the program run (the parsers' own states do too,
// each in its module); a conversion resets only what its Part says.
#pragma once

#include <cstdint>
#include <string>

namespace convert {

// One quote as the parsers collect it.
struct CapturedQuote {
  char symbol[9] = {};  // at most 8 characters, NUL-terminated
  int32_t date = 0;     // date code: hex digits are the decimal YYMMDD
  float high = 0;
  float low = 0;
  float close = 0;
  float open = 0;
  float volume = 0;
};

constexpr int kQuoteTableCapacity = 21500;
constexpr int kMaxCaptureLine = 511;

// Builds the date code of year - 1900, month, day (0x921127, 0x1261222).
int32_t MakeDateCode(int year, int month, int day);
// Splits a date code into year - 1900, month, day.
void SplitDateCode(int32_t code, int& year, int& month, int& day);

struct Today {
  int year = 0;  // minus 1900
  int month = 0;
  int day = 0;
  int dayOfYear = 0;
};

// Program-wide state of the conversion (lives for the program run).
struct ConversionState {
  CapturedQuote current;        // zeroed by the driver before every line
  int32_t currentDateCode = 0;  // the last date code any parser built
  Today today;                  // refreshed by TodayFromClock
  int fileMonth = 0;            // date of the capture being read
  int fileDay = 0;
  std::string captureName;      // upper-cased name of the capture being read
  int16_t status = 0;           // status word of the conversion
  int pageKind = 0;             // Prodigy page kind, shared with //HQ
};
extern ConversionState gConv;

// Appends a copy of the entry to the quote table (while a conversion is
// running) and returns the new count; a full table stores nothing.
int AddQuote(const CapturedQuote& quote);
int QuoteCount();
// Symbol not empty, volume >= 0, low >= 0, close >= low, high >= close.
// With DATA_FORMAT 1 it also makes the symbol usable as a file name.
bool CheckQuote(CapturedQuote& quote);
// The price in the first `width` characters of text: "45 1/8", "7/8",
// "12.25"; -1.0 for blanks or a fraction that is not proper.
float ReadPriceField(const char* text, int width);
// Refreshes gConv.today from the clock.
void TodayFromClock();

// Reads the next line of the capture being converted (for parsers that
// take the lines after a header). False at its end.
bool ReadCaptureLine(std::string& line);

}  // namespace convert
