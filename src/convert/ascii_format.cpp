#include "convert/ascii_format.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <fmt/printf.h>

#include "convert/capture.h"
#include "convert/scan_text.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/param_file.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/text.h"

namespace convert {

using namespace msg;

namespace {

constexpr const char* kCsvDelimiters = ", \r\n\t\"";

// One definition for the program run: the conversion writes through it
// and the update reads through it, whichever loaded it.
FormatState& State() {
  static FormatState state;
  return state;
}
AsciiFormat& Format() { return State().format; }

// Why a definition file cannot be read: a name that is there but is no
// plain file would read as empty (a directory) or wait for a writer (a
// FIFO).
int UnreadableReason(const std::string& path) {
  std::unique_ptr<platform::OpenFile> f = platform::CurrentEnv().Open(path, platform::OpenMode::kReadOnly);
  if (!f) return errno ? errno : EIO;
  f->Close();
  return 0;
}

bool IsDelimiter(char c) { return std::strchr(kCsvDelimiters, c) != nullptr && c != '\0'; }

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> pieces;
  size_t p = 0;
  while (p < line.size() && IsDelimiter(line[p])) ++p;
  while (p < line.size() && int(pieces.size()) < kMaxFormatPieces) {
    size_t end = p;
    while (end < line.size() && !IsDelimiter(line[end])) ++end;
    if (end >= line.size()) break;  // a last piece without a delimiter after it is not taken
    pieces.push_back(line.substr(p, end - p));
    p = end;
    while (p < line.size() && IsDelimiter(line[p])) ++p;
  }
  return pieces;
}

std::vector<std::string> SplitFix(const std::string& line) {
  std::vector<std::string> pieces;
  int64_t usable = int64_t(line.size()) - 1;  // less its last character, the newline
  for (const FieldSpec& f : Format().fields) {
    if (f.position == 0 || f.start <= 0) continue;
    int64_t width = f.width < 0 ? 0 : f.width;
    if (usable < f.start + width - 1) break;
    pieces.push_back(line.substr(size_t(f.start - 1), size_t(width)));
  }
  return pieces;
}

double Scale(int16_t decimals) { return decimals == 0 ? 1.0 : std::pow(10.0, decimals); }

float ReadPrice(const std::string& piece, const FieldSpec& f) {
  float value = ReadPriceField(piece.c_str(), int(piece.size()));
  if (f.decimals != 0) value = float(value / Scale(f.decimals));
  return value;
}

// Years as a piece writes them: four digits are the year itself, one or
// two digits the year in 1960 to 2059, three digits a count from 1900.
int64_t YearFromPiece(int64_t year, size_t digits) {
  if (digits >= 4) return year - 1900;
  if (digits <= 2 && year < 60) return year + 100;
  return year;
}

void ComputeOrder() {
  for (int position = 1; position <= 9; ++position) {
    State().order[position - 1] = -1;
    for (int slot = 0; slot < kFieldSlots; ++slot)
      if (Format().fields[slot].position == position) {
        State().order[position - 1] = slot;
        break;
      }
  }
  State().orderKnown = true;
}

float FieldValue(int slot, const io::QuoteRecord& r) {
  switch (slot) {
    case kFieldOpen: return r.open;
    case kFieldHigh: return r.high;
    case kFieldLow: return r.low;
    case kFieldClose: return r.close;
    case kFieldVolume: return r.volume;
    case kFieldOi: return r.openInterest;
    default: return 0;
  }
}

// The text of one field; `decimalsShown` lets the FIX writer narrow a
// price that does not fit its columns.
std::string FieldText(int slot, const std::string& symbol, const io::QuoteRecord& r,
                      int decimalsShown = 3) {
  const FieldSpec& f = Format().fields[slot];
  switch (slot) {
    case kFieldSymbol: return symbol;
    case kFieldDate: return fmt::sprintf("%6.0f", r.date);
    case kFieldOpen:
    case kFieldHigh:
    case kFieldLow:
    case kFieldClose:
    case kFieldVolume:
    case kFieldOi: {
      double value = FieldValue(slot, r);
      // Implied decimals: the reader divides, so the writer multiplies;
      // such a field is a whole number on the line.
      if (f.decimals != 0) return fmt::sprintf("%.0f", std::round(value * Scale(f.decimals)));
      if (slot == kFieldVolume || slot == kFieldOi) return fmt::sprintf("%.0f", value);
      return fmt::sprintf("%.*f", decimalsShown, value);
    }
    default: return std::string();
  }
}

}  // namespace

const AsciiFormat& CurrentFormat() { return Format(); }

int EnsureFormatLoaded(const std::string& fileName) {
  if (!State().loadedOnce || State().loadedName != fileName) LoadFormat(fileName);
  return State().loadError;
}

int LoadFormat(const std::string& fileName) {
  AsciiFormat read;
  char type[16] = {};
  static const char* const kNames[kFieldSlots - 1] = {"SYMBOL", "DATE", "OPEN", "HIGH", "LOW",
                                                      "CLOSE", "VOLUME", "OI", "NAME"};
  core::KeywordEntry table[kFieldSlots + 1] = {};
  table[0] = {"TYPE", "%s", type, 0, 0, uint16_t(sizeof type)};
  for (int slot = 0; slot < kFieldSlots - 1; ++slot)
    table[slot + 1] = {kNames[slot], "%d", &read.fields[slot].position, 4, 2, 0};
  table[kFieldSlots] = {nullptr, nullptr, nullptr, 0, 0, 0};
  // Found whatever its case, as a DOS name would be.
  std::string path = dos::FindExisting(dos::DirectoryPart(fileName), dos::FileNamePart(fileName));
  if (path.empty()) path = fileName;
  State().loadedOnce = true;
  State().loadedName = fileName;
  State().loadError = UnreadableReason(path);
  if (State().loadError != 0) return -1;
  // A definition read in part would lay the lines out wrong: the reason
  // is said once by the caller, as for a file that cannot be opened.
  int result = core::ReadParameterFile(path, table, nullptr, [](const std::string&) {});
  if (result != 1) {
    State().loadError = errno != 0 ? errno : EIO;
    return -1;
  }
  for (int slot = 0; slot < kFieldSlots; ++slot) Format().fields[slot] = read.fields[slot];
  State().orderKnown = false;
  FormatType kind = FormatType::kNone;
  if (platform::EqualNoCase(type, "CSV")) kind = FormatType::kCsv;
  if (platform::EqualNoCase(type, "FIX")) kind = FormatType::kFix;
  if (kind == FormatType::kNone) {
    // A mistyped TYPE would leave the lines in whatever layout came before.
    core::ConsolePrint(core::MessageText(kMsgUnknownType), fileName, std::string(type));
    return 0;
  }
  Format().type = kind;
  Format().fieldCount = 0;
  for (const FieldSpec& f : Format().fields)
    if (f.position != 0) ++Format().fieldCount;
  return 1;
}

namespace {
// A date value from its parts; 0 (unreadable) when the parts are so large
// that no 32-bit date value holds them.
int32_t DateValue(int64_t yearsSince1900, int64_t month, int64_t day) {
  int64_t value = yearsSince1900 * 10000 + month * 100 + day;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
  return int32_t(value);
}
}  // namespace

int32_t ReadDatePiece(const std::string& piece) {
  // ISO year-month-day, as end-of-day downloads write it.
  {
    TextScanner s(piece);
    s.SkipSpace();
    size_t start = s.Position();
    int32_t y = 0, m = 0, d = 0;
    if (s.Long(y) && s.Position() - start == 4 && s.Literal('-') && s.Long(m) && s.Literal('-') &&
        s.Long(d) && y > 0 && m > 0 && d > 0)
      return DateValue(YearFromPiece(y, 4), m, d);
  }
  {
    TextScanner s(piece);
    int32_t a = 0, b = 0, c = 0;
    s.SkipSpace();
    size_t firstStart = s.Position();
    if (s.Long(a)) {
      size_t firstDigits = s.Position() - firstStart;
      if (s.Literal('/') && s.Long(b) && s.Literal('/')) {
        s.SkipSpace();
        size_t yearStart = s.Position();
        if (s.Long(c)) {
          size_t yearDigits = s.Position() - yearStart;
          if (piece[yearStart] == '+' || piece[yearStart] == '-') --yearDigits;
          if (firstDigits >= 4 && a > 0)  // year/month/day
            return DateValue(YearFromPiece(a, firstDigits), b, c);
          return DateValue(YearFromPiece(c, yearDigits), a, b);
        }
      }
    }
  }
  TextScanner s(piece);
  int32_t n = 0;
  if (!s.Long(n)) return 0;
  if (n >= 19000101 && n <= 99991231) return (n / 10000 - 1900) * 10000 + n % 10000;  // YYYYMMDD
  if (n > 0 && n < 600000) {
    // YYMMDD with a year below 60: 2000 and later, when it reads as a date.
    int32_t month = n / 100 % 100, day = n % 100;
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) return n + 1000000;
  }
  return n;
}

bool ReadFormattedLine(const std::string& line, std::string& symbol, io::QuoteRecord& record) {
  record = io::QuoteRecord();
  symbol.clear();
  std::vector<std::string> pieces =
      Format().type == FormatType::kFix ? SplitFix(line) : SplitCsv(line);
  if (pieces.empty() || int(pieces.size()) != Format().fieldCount) return false;
  for (const FieldSpec& f : Format().fields)
    if (f.position < 0 || f.position > int(pieces.size())) return false;
  auto piece = [&](int slot) -> const std::string& { return pieces[size_t(Format().fields[slot].position - 1)]; };
  auto has = [&](int slot) { return Format().fields[slot].position != 0; };

  if (has(kFieldSymbol))
    symbol = platform::Trimmed(piece(kFieldSymbol), platform::Trim::kBlanksAndControls, platform::Ends::kEnd);
  if (has(kFieldClose)) record.close = ReadPrice(piece(kFieldClose), Format().fields[kFieldClose]);
  record.open = has(kFieldOpen) ? ReadPrice(piece(kFieldOpen), Format().fields[kFieldOpen]) : record.close;
  record.high = has(kFieldHigh) ? ReadPrice(piece(kFieldHigh), Format().fields[kFieldHigh]) : record.close;
  record.low = has(kFieldLow) ? ReadPrice(piece(kFieldLow), Format().fields[kFieldLow]) : record.close;
  if (has(kFieldVolume)) record.volume = ReadPrice(piece(kFieldVolume), Format().fields[kFieldVolume]);
  record.openInterest =
      has(kFieldOi) ? ReadPrice(piece(kFieldOi), Format().fields[kFieldOi]) : record.volume;
  if (has(kFieldDate)) record.date = float(ReadDatePiece(piece(kFieldDate)));
  return true;
}

std::string WriteFormattedLine(const std::string& symbol, const io::QuoteRecord& record) {
  if (!State().orderKnown) ComputeOrder();
  std::string line;
  if (Format().type == FormatType::kFix) {
    // Each field at its columns: the symbol from the left, numbers to the
    // right. A number too wide for its columns loses decimals first; one
    // that still does not fit is written as stars, which read back as no
    // value rather than as a wrong one.
    for (int slot = 0; slot < kFieldSlots; ++slot) {
      const FieldSpec& f = Format().fields[slot];
      if (f.position == 0 || f.start <= 0 || f.width <= 0) continue;
      if (slot == kFieldName || slot == kFieldSpare) {
        // Never written, but its columns are there, so the line reads back.
        if (line.size() < size_t(f.start - 1 + f.width)) line.resize(size_t(f.start - 1 + f.width), ' ');
        continue;
      }
      size_t start = size_t(f.start - 1);
      size_t width = size_t(f.width);
      std::string text = FieldText(slot, symbol, record);
      for (int shown = 2; text.size() > width && shown >= 0 && slot >= kFieldOpen && slot <= kFieldClose &&
                          f.decimals == 0;
           --shown)
        text = FieldText(slot, symbol, record, shown);
      if (slot == kFieldDate && text.size() > width && width >= 6) {
        // Six columns were made for YYMMDD. A date of 2000 to 2059 fits them
        // with a two-digit year, which the reader takes as 2000 and later.
        double value = record.date;
        if (value >= 1000000 && value < 1600000) text = fmt::sprintf("%06d", int32_t(value) - 1000000);
      }
      if (text.size() > width) text = slot == kFieldSymbol ? text.substr(0, width) : std::string(width, '*');
      if (line.size() < start + width) line.resize(start + width, ' ');
      size_t at = slot == kFieldSymbol ? start : start + width - text.size();
      line.replace(at, text.size(), text);
    }
    return line;
  }
  for (int place = 0; place < 9; ++place) {
    int slot = State().order[place];
    if (slot < 0) continue;
    std::string text = FieldText(slot, symbol, record);
    if (text.empty()) continue;
    if (!line.empty()) line += ',';
    line += text;
  }
  return line;
}

void ResetFormat() { State() = FormatState(); }

}  // namespace convert
