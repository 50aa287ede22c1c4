// Reading converted quote lines back in the built-in line formats, each as
// its row of convert/line_formats.h says (the user's own format is
// convert/ascii_format.h's). The rows' scan texts come from the message file
// and are interpreted here by a small bounded reader, never by the C library
// (whose number reading follows the locale and whose text fields could
// overrun).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/format_driver.h"

namespace update {

// One value a scan format converted.
struct ScanValue {
  enum Kind { kInt, kFloat, kText } kind = kInt;
  int32_t i = 0;
  float f = 0;
  std::string s;
};

// Scans the line with a scanf-style format (%d, %f, %Ns, %N[...], %c, %%,
// literal characters, white space matching any white space; "%*" reads
// without storing). Returns the number of values stored, stopping at the
// first conversion that fails, as the formatted scan counts them.
int ScanLine(const std::string& format, const std::string& line, std::vector<ScanValue>& values);

// A two-digit year (below 60: 2000s) or a four-digit year as years since
// 1900; a year already past 99 (126) stays.
int YearSince1900(int year);
// A whole-number date YYMMDD, where a six-digit one below 600101 is of the
// 2000s (050315 -> 1050315).
int32_t WholeDate(float value);

// The line formats' scan texts, fetched from the message file at the start
// of the quote files' reading and released at its end; a read without a
// fetch fetches them.
void FetchScanFormats();
void ReleaseScanFormats();

// What reading a line takes beside the line: the run's -c options for
// format 99 and the date a format 6 file's name gives.
struct LineReading {
  int16_t format99Column = 1;
  const std::string* format99Symbol = nullptr;  // -c's symbol; null for none
  int32_t fileDate = 0;
};

// What a line gave: 1 a record with its symbol (the symbol may be empty
// when the line names none), 0 a line that does not fit the line format,
// -1 a line format that cannot be read (unknown, or written only).
int ReadBuiltInLine(int format, const std::string& line, io::QuoteRecord& record, std::string& symbol,
                    bool& usesFileNameSymbol, const LineReading& reading = LineReading());

}  // namespace update
