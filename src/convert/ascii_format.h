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
#include <string_view>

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

// A line of the classic layout is split into at most this many pieces
// (more when a position beyond it is named); a line cut by SEPARATOR holds
// at most kMaxFormatColumns.
constexpr int kMaxFormatPieces = 10;
constexpr int kMaxFormatColumns = 20;

struct AsciiFormat {
  FormatType type = FormatType::kNone;
  FieldSpec fields[kFieldSlots];
  int fieldCount = 0;  // slots with a position and columns passed over, as counted by the last good load
  // SEPARATOR: the one character between fields (0: comma, blank, tab and
  // double quote, a run of them counting as one). The end of the line ends
  // the last field, two in a row make an empty field, and a field in
  // double quotes may hold it.
  char separator = 0;
  // DECIMAL: the decimal mark of prices and volumes ('.' unless set).
  char decimalMark = '.';
  bool decimalMarkSet = false;
  // SKIP: positions of columns that are counted but never read (0: none).
  int16_t skip[kMaxFormatColumns] = {};
  // The lines are read the strict way: numbers whole, in the decimal mark.
  bool Strict() const { return separator != 0 || decimalMarkSet; }
};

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

// Where a definition named without a folder is: NAME in the current
// directory, beside the program, in the installed data directory (where
// the format files shipped with the program are), as the message file is
// looked for; found whatever its case. A name with a folder is used as
// given (its file found whatever its case). The name itself when no file
// of that name is anywhere.
std::string FindFormatFile(const std::string& name);

// Why a line was not read (LineProblem::fault).
enum class LineFault {
  kNone,
  kFieldCount,    // not the definition's count of fields (`pieces` says how many)
  kNumber,        // a price or volume that does not read as a number (`slot`)
  kDate,          // a date that does not read or does not exist
  kNegative,      // a negative price (`slot`)
  kHighBelowLow,  // the high below the low
};
struct LineProblem {
  LineFault fault = LineFault::kNone;
  int pieces = 0;
  int slot = -1;
  std::string piece;  // the field at fault, as the line has it
  std::string other;  // the low, for a high below it
};
// The key of a field slot, as the definition file names it ("CLOSE").
const char* FieldKey(int slot);

// Reads a quote line (with its newline) into a symbol and a record. False
// when the line does not hold exactly the definition's count of fields, or
// names a field the line does not have, or holds a number or date that
// does not read, a negative price or a high below the low; the record is
// then cleared. Without an OI field the open interest is 0.
bool ReadFormattedLine(const std::string& line, std::string& symbol, io::QuoteRecord& record);
// The same, saying why a line is not read. A definition with SEPARATOR
// takes the line without its newline as well.
bool ReadFormattedLine(std::string_view line, std::string& symbol, io::QuoteRecord& record, LineProblem& problem);
// The same for a line as a file holds it, without its end: a definition
// with SEPARATOR reads it as it is, the classic layout with the newline
// after its last field.
bool ReadFormattedFileLine(const std::string& line, std::string& symbol, io::QuoteRecord& record,
                           LineProblem& problem);
// The line for a symbol and its record, without the newline.
std::string WriteFormattedLine(const std::string& symbol, const io::QuoteRecord& record);

// The date piece of a line as a date value (YYMMDD with YY the year less
// 1900): month/day/year, year/month/day with a four-digit year, ISO
// year-month-day, day.month.year, YYYYMMDD, YYMMDD or the value itself; 0
// when unreadable.
int32_t ReadDatePiece(const std::string& piece);

}  // namespace convert
