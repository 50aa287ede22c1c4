#include "convert/line_formats.h"

#include "convert/price_text.h"
#include "core/fixed_text.h"

namespace convert {
namespace {

using F = LineField;
constexpr F kSymbol = F::kSymbol, kMonth = F::kMonth, kDay = F::kDay, kYear = F::kYear, kDate = F::kDate,
            kOpen = F::kOpen, kHigh = F::kHigh, kLow = F::kLow, kClose = F::kClose, kVolume = F::kVolume,
            kOpenInterest = F::kOpenInterest, kZero = F::kZero;
constexpr bool kQuoted = true, kPlain = false;

// What every number without a layout of its own writes (format 5): format
// 3's values with the volume again in the last place. The update's formats
// 6 to 9 and 99 describe files from elsewhere, so the conversion writes
// them this way too.
constexpr LineLayout kFallback{{kSymbol, kDate, kOpen, kHigh, kLow, kClose, kVolume, kVolume}, kPlain};

// Scan texts of the message file (their built-in versions, which replace a
// text that would not read its values, are core/messages.cpp's).
constexpr LineScan kScanSymbolDateOhlcvOi{36912};
constexpr LineScan kScanSymbolHlcv{36913};
constexpr LineScan kScanSymbolDateHlcv{36914};
constexpr LineScan kScanSymbolMdyHlcvOi{36916, 36915};
constexpr LineScan kScanYmdHlcv{36917};
constexpr LineScan kScanMdyOhlcvOi{36919, 36918};
constexpr LineScan kScanMdy{0, 0, "%02d/%02d/%02d"};
constexpr LineScan kWrittenOnly{};

constexpr LineFields kSymbolMdyHlcvOi{kSymbol, kMonth, kDay, kYear, kHigh, kLow, kClose, kVolume, kOpen, kOpenInterest};
constexpr LineFields kSymbolDateOhlcvOi{kSymbol, kDate, kOpen, kHigh, kLow, kClose, kVolume, kOpenInterest};

constexpr LineFormat kRows[] = {
    // number, written, scan, read, fewest and most values, date, symbol, value by column, new security's fields
    {0, {{kSymbol, kDate, kHigh, kLow, kClose, kVolume}, kQuoted}, kScanSymbolMdyHlcvOi, kSymbolMdyHlcvOi, 8, 8,
     LineDate::kParts, LineSymbol::kInLine, false, 5},
    {1, {{kSymbol, kDate, kHigh, kLow, kClose, kVolume, kOpen, kZero}, kQuoted}, kScanSymbolMdyHlcvOi,
     kSymbolMdyHlcvOi, 10, 10, LineDate::kParts, LineSymbol::kInLine, false, 7},
    {2, {{kSymbol, kDate, kHigh, kLow, kClose, kVolume}, kPlain}, kScanSymbolDateHlcv,
     {kSymbol, kDate, kHigh, kLow, kClose, kVolume}, 6, 6, LineDate::kWhole, LineSymbol::kInLine, false, 5},
    {3, {{kSymbol, kDate, kOpen, kHigh, kLow, kClose, kVolume, kZero}, kPlain}, kScanSymbolDateOhlcvOi,
     kSymbolDateOhlcvOi, 7, 8, LineDate::kWhole, LineSymbol::kInLine, false, 7},
    {4, {{kSymbol, kClose}, kPlain}, kWrittenOnly, {}, 0, 0, LineDate::kWhole, LineSymbol::kInLine, false, 5},
    {5, kFallback, kWrittenOnly, {}, 0, 0, LineDate::kWhole, LineSymbol::kInLine, false, 5},
    {6, kFallback, kScanSymbolHlcv, {kSymbol, kHigh, kLow, kClose, kVolume}, 5, 5, LineDate::kFileName,
     LineSymbol::kInLine, false, 5},
    {7, kFallback, kScanMdyOhlcvOi, {kMonth, kDay, kYear, kOpen, kHigh, kLow, kClose, kVolume, kOpenInterest}, 9, 9,
     LineDate::kParts, LineSymbol::kFileName, false, 7},
    {8, kFallback, kScanYmdHlcv, {kYear, kMonth, kDay, kHigh, kLow, kClose, kVolume}, 7, 7, LineDate::kParts,
     LineSymbol::kFileName, false, 5},
    // The -I option's format: 3's values as the conversion writes them.
    {9, kFallback, kScanSymbolDateOhlcvOi, kSymbolDateOhlcvOi, 7, 8, LineDate::kWhole, LineSymbol::kInLine, false, 7},
    // An index series: a date, then the one value of the run's column.
    {99, kFallback, kScanMdy, {kMonth, kDay, kYear}, 3, 3, LineDate::kParts, LineSymbol::kRunOption, true, 5},
};

// What the reader and the writer rely on of every row, checked as the table
// compiles: one row per number, in number order; a line is written with
// values; a readable row reads no more values than it names, and names the
// values its date and symbol come from.
constexpr bool RowsAreSound() {
  int previous = -1;
  for (const LineFormat& row : kRows) {
    if (row.number <= previous || row.written.fields.count == 0) return false;
    previous = row.number;
    if (!row.Readable()) continue;
    if (row.fewestValues < 1 || row.fewestValues > row.mostValues || row.mostValues > row.read.count) return false;
    if (row.date == LineDate::kParts && !(row.read.Has(kMonth) && row.read.Has(kDay) && row.read.Has(kYear)))
      return false;
    if (row.date == LineDate::kWhole && !row.read.Has(kDate)) return false;
    if ((row.symbol == LineSymbol::kInLine) != row.read.Has(kSymbol)) return false;
  }
  return true;
}
static_assert(RowsAreSound(), "a line format row the reader or the writer cannot go by");

// A part of a date code as two digits: its pair of hexadecimal digits,
// which are the decimal digits of the date. The year keeps its last two
// digits: after 1999 the code's year has three (0x126), and readers of these
// lines know only two.
void AppendDatePart(std::string& out, int32_t code, int shift) {
  AppendHex(out, (uint32_t(code) >> shift) & 0xFF, 0, 2);
}
constexpr int kMonthShift = 8, kDayShift = 0, kYearShift = 16;

void AppendValue(std::string& out, LineField field, bool quoted, const std::string& symbol, const CapturedQuote& q) {
  switch (field) {
    case F::kSymbol:
      if (quoted) out.push_back('"');
      out += symbol;
      if (quoted) out.push_back('"');
      break;
    case F::kDate:
      if (quoted) {
        out.push_back('"');
        AppendDatePart(out, q.date, kMonthShift);
        out.push_back('/');
        AppendDatePart(out, q.date, kDayShift);
        out.push_back('/');
        AppendDatePart(out, q.date, kYearShift);
        out.push_back('"');
      } else {
        AppendHex(out, uint32_t(q.date), 6);  // as "%6lx" writes it
      }
      break;
    case F::kOpen: core::AppendFixed(out, q.open, 3); break;
    case F::kHigh: core::AppendFixed(out, q.high, 3); break;
    case F::kLow: core::AppendFixed(out, q.low, 3); break;
    case F::kClose: core::AppendFixed(out, q.close, 3); break;
    // A captured quote has no open interest: the volume stands in for it,
    // as it does in the user's formats.
    case F::kVolume:
    case F::kOpenInterest: core::AppendFixed(out, q.volume, 0); break;
    case F::kZero: core::AppendFixed(out, 0.0, 0); break;
    case F::kMonth: AppendDatePart(out, q.date, kMonthShift); break;
    case F::kDay: AppendDatePart(out, q.date, kDayShift); break;
    case F::kYear: AppendDatePart(out, q.date, kYearShift); break;
  }
}

}  // namespace

LineFormatList LineFormats() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

const LineFormat* FindLineFormat(int number) {
  for (const LineFormat& row : kRows)
    if (row.number == number) return &row;
  return nullptr;
}

int NewSecurityFieldCount(int number) {
  const LineFormat* row = FindLineFormat(number);
  return row ? row->newSecurityFields : 5;
}

bool DatesFromFileName(int number) {
  const LineFormat* row = FindLineFormat(number);
  return row && row->Readable() && row->date == LineDate::kFileName;
}

void AppendQuoteLine(std::string& out, int number, const std::string& symbol, const CapturedQuote& quote) {
  const LineFormat* row = FindLineFormat(number);
  const LineLayout& layout = row ? row->written : kFallback;
  for (int i = 0; i < layout.fields.count; ++i) {
    if (i > 0) out.push_back(',');
    AppendValue(out, layout.fields.at[i], layout.quoted, symbol, quote);
  }
  out.push_back('\n');
}

std::string FormatQuoteLine(int number, const std::string& symbol, const CapturedQuote& quote) {
  std::string line;
  line.reserve(96);
  AppendQuoteLine(line, number, symbol, quote);
  return line;
}

}  // namespace convert
