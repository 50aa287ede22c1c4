// User-defined line formats (".FMT" definition files): which fields a
// quote line holds, in which order (CSV) or at which columns (FIX), and
// with how many implied decimals. The conversion writes the converted
// quote file through the definition, the update run reads its quote lines
// through it.
//
// One definition is current for the program run; LoadFormat replaces it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

#include "io/format_driver.h"

namespace convert {

// Field slots, in the order of the definition's keys.
enum FieldSlot { kFieldSymbol, kFieldDate, kFieldOpen, kFieldHigh, kFieldLow, kFieldClose,
                 kFieldVolume, kFieldOi, kFieldName, kFieldSpare, kFieldSlots };

struct FieldSpec {
  int16_t position = 0;  // place among the line's fields from 1; 0 = none
  int16_t start = 0;     // first column from 1 (FIX)
  int16_t width = 0;     // characters (FIX)
  int16_t decimals = 0;  // implied decimals of a price or volume
};

enum class FormatType { kNone, kCsv, kFix };

struct AsciiFormat {
  FormatType type = FormatType::kNone;
  FieldSpec fields[kFieldSlots];
  int fieldCount = 0;  // slots with a position, as counted by the last good load
};

constexpr int kMaxFormatPieces = 10;

// The current definition and what the writer and the loader keep beside it.
struct FormatState {
  AsciiFormat format;
  // Output order of the CSV writer: for each position 1 to 9, the slot that
  // fills it (-1 none). Worked out again after every load, so a definition
  // loaded later is never written in the order of an earlier one.
  int order[9] = {};
  bool orderKnown = false;
  // The name the last LoadFormat was given and the error number of its
  // read (0 when it read the file).
  std::string loadedName;
  int loadError = ENOENT;
  bool loadedOnce = false;
};

// Reads the definition. -1 when the file cannot be read (nothing changes);
// 1 for TYPE CSV or FIX (case ignored); 0 for any other TYPE, which is said
// on the console: the field keys read are kept, the type and the field
// count stay as they were. The field keys always replace those of the
// previous definition whole.
int LoadFormat(const std::string& fileName);
// 0 when the current definition was read from `fileName` (loading it first
// when the last load was of another name), else the system's error number
// of the failed read. The conversion asks before it writes a line.
int EnsureFormatLoaded(const std::string& fileName);
const AsciiFormat& CurrentFormat();
// No definition, as at program start (tests).
void ResetFormat();

// Reads a quote line (with its newline) into a symbol and a record. False
// when the line does not hold exactly the definition's count of fields, or
// names a field the line does not have; the record is then cleared.
bool ReadFormattedLine(const std::string& line, std::string& symbol, io::QuoteRecord& record);
// The line for a symbol and its record, without the newline.
std::string WriteFormattedLine(const std::string& symbol, const io::QuoteRecord& record);

// The date piece of a line as a date value (YYMMDD with YY the year less
// 1900): month/day/year, year/month/day with a four-digit year, ISO
// year-month-day, YYYYMMDD, YYMMDD or the value itself; 0 when unreadable.
int32_t ReadDatePiece(const std::string& piece);

}  // namespace convert
