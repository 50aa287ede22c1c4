// The built-in line formats of the converted quote file, one row each: how
// the conversion writes a line and how the update reads it back. Both sides
// go by the same row, so a format is described once; the user's own formats
// (FORMAT_FILE) are ascii_format.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "convert/capture.h"

namespace convert {

// What one comma-separated value of a line stands for.
enum class LineField : uint8_t {
  kSymbol,
  kMonth,
  kDay,
  kYear,
  kDate,  // the day as one value: read as a whole number YYMMDD; written as
          // the date code's hexadecimal digits, or as MM/DD/YY in a quoted line
  kOpen,
  kHigh,
  kLow,
  kClose,
  kVolume,
  kOpenInterest,  // written as the volume: a captured quote has none of its own
  kZero,          // written as 0
};

// Where a line's date comes from when it is read.
enum class LineDate : uint8_t {
  kParts,     // month, day and year values
  kWhole,     // one whole-number value
  kFileName,  // the file's base name: every line of the file has that day
};

// Where a line's symbol comes from when it is read.
enum class LineSymbol : uint8_t {
  kInLine,     // the line's own symbol value
  kFileName,   // the file's name (asked for when it is no .PRN)
  kRunOption,  // the run's format-99 symbol, or else the file's name
};

// The values of a line in order (at most 10: a row with more does not
// compile).
struct LineFields {
  static constexpr int kMax = 10;
  LineField at[kMax] = {};
  int count = 0;
  constexpr LineFields() = default;
  constexpr LineFields(std::initializer_list<LineField> fields) {
    for (LineField f : fields) {
      if (count == kMax) throw std::length_error("a line holds at most 10 values");
      at[count++] = f;
    }
  }
  constexpr bool Has(LineField f) const {
    for (int i = 0; i < count; ++i)
      if (at[i] == f) return true;
    return false;
  }
};

// How a line is written: its values comma-separated. A quoted line puts the
// symbol and the date in double quotes and writes the date as MM/DD/YY;
// otherwise the date is the date code's hexadecimal digits ("%6lx").
struct LineLayout {
  LineFields fields;
  bool quoted = false;
};

// The scan text a line is read back with: a message of the message file
// (another for a line that begins with '"', when the format has one), or a
// fixed text. None at all: the conversion writes the format, nothing reads
// it back (4, 5), and the update stops on it as on an unknown number.
struct LineScan {
  int message = 0;
  int quotedMessage = 0;
  const char* text = nullptr;
};

struct LineFormat {
  int number;
  LineLayout written;
  LineScan scan;
  LineFields read;        // what the scan's values are, in order
  int fewestValues;       // a line is taken with this many values converted
  int mostValues;         // ... up to this many; the ones missing read as 0
  LineDate date;
  LineSymbol symbol;
  bool valueByColumn;     // one value, in the run's column, is open to close
  int newSecurityFields;  // fieldCount of a security the update creates

  constexpr bool Readable() const { return scan.message != 0 || scan.text != nullptr; }
};

// The rows, in number order.
struct LineFormatList {
  const LineFormat* first;
  size_t count;
  const LineFormat* begin() const { return first; }
  const LineFormat* end() const { return first + count; }
};
LineFormatList LineFormats();

// The row of a format number; nullptr for a number the table does not know.
const LineFormat* FindLineFormat(int number);

// The fieldCount a new security gets when its quotes come in line format
// `number` (5 for a number the table does not know).
int NewSecurityFieldCount(int number);

// Whether the lines of format `number` take their date from the file name.
bool DatesFromFileName(int number);

// Appends to `out` the line of `symbol` (already cut and trimmed) and the
// quote in line format `number`, with its "\n". A number the table does not
// know writes as format 5 does. The user-defined format, when one is named,
// is the writer's business, not this one's.
void AppendQuoteLine(std::string& out, int number, const std::string& symbol, const CapturedQuote& quote);
// The same line as a string of its own.
std::string FormatQuoteLine(int number, const std::string& symbol, const CapturedQuote& quote);

}  // namespace convert
