#include "convert/ascii_format.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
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
#include "platform/visible.h"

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

// At most kMaxFormatPieces pieces, or up to the highest position the
// definition names when that is further.
int ClassicPieceLimit() {
  int limit = kMaxFormatPieces;
  for (const FieldSpec& f : Format().fields)
    if (f.position > limit) limit = f.position;
  return limit > kMaxFormatColumns ? kMaxFormatColumns : limit;
}

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> pieces;
  const int limit = ClassicPieceLimit();
  size_t p = 0;
  while (p < line.size() && IsDelimiter(line[p])) ++p;
  while (p < line.size() && int(pieces.size()) < limit) {
    size_t end = p;
    while (end < line.size() && !IsDelimiter(line[end])) ++end;
    if (end >= line.size()) break;  // a last piece not followed by a delimiter is not taken
    pieces.push_back(line.substr(p, end - p));
    p = end;
    while (p < line.size() && IsDelimiter(line[p])) ++p;
  }
  return pieces;
}

// The fields of a line cut at the definition's separator, each without the
// blanks around it. The pieces point into the line, or into `unquoted` for
// a quoted field that holds a doubled quote. Gives the number of fields the
// line holds (which may be more than it keeps).
struct SeparatedFields {
  std::string_view piece[kMaxFormatColumns];
  std::string unquoted[kMaxFormatColumns];
};

inline std::string_view TrimBlanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  return v;
}

// The reader's scratch for the fields of one line, kept so that a line
// costs no allocation.
SeparatedFields& Scratch() {
  static SeparatedFields fields;
  return fields;
}

int SplitSeparated(std::string_view line, char separator, SeparatedFields& out) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (TrimBlanks(line).empty()) return 0;
  int count = 0;
  size_t p = 0;
  const size_t n = line.size();
  for (;;) {
    size_t start = p;
    while (start < n && (line[start] == ' ' || line[start] == '\t') && line[start] != separator) ++start;
    std::string_view field;
    size_t end;
    if (start < n && line[start] == '"') {
      // A quoted field runs to the quote standing alone; "" is one quote.
      size_t q = start + 1;
      bool doubled = false;
      while (q < n) {
        if (line[q] == '"') {
          if (q + 1 < n && line[q + 1] == '"') {
            doubled = true;
            q += 2;
            continue;
          }
          break;
        }
        ++q;
      }
      field = line.substr(start + 1, (q < n ? q : n) - start - 1);
      if (doubled && count < kMaxFormatColumns) {
        std::string& u = out.unquoted[count];
        u.clear();
        for (size_t i = 0; i < field.size(); ++i) {
          u.push_back(field[i]);
          if (field[i] == '"') ++i;
        }
        field = u;
      }
      end = q < n ? q + 1 : n;
      while (end < n && line[end] != separator) ++end;  // what follows the quote up to the separator
    } else {
      end = line.find(separator, start);
      if (end == std::string_view::npos) end = n;
      field = TrimBlanks(line.substr(start, end - start));
    }
    if (count < kMaxFormatColumns) out.piece[count] = field;
    ++count;
    if (end >= n) break;
    p = end + 1;
  }
  return count;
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

// A number written whole in the definition's decimal mark: [+-] digits
// [mark digits] [e [+-] digits], nothing else but blanks around it.
bool ReadStrictNumber(std::string_view v, char mark, double& value) {
  v = TrimBlanks(v);
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  // The digits add up in an integer while the sum stays below 2^53, where
  // every step of the same sum in a double is exact too; past it they go
  // on in the double, as they always did, so that every value reads the
  // same.
  constexpr uint64_t kExact = uint64_t(1) << 53;
  uint64_t whole = 0;
  double mantissa = 0;
  bool inDouble = false;
  int digits = 0, fraction = 0;
  auto add = [&](int digit) {
    if (!inDouble) {
      if (whole < (kExact - 9) / 10) {
        whole = whole * 10 + uint64_t(digit);
        return;
      }
      inDouble = true;
      mantissa = double(whole);
    }
    mantissa = mantissa * 10 + digit;
  };
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
    add(v[i++] - '0');
    ++digits;
  }
  if (i < v.size() && v[i] == mark) {
    ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
      add(v[i++] - '0');
      ++digits;
      ++fraction;
    }
  }
  if (digits == 0) return false;
  if (!inDouble) mantissa = double(whole);
  int exponent = 0;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negativeExponent = v[i++] == '-';
    int e = 0, eDigits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9' && e < 1000) {
      e = e * 10 + (v[i++] - '0');
      ++eDigits;
    }
    if (eDigits == 0) return false;
    exponent = negativeExponent ? -e : e;
  }
  if (i != v.size()) return false;
  static const double kTenths[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (exponent == 0 && fraction < 10) value = mantissa / kTenths[fraction];
  else value = mantissa * std::pow(10.0, exponent - fraction);
  if (!(value <= double(std::numeric_limits<float>::max()))) return false;
  if (negative) value = -value;
  return true;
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

namespace {

// The separator a definition names: one character (in double quotes or
// not), or the name of one that the file's grammar cannot hold as a word.
bool SeparatorOf(const char* text, char& separator) {
  std::string t = text;
  if (t.size() == 3 && t.front() == '"' && t.back() == '"') t = t.substr(1, 1);
  static const struct {
    const char* name;
    char c;
  } kNamed[] = {{"TAB", '\t'}, {"BLANK", ' '}, {"SPACE", ' '}, {"COMMA", ','}, {"SEMICOLON", ';'}, {"PIPE", '|'},
                {"POINT", '.'}, {"PERIOD", '.'}, {"DOT", '.'}};
  for (const auto& n : kNamed)
    if (platform::EqualNoCase(t.c_str(), n.name)) {
      separator = n.c;
      return true;
    }
  if (t.size() != 1 || t[0] == '"' || (t[0] >= '0' && t[0] <= '9')) return false;
  separator = t[0];
  return true;
}

}  // namespace

const char* FieldKey(int slot) {
  static const char* const kNames[kFieldSlots] = {"SYMBOL", "DATE", "OPEN", "HIGH", "LOW",
                                                  "CLOSE", "VOLUME", "OI", "NAME", ""};
  return slot >= 0 && slot < kFieldSlots ? kNames[slot] : "";
}

std::string FindFormatFile(const std::string& name) {
  if (!dos::DirectoryPart(name).empty()) {
    std::string path = dos::FindExisting(dos::DirectoryPart(name), dos::FileNamePart(name));
    return path.empty() ? name : path;
  }
  std::vector<std::string> places = core::DataFileCandidates(name);
  return places.empty() ? name : places.front();
}

int LoadFormat(const std::string& fileName) {
  AsciiFormat read;
  char type[16] = {};
  char separator[16] = {};
  char decimal[16] = {};
  core::KeywordEntry table[kFieldSlots + 5] = {};
  int e = 0;
  table[e++] = {"TYPE", "%s", type, 0, 0, uint16_t(sizeof type)};
  for (int slot = 0; slot < kFieldSlots - 1; ++slot)
    table[e++] = {FieldKey(slot), "%d", &read.fields[slot].position, 4, 2, 0};
  table[e++] = {"SEPARATOR", "%s", separator, 0, 0, uint16_t(sizeof separator)};
  table[e++] = {"DECIMAL", "%s", decimal, 0, 0, uint16_t(sizeof decimal)};
  table[e++] = {"SKIP", "%d", read.skip, uint8_t(kMaxFormatColumns), 2, 0};
  table[e] = {nullptr, nullptr, nullptr, 0, 0, 0};
  std::string path = FindFormatFile(fileName);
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
  char separatorChar = 0, mark = '.';
  const char* badKey = nullptr;
  const char* badValue = nullptr;
  if (separator[0] != '\0' && !SeparatorOf(separator, separatorChar)) badKey = "SEPARATOR", badValue = separator;
  if (decimal[0] != '\0' && (!SeparatorOf(decimal, mark) || (mark != '.' && mark != ',')))
    badKey = "DECIMAL", badValue = decimal;
  if (kind == FormatType::kNone) {
    // A mistyped TYPE would leave the lines in whatever layout came before.
    core::ConsolePrint(core::MessageText(kMsgUnknownType), fileName, std::string(type));
    return 0;
  }
  if (badKey) {
    // A separator misread would cut every line wrong: as a mistyped TYPE.
    core::ConsolePrint(core::MessageText(kMsgFormatKeyUnreadable), fileName, std::string(badKey),
                       platform::ShowControls(badValue));
    return 0;
  }
  Format().type = kind;
  Format().separator = separatorChar;
  Format().decimalMark = mark;
  Format().decimalMarkSet = decimal[0] != '\0';
  std::memcpy(Format().skip, read.skip, sizeof read.skip);
  Format().fieldCount = 0;
  for (const FieldSpec& f : Format().fields)
    if (f.position != 0) ++Format().fieldCount;
  // Columns passed over count as fields; each once, and not when a field
  // already has the place.
  for (int i = 0; i < kMaxFormatColumns; ++i) {
    int16_t at = read.skip[i];
    if (at <= 0) continue;
    bool taken = false;
    for (const FieldSpec& f : Format().fields) taken = taken || f.position == at;
    for (int j = 0; j < i; ++j) taken = taken || read.skip[j] == at;
    if (!taken) ++Format().fieldCount;
  }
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
  // day.month.year, as European banks and brokers write it.
  {
    TextScanner s(piece);
    s.SkipSpace();
    int32_t d = 0, m = 0, y = 0;
    if (s.Long(d) && s.Literal('.') && s.Long(m) && s.Literal('.')) {
      size_t yearStart = s.Position();
      if (s.Long(y) && d > 0 && m > 0 && y >= 0) {
        size_t yearDigits = s.Position() - yearStart;
        if (piece[yearStart] == '+') --yearDigits;
        return DateValue(YearFromPiece(y, yearDigits), m, d);
      }
      return 0;
    }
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

namespace {

// A date value that names a day of the calendar.
bool IsCalendarDay(int32_t value) {
  if (value <= 0) return false;
  int32_t year = value / 10000 + 1900, month = value / 100 % 100, day = value % 100;
  if (month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[month - 1];
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) days = 29;
  return day <= days;
}

bool Refuse(LineProblem& problem, LineFault fault, int slot, std::string_view piece) {
  problem.fault = fault;
  problem.slot = slot;
  problem.piece.assign(piece.data(), piece.size());
  return false;
}

// What the fields of a line give, however the line was cut: `piece(slot)`
// is the slot's field.
template <typename Piece, typename Number>
bool FillRecord(const Piece& piece, const Number& number, std::string& symbol, io::QuoteRecord& record,
                LineProblem& problem) {
  const AsciiFormat& fmt = Format();
  auto has = [&](int slot) { return fmt.fields[slot].position != 0; };
  float value[kFieldSlots] = {};
  static const int kNumbers[] = {kFieldClose, kFieldOpen, kFieldHigh, kFieldLow, kFieldVolume, kFieldOi};
  for (int slot : kNumbers) {
    if (!has(slot)) continue;
    if (!number(slot, value[slot])) return Refuse(problem, LineFault::kNumber, slot, piece(slot));
  }
  int32_t date = 0;
  if (has(kFieldDate)) {
    std::string_view d = piece(kFieldDate);
    date = ReadDatePiece(std::string(d));
    if (!IsCalendarDay(date)) return Refuse(problem, LineFault::kDate, kFieldDate, d);
  }
  for (int slot : {kFieldOpen, kFieldHigh, kFieldLow, kFieldClose})
    if (has(slot) && value[slot] < 0) return Refuse(problem, LineFault::kNegative, slot, piece(slot));
  if (has(kFieldHigh) && has(kFieldLow) && value[kFieldHigh] < value[kFieldLow]) {
    std::string_view low = piece(kFieldLow);
    problem.other.assign(low.data(), low.size());
    return Refuse(problem, LineFault::kHighBelowLow, kFieldHigh, piece(kFieldHigh));
  }
  if (has(kFieldSymbol)) {
    std::string_view v = piece(kFieldSymbol);
    symbol.assign(v.data(), v.size());
    symbol = platform::Trimmed(symbol, platform::Trim::kBlanksAndControls, platform::Ends::kEnd);
  }
  record.close = value[kFieldClose];
  record.open = has(kFieldOpen) ? value[kFieldOpen] : record.close;
  record.high = has(kFieldHigh) ? value[kFieldHigh] : record.close;
  record.low = has(kFieldLow) ? value[kFieldLow] : record.close;
  record.volume = value[kFieldVolume];
  // Without a column of its own a stock has no open interest: never its volume.
  record.openInterest = has(kFieldOi) ? value[kFieldOi] : 0;
  record.date = float(date);
  return true;
}

}  // namespace

bool ReadFormattedLine(std::string_view line, std::string& symbol, io::QuoteRecord& record, LineProblem& problem) {
  record = io::QuoteRecord();
  symbol.clear();
  problem = LineProblem();
  const AsciiFormat& fmt = Format();
  for (const FieldSpec& f : fmt.fields)
    if (f.position < 0 || f.position > kMaxFormatColumns) {
      problem.fault = LineFault::kFieldCount;
      return false;
    }
  if (fmt.type != FormatType::kFix && fmt.separator != 0) {
    SeparatedFields& fields = Scratch();
    int count = SplitSeparated(line, fmt.separator, fields);
    problem.pieces = count;
    if (count == 0 || count != fmt.fieldCount) {
      problem.fault = LineFault::kFieldCount;
      return false;
    }
    for (const FieldSpec& f : fmt.fields)
      if (f.position > count) {
        problem.fault = LineFault::kFieldCount;
        return false;
      }
    auto piece = [&](int slot) { return fields.piece[size_t(fmt.fields[slot].position - 1)]; };
    auto number = [&](int slot, float& out) {
      double v = 0;
      if (!ReadStrictNumber(piece(slot), fmt.decimalMark, v)) return false;
      if (fmt.fields[slot].decimals != 0) v /= Scale(fmt.fields[slot].decimals);
      out = float(v);
      return true;
    };
    return FillRecord(piece, number, symbol, record, problem);
  }
  const std::string text(line);
  std::vector<std::string> pieces = fmt.type == FormatType::kFix ? SplitFix(text) : SplitCsv(text);
  problem.pieces = int(pieces.size());
  if (pieces.empty() || int(pieces.size()) != fmt.fieldCount) {
    problem.fault = LineFault::kFieldCount;
    return false;
  }
  for (const FieldSpec& f : fmt.fields)
    if (f.position > int(pieces.size())) {
      problem.fault = LineFault::kFieldCount;
      return false;
    }
  auto piece = [&](int slot) { return std::string_view(pieces[size_t(fmt.fields[slot].position - 1)]); };
  auto number = [&](int slot, float& out) {
    const std::string p(piece(slot));
    if (fmt.decimalMarkSet) {
      double v = 0;
      if (!ReadStrictNumber(p, fmt.decimalMark, v)) return false;
      if (fmt.fields[slot].decimals != 0) v /= Scale(fmt.fields[slot].decimals);
      out = float(v);
      return true;
    }
    // The classic reader gives -1 for a piece it cannot read.
    out = ReadPrice(p, fmt.fields[slot]);
    return ReadPriceField(p.c_str(), int(p.size())) != -1.0f;
  };
  return FillRecord(piece, number, symbol, record, problem);
}

bool ReadFormattedFileLine(const std::string& line, std::string& symbol, io::QuoteRecord& record,
                           LineProblem& problem) {
  const AsciiFormat& f = Format();
  if (f.separator != 0 && f.type != FormatType::kFix)
    return ReadFormattedLine(std::string_view(line), symbol, record, problem);
  return ReadFormattedLine(std::string_view(line + "\n"), symbol, record, problem);
}

bool ReadFormattedLine(const std::string& line, std::string& symbol, io::QuoteRecord& record) {
  LineProblem problem;
  return ReadFormattedLine(std::string_view(line), symbol, record, problem);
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
