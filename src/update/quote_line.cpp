/*
 * Turns one line of converted quote text into a quote record. The line format picks a scan
 * pattern, ScanLine runs it over the line into a list of typed values, and the values are copied
 * by position into the record. The count of values stored decides whether a line fits, so a
 * pattern and the count expected for it must change together. The patterns sit in one shared
 * cache, filled on first use and emptied by ReleaseScanFormats. Some formats take the date or the
 * symbol from the run's state or the file's name instead.
 */
#include "update/quote_line.h"

#include "convert/scan_text.h"
#include "core/messages.h"
#include "update/run_state.h"

namespace update {
namespace {

constexpr int kMsgScanSymbolFirst = 36912;  // formats 3 and 9
constexpr int kMsgScanFormat6 = 36913;
constexpr int kMsgScanFormat2 = 36914;
constexpr int kMsgScanQuoted0 = 36915;
constexpr int kMsgScanPlain0 = 36916;
constexpr int kMsgScanFormat8 = 36917;
constexpr int kMsgScanQuoted7 = 36918;
constexpr int kMsgScanPlain7 = 36919;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The scan formats of the run's quote files, fetched once per file set
// (a format looked up per line cost more than the line's reading).
struct ScanFormatCache {
  bool fetched = false;
  std::string texts[8];
};
ScanFormatCache gScanFormats;

// The message number gives the index: 36915 is texts[3]. The reference holds only until the cache
// is released or fetched again.
const std::string& Scan(int number) {
  if (!gScanFormats.fetched) FetchScanFormats();
  return gScanFormats.texts[number - kMsgScanSymbolFirst];
}

// The set of a "%[...]" conversion; `f` is just after the '['.
bool ReadSet(const std::string& format, size_t& f, bool& negated, std::string& set) {
  negated = false;
  set.clear();
  if (f < format.size() && format[f] == '^') {
    negated = true;
    ++f;
  }
  // A ']' right after the '[' or the '^' belongs to the set, so "[^]]" means anything but ']'. A
  // '-' stands for itself; ranges are not expanded.
  if (f < format.size() && format[f] == ']') set.push_back(format[f++]);
  while (f < format.size() && format[f] != ']') set.push_back(format[f++]);
  if (f >= format.size()) return false;
  ++f;  // the ']'
  return true;
}

// An index past the end gives 0, which is how format 0, with its 8 values, gets an open and open
// interest of 0. Whole numbers above 16777216 may be rounded in the float.
float ValueAt(const std::vector<ScanValue>& v, size_t i) {
  if (i >= v.size()) return 0;
  return v[i].kind == ScanValue::kFloat ? v[i].f : float(v[i].i);
}
int IntAt(const std::vector<ScanValue>& v, size_t i) {
  if (i >= v.size()) return 0;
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

// Format 99: the value after the date, in the run's column.
bool Format99Value(const std::string& line, float& value) {
  size_t p = 0;
  while (p < line.size() && !IsDigit(line[p])) ++p;
  if (p >= line.size()) return false;
  while (p < line.size() && line[p] != ' ' && line[p] != ',') ++p;
  if (p >= line.size()) return false;
  // Each round moves past a separator to the next digit or point, so a run of blanks counts as one
  // separator. With column 2, "01/02/95,10.5,11.25" goes from the comma after 95 to 10.5, then to
  // 11.25, which is read.
  for (int n = 0; n < gRun.format99Column; ++n) {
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
  for (int i = 0; i < 8; ++i) gScanFormats.texts[i] = core::MessageText(kMsgScanSymbolFirst + i);
  gScanFormats.fetched = true;
}

// The fresh cache also clears the fetched flag, so the next Scan fetches again instead of
// returning empty patterns.
void ReleaseScanFormats() { gScanFormats = ScanFormatCache(); }

// f moves through the format and p through the line. A break in the loop ends the scan with the
// count so far; a break inside the switch leaves only the switch, and the test of ok after it then
// decides.
int ScanLine(const std::string& format, const std::string& line, std::vector<ScanValue>& values) {
  values.clear();
  values.reserve(12);
  size_t f = 0, p = 0;
  const size_t n = line.size();
  auto skipSpace = [&] {
    while (p < n && convert::IsScanSpace(line[p])) ++p;
  };
  while (f < format.size()) {
    char c = format[f];
    if (convert::IsScanSpace(c)) {
      while (f < format.size() && convert::IsScanSpace(format[f])) ++f;
      skipSpace();
      continue;
    }
    if (c != '%') {
      // Blanks are not skipped before a literal, so "3 /15" fails a pattern "%d/%d" after one
      // value. A mismatch behind the last conversion does not lower the count.
      if (p >= n || line[p] != c) break;
      ++p;
      ++f;
      continue;
    }
    ++f;
    if (f < format.size() && format[f] == '%') {
      skipSpace();
      if (p >= n || line[p] != '%') break;
      ++p;
      ++f;
      continue;
    }
    bool store = true;
    if (f < format.size() && format[f] == '*') {
      store = false;
      ++f;
    }
    size_t width = 0;
    while (f < format.size() && IsDigit(format[f]) && width < 100000) width = width * 10 + size_t(format[f++] - '0');
    if (f >= format.size()) break;
    char conv = format[f++];
    ScanValue v;
    bool ok = false;
    // A number after blanks, within the field's width.
    auto number = [&](auto read) {
      skipSpace();
      // The width counts from the first character after the blanks: "%02d" on "1234" reads 12 and
      // leaves "34" for the next conversion.
      convert::TextScanner s(line.data() + p, width ? std::min(width, n - p) : n - p);
      if (!read(s)) return false;
      p += s.Position();
      return true;
    };
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
        ok = number([&](convert::TextScanner& s) { return s.Long(v.i); });
        v.kind = ScanValue::kInt;
        break;
      case 'f':
      case 'e':
      case 'g':
      case 'E':
      case 'G':
        ok = number([&](convert::TextScanner& s) { return s.Float(v.f); });
        v.kind = ScanValue::kFloat;
        break;
      case 's': {
        skipSpace();
        size_t limit = width ? width : SIZE_MAX;
        while (p < n && !convert::IsScanSpace(line[p]) && v.s.size() < limit) v.s.push_back(line[p++]);
        ok = !v.s.empty();
        v.kind = ScanValue::kText;
        break;
      }
      case 'c': {
        size_t want = width ? width : 1;
        // Fewer characters left than asked for fail the whole conversion. Blanks are not skipped
        // here; they count as characters.
        if (n - p < want) break;
        v.s.assign(line, p, want);
        p += want;
        ok = true;
        v.kind = ScanValue::kText;
        break;
      }
      case '[': {
        bool negated = false;
        std::string set;
        if (!ReadSet(format, f, negated, set)) break;
        size_t limit = width ? width : SIZE_MAX;
        while (p < n && v.s.size() < limit && ((set.find(line[p]) != std::string::npos) != negated))
          v.s.push_back(line[p++]);
        ok = !v.s.empty();
        v.kind = ScanValue::kText;
        break;
      }
      default:
        break;
    }
    if (!ok) break;
    if (store) values.push_back(std::move(v));
  }
  return int(values.size());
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
                    bool& usesFileNameSymbol) {
  r = io::QuoteRecord{};
  symbol.clear();
  usesFileNameSymbol = false;
  std::vector<ScanValue> v;
  bool quoted = !line.empty() && line[0] == '"';
  switch (format) {
    case 0:
    case 1: {
      int got = ScanLine(Scan(quoted ? kMsgScanQuoted0 : kMsgScanPlain0), line, v);
      if (got != (format == 0 ? 8 : 10)) return 0;
      symbol = v[0].s;
      r.date = DateOf(IntAt(v, 3), IntAt(v, 1), IntAt(v, 2));
      r.high = ValueAt(v, 4);
      r.low = ValueAt(v, 5);
      r.close = ValueAt(v, 6);
      r.volume = ValueAt(v, 7);
      r.open = ValueAt(v, 8);
      r.openInterest = ValueAt(v, 9);
      return 1;
    }
    case 2: {
      if (ScanLine(Scan(kMsgScanFormat2), line, v) != 6) return 0;
      symbol = v[0].s;
      r.date = float(WholeDate(ValueAt(v, 1)));
      r.high = ValueAt(v, 2);
      r.low = ValueAt(v, 3);
      r.close = ValueAt(v, 4);
      r.volume = ValueAt(v, 5);
      return 1;
    }
    case 3:
    case 9: {
      int got = ScanLine(Scan(kMsgScanSymbolFirst), line, v);
      // The open interest is the one value a line may leave out.
      if (got != 8 && got != 7) return 0;
      symbol = v[0].s;
      r.date = float(WholeDate(ValueAt(v, 1)));
      r.open = ValueAt(v, 2);
      r.high = ValueAt(v, 3);
      r.low = ValueAt(v, 4);
      r.close = ValueAt(v, 5);
      r.volume = ValueAt(v, 6);
      r.openInterest = got == 8 ? ValueAt(v, 7) : 0;
      return 1;
    }
    case 6: {
      if (ScanLine(Scan(kMsgScanFormat6), line, v) != 5) return 0;
      symbol = v[0].s;
      r.high = ValueAt(v, 1);
      r.low = ValueAt(v, 2);
      r.close = ValueAt(v, 3);
      r.volume = ValueAt(v, 4);
      // These lines carry no date. ApplyConvertedQuotes must have set fileDate from the file's
      // name before the first line is read.
      r.date = float(gUpdate.fileDate);
      return 1;
    }
    case 7: {
      if (ScanLine(Scan(quoted ? kMsgScanQuoted7 : kMsgScanPlain7), line, v) != 9) return 0;
      r.date = DateOf(IntAt(v, 2), IntAt(v, 0), IntAt(v, 1));
      r.open = ValueAt(v, 3);
      r.high = ValueAt(v, 4);
      r.low = ValueAt(v, 5);
      r.close = ValueAt(v, 6);
      r.volume = ValueAt(v, 7);
      r.openInterest = ValueAt(v, 8);
      usesFileNameSymbol = true;
      return 1;
    }
    case 8: {
      if (ScanLine(Scan(kMsgScanFormat8), line, v) != 7) return 0;
      r.date = DateOf(IntAt(v, 0), IntAt(v, 1), IntAt(v, 2));
      r.high = ValueAt(v, 3);
      r.low = ValueAt(v, 4);
      r.close = ValueAt(v, 5);
      r.volume = ValueAt(v, 6);
      usesFileNameSymbol = true;
      return 1;
    }
    case 99: {
      if (ScanLine("%02d/%02d/%02d", line, v) != 3) return 0;
      float value = 0;
      if (!Format99Value(line, value)) return 0;
      r.date = DateOf(IntAt(v, 2), IntAt(v, 0), IntAt(v, 1));
      r.open = r.high = r.low = r.close = value;
      if (gRun.haveFormat99Symbol) symbol = gRun.format99Symbol;
      else usesFileNameSymbol = true;
      return 1;
    }
    default:
      // Kept apart from 0 because ReadQuoteLine skips a line that does not fit, but calls
      // FatalStop for an unknown format.
      return -1;
  }
}

}  // namespace update
