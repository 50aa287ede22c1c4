#include "update/quote_line.h"

#include <algorithm>
#include <cstring>

#include "convert/line_formats.h"
#include "convert/scan_text.h"
#include "core/messages.h"

namespace update {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A scan format taken apart once: its steps, each a run of white space, a
// literal character, "%%" or one conversion, and a stop where the format
// itself ends the scan (a '%' at its end, a set never closed, a conversion
// it does not know). A line is then scanned without reading the format
// again.
struct ScanStep {
  enum Kind : uint8_t { kSpace, kLiteral, kPercent, kInt, kFloat, kWord, kChars, kSet, kStop } kind = kStop;
  bool store = true;
  bool negated = false;  // kSet: "[^...]"
  char c = 0;            // kLiteral
  size_t width = 0;      // 0: none given
  std::string set;       // kSet
};
using ScanProgram = std::vector<ScanStep>;
ScanProgram CompileScan(const std::string& format);

// The scan texts of the run's quote files, one pair per row of the line
// formats (in the table's order), fetched and taken apart once per file
// set (a text looked up per line cost more than the line's reading).
struct ScanTexts {
  ScanProgram plain, quoted;
};
struct ScanFormatCache {
  bool fetched = false;
  std::vector<ScanTexts> rows;
};
ScanFormatCache gScanFormats;

std::string ScanTextOf(const convert::LineScan& scan, int message) {
  if (message != 0) return core::MessageText(message);
  return scan.text ? scan.text : "";
}

const ScanProgram& Scan(const convert::LineFormat& row, bool quotedLine) {
  if (!gScanFormats.fetched) FetchScanFormats();
  const ScanTexts& texts = gScanFormats.rows[size_t(&row - convert::LineFormats().begin())];
  return quotedLine && row.scan.quotedMessage != 0 ? texts.quoted : texts.plain;
}

// The set of a "%[...]" conversion; `f` is just after the '['.
bool ReadSet(const std::string& format, size_t& f, bool& negated, std::string& set) {
  negated = false;
  if (f < format.size() && format[f] == '^') {
    negated = true;
    ++f;
  }
  const size_t first = f;
  if (f < format.size() && format[f] == ']') ++f;
  while (f < format.size() && format[f] != ']') ++f;
  if (f >= format.size()) return false;
  set.assign(format, first, f - first);
  ++f;  // the ']'
  return true;
}

ScanProgram CompileScan(const std::string& format) {
  ScanProgram steps;
  size_t f = 0;
  while (f < format.size()) {
    ScanStep step;
    const char c = format[f];
    if (convert::IsScanSpace(c)) {
      while (f < format.size() && convert::IsScanSpace(format[f])) ++f;
      step.kind = ScanStep::kSpace;
      steps.push_back(step);
      continue;
    }
    ++f;
    if (c != '%') {
      step.kind = ScanStep::kLiteral;
      step.c = c;
      steps.push_back(step);
      continue;
    }
    if (f < format.size() && format[f] == '%') {
      ++f;
      step.kind = ScanStep::kPercent;
      steps.push_back(step);
      continue;
    }
    if (f < format.size() && format[f] == '*') {
      step.store = false;
      ++f;
    }
    while (f < format.size() && IsDigit(format[f]) && step.width < 100000)
      step.width = step.width * 10 + size_t(format[f++] - '0');
    step.kind = ScanStep::kStop;
    if (f < format.size()) {
      switch (format[f++]) {
        case 'd':
        case 'i':
        case 'u': step.kind = ScanStep::kInt; break;
        case 'f':
        case 'e':
        case 'g':
        case 'E':
        case 'G': step.kind = ScanStep::kFloat; break;
        case 's': step.kind = ScanStep::kWord; break;
        case 'c': step.kind = ScanStep::kChars; break;
        case '[':
          if (ReadSet(format, f, step.negated, step.set)) step.kind = ScanStep::kSet;
          break;
        default: break;
      }
    }
    steps.push_back(step);
    if (step.kind == ScanStep::kStop) break;
  }
  return steps;
}

float ValueAt(const ScanValue* v, size_t count, size_t i) {
  if (i >= count) return 0;
  return v[i].kind == ScanValue::kFloat ? v[i].f : float(v[i].i);
}
int IntAt(const ScanValue* v, size_t count, size_t i) {
  if (i >= count) return 0;
  return v[i].kind == ScanValue::kInt ? v[i].i : int(v[i].f);
}

// A line's parts may be any 32-bit numbers: parts that no date value can
// hold give 0, a date the update refuses as implausible, never a value the
// run's 32-bit date arithmetic cannot take.
float DateOf(int year, int month, int day) {
  // Widened to 64 bits before multiplying, since a year of 300000 would already overflow 32 bits.
  // 3/15/05 gives 105 * 10000 + 315 = 1050315.
  int64_t value = int64_t(YearSince1900(year)) * 10000 + int64_t(month) * 100 + day;
  if (value < 0 || value > 99991231) return 0;
  return float(value);
}

// The value after the date in the run's column (format 99, an index series).
bool ColumnValue(const std::string& line, int column, float& value) {
  size_t p = 0;
  while (p < line.size() && !IsDigit(line[p])) ++p;
  if (p >= line.size()) return false;
  while (p < line.size() && line[p] != ' ' && line[p] != ',') ++p;
  if (p >= line.size()) return false;
  for (int n = 0; n < column; ++n) {
    while (p < line.size() && line[p] != ',' && line[p] != ' ') ++p;
    if (p >= line.size()) return false;
    while (p < line.size() && !IsDigit(line[p]) && line[p] != '.') ++p;
    if (p >= line.size()) return false;
  }
  convert::TextScanner s(line.data() + p, line.size() - p);
  return s.Float(value);
}

}  // namespace

void FetchScanFormats() {
  gScanFormats.rows.clear();
  for (const convert::LineFormat& row : convert::LineFormats()) {
    ScanTexts texts;
    if (row.Readable()) {
      texts.plain = CompileScan(ScanTextOf(row.scan, row.scan.message));
      if (row.scan.quotedMessage != 0) texts.quoted = CompileScan(ScanTextOf(row.scan, row.scan.quotedMessage));
    }
    gScanFormats.rows.push_back(std::move(texts));
  }
  gScanFormats.fetched = true;
}

// The fresh cache also clears the fetched flag, so the next Scan fetches again instead of
// returning empty patterns.
void ReleaseScanFormats() { gScanFormats = ScanFormatCache(); }

namespace {

// ScanLine into room for `room` values: it stops once one more than that
// would be stored, and says so by giving room + 1, so that a caller that
// takes at most `room` values knows a line that gives more without making
// room for them all (a line is read for every quote of the run).
int ScanInto(const ScanProgram& steps, const std::string& line, ScanValue* values, int room) {
  int stored = 0;
  size_t p = 0;
  const size_t n = line.size();
  auto skipSpace = [&] {
    while (p < n && convert::IsScanSpace(line[p])) ++p;
  };
  for (const ScanStep& step : steps) {
    switch (step.kind) {
      case ScanStep::kSpace: skipSpace(); continue;
      case ScanStep::kLiteral:
        if (p >= n || line[p] != step.c) return stored;
        ++p;
        continue;
      case ScanStep::kPercent:
        skipSpace();
        if (p >= n || line[p] != '%') return stored;
        ++p;
        continue;
      case ScanStep::kStop: return stored;
      default: break;
    }
    const size_t width = step.width;
    ScanValue spare;
    ScanValue& v = step.store && stored < room ? values[stored] : spare;
    v.i = 0;
    v.f = 0;
    v.s.clear();
    bool ok = false;
    // A number after blanks, within the field's width.
    auto number = [&](auto read) {
      skipSpace();
      convert::TextScanner s(line.data() + p, width ? std::min(width, n - p) : n - p);
      if (!read(s)) return false;
      p += s.Position();
      return true;
    };
    switch (step.kind) {
      case ScanStep::kInt:
        ok = number([&](convert::TextScanner& s) { return s.Long(v.i); });
        v.kind = ScanValue::kInt;
        break;
      case ScanStep::kFloat:
        ok = number([&](convert::TextScanner& s) { return s.Float(v.f); });
        v.kind = ScanValue::kFloat;
        break;
      case ScanStep::kWord: {
        skipSpace();
        size_t limit = width ? width : SIZE_MAX;
        while (p < n && !convert::IsScanSpace(line[p]) && v.s.size() < limit) v.s.push_back(line[p++]);
        ok = !v.s.empty();
        v.kind = ScanValue::kText;
        break;
      }
      case ScanStep::kChars: {
        size_t want = width ? width : 1;
        if (n - p < want) break;
        v.s.assign(line, p, want);
        p += want;
        ok = true;
        v.kind = ScanValue::kText;
        break;
      }
      case ScanStep::kSet: {
        const std::string& set = step.set;
        const bool negated = step.negated;
        const size_t limit = width ? width : SIZE_MAX;
        const size_t from = p;
        if (set.size() == 1) {  // the usual "[^,]": one character, compared as it is
          const char only = set[0];
          while (p < n && p - from < limit && ((line[p] == only) != negated)) ++p;
        } else {
          while (p < n && p - from < limit && ((std::memchr(set.data(), line[p], set.size()) != nullptr) != negated))
            ++p;
        }
        v.s.assign(line, from, p - from);
        ok = !v.s.empty();
        v.kind = ScanValue::kText;
        break;
      }
      default: break;
    }
    if (!ok) return stored;
    if (step.store && ++stored > room) return stored;
  }
  return stored;
}

}  // namespace

int ScanLine(const std::string& format, const std::string& line, std::vector<ScanValue>& values) {
  // Room for every conversion the format holds.
  int room = 0;
  for (char c : format) room += c == '%';
  values.assign(size_t(room), ScanValue());
  const int got = ScanInto(CompileScan(format), line, values.data(), room);
  values.resize(size_t(got));
  return got;
}

int YearSince1900(int year) {
  // 2005 and 5 both give 105, and 95 stays 95. A negative year passes through, and DateOf then
  // turns the date into 0.
  if (year >= 1900) return year - 1900;
  if (year >= 0 && year < 60) return year + 100;
  return year;
}

int32_t WholeDate(float value) {
  // The negated comparison also catches a NaN, and the upper limit keeps the cast to 32 bits in
  // range.
  if (!(value >= 0) || value > 9991231.0f) return 0;
  int32_t d = int32_t(value);
  if (d > 0 && d < 600101) d += 1000000;
  return d;
}

int ReadBuiltInLine(int format, const std::string& line, io::QuoteRecord& r, std::string& symbol,
                    bool& usesFileNameSymbol, const LineReading& reading) {
  r = io::QuoteRecord{};
  symbol.clear();
  usesFileNameSymbol = false;
  const convert::LineFormat* row = convert::FindLineFormat(format);
  if (row == nullptr || !row->Readable()) return -1;
  // A row reads no more values than its fields name (at most LineFields::kMax).
  ScanValue v[convert::LineFields::kMax];
  bool quoted = !line.empty() && line[0] == '"';
  const int got = ScanInto(Scan(*row, quoted), line, v, std::min(row->mostValues, convert::LineFields::kMax));
  if (got < row->fewestValues || got > row->mostValues) return 0;
  const size_t count = size_t(got);
  float columnValue = 0;
  if (row->valueByColumn && !ColumnValue(line, reading.format99Column, columnValue)) return 0;
  // Values the line did not give (fewer than the most) read as 0.
  int month = 0, day = 0, year = 0;
  float wholeDate = 0;
  for (int i = 0; i < row->read.count; ++i) {
    const size_t at = size_t(i);
    switch (row->read.at[i]) {
      case convert::LineField::kSymbol: if (at < count) symbol = v[at].s; break;
      case convert::LineField::kMonth: month = IntAt(v, count, at); break;
      case convert::LineField::kDay: day = IntAt(v, count, at); break;
      case convert::LineField::kYear: year = IntAt(v, count, at); break;
      case convert::LineField::kDate: wholeDate = ValueAt(v, count, at); break;
      case convert::LineField::kOpen: r.open = ValueAt(v, count, at); break;
      case convert::LineField::kHigh: r.high = ValueAt(v, count, at); break;
      case convert::LineField::kLow: r.low = ValueAt(v, count, at); break;
      case convert::LineField::kClose: r.close = ValueAt(v, count, at); break;
      case convert::LineField::kVolume: r.volume = ValueAt(v, count, at); break;
      case convert::LineField::kOpenInterest: r.openInterest = ValueAt(v, count, at); break;
      case convert::LineField::kZero: break;
    }
  }
  switch (row->date) {
    case convert::LineDate::kParts: r.date = DateOf(year, month, day); break;
    case convert::LineDate::kWhole: r.date = float(WholeDate(wholeDate)); break;
    case convert::LineDate::kFileName: r.date = float(reading.fileDate); break;
  }
  if (row->valueByColumn) r.open = r.high = r.low = r.close = columnValue;
  switch (row->symbol) {
    case convert::LineSymbol::kInLine: break;
    case convert::LineSymbol::kFileName: usesFileNameSymbol = true; break;
    case convert::LineSymbol::kRunOption:
      if (reading.format99Symbol) symbol = *reading.format99Symbol;
      else usesFileNameSymbol = true;
      break;
  }
  return 1;
}

}  // namespace update
