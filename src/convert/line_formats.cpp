#include "convert/line_formats.h"

#include "convert/price_text.h"

namespace convert {
namespace {

using F = LineField;
constexpr LineFields kNone{};

// What every number without a layout of its own writes (format 5): format
// 3's values with the volume again in the last place. The update's formats
// 6 to 9 and 99 describe files from elsewhere, so the conversion writes
// them this way too.
constexpr LineFields kFallback{F::kSymbol, F::kDate, F::kOpen, F::kHigh, F::kLow, F::kClose, F::kVolume, F::kVolume};

constexpr LineFields kSymbolPartsHlcvOi{F::kSymbol, F::kMonth, F::kDay, F::kYear, F::kHigh,
                                        F::kLow,    F::kClose, F::kVolume, F::kOpen, F::kOpenInterest};
constexpr LineFields kSymbolDateOhlcvOi{F::kSymbol, F::kDate,  F::kOpen,   F::kHigh,
                                        F::kLow,    F::kClose, F::kVolume, F::kOpenInterest};

// Scan texts of the message file (the built-in ones sit in core/messages.cpp).
constexpr int kScanSymbolDateOhlcvOi = 36912;
constexpr int kScanSymbolHlcv = 36913;
constexpr int kScanSymbolDateHlcv = 36914;
constexpr int kScanQuotedSymbolParts = 36915;
constexpr int kScanSymbolParts = 36916;
constexpr int kScanYmdHlcv = 36917;
constexpr int kScanQuotedMdyOhlcvOi = 36918;
constexpr int kScanMdyOhlcvOi = 36919;

// number, written, quoted,
//   readable, scan, quoted scan, scan text, read, fewest, most, date, symbol, value by column,
//   new security's fields
constexpr LineFormat kRows[] = {
    {0, {F::kSymbol, F::kDate, F::kHigh, F::kLow, F::kClose, F::kVolume}, true,  //
     true, kScanSymbolParts, kScanQuotedSymbolParts, nullptr, kSymbolPartsHlcvOi, 8, 8, LineDate::kParts,
     LineSymbol::kInLine, false, 5},
    {1, {F::kSymbol, F::kDate, F::kHigh, F::kLow, F::kClose, F::kVolume, F::kOpen, F::kZero}, true,  //
     true, kScanSymbolParts, kScanQuotedSymbolParts, nullptr, kSymbolPartsHlcvOi, 10, 10, LineDate::kParts,
     LineSymbol::kInLine, false, 7},
    {2, {F::kSymbol, F::kDate, F::kHigh, F::kLow, F::kClose, F::kVolume}, false,  //
     true, kScanSymbolDateHlcv, 0, nullptr, {F::kSymbol, F::kDate, F::kHigh, F::kLow, F::kClose, F::kVolume}, 6, 6,
     LineDate::kWhole, LineSymbol::kInLine, false, 5},
    {3, {F::kSymbol, F::kDate, F::kOpen, F::kHigh, F::kLow, F::kClose, F::kVolume, F::kZero}, false,  //
     true, kScanSymbolDateOhlcvOi, 0, nullptr, kSymbolDateOhlcvOi, 7, 8, LineDate::kWhole, LineSymbol::kInLine,
     false, 7},
    {4, {F::kSymbol, F::kClose}, false,  //
     false, 0, 0, nullptr, kNone, 0, 0, LineDate::kParts, LineSymbol::kInLine, false, 5},
    {5, kFallback, false,  //
     false, 0, 0, nullptr, kNone, 0, 0, LineDate::kWhole, LineSymbol::kInLine, false, 5},
    {6, kFallback, false,  //
     true, kScanSymbolHlcv, 0, nullptr, {F::kSymbol, F::kHigh, F::kLow, F::kClose, F::kVolume}, 5, 5,
     LineDate::kFileName, LineSymbol::kInLine, false, 5},
    {7, kFallback, false,  //
     true, kScanMdyOhlcvOi, kScanQuotedMdyOhlcvOi, nullptr,
     {F::kMonth, F::kDay, F::kYear, F::kOpen, F::kHigh, F::kLow, F::kClose, F::kVolume, F::kOpenInterest}, 9, 9,
     LineDate::kParts, LineSymbol::kFileName, false, 7},
    {8, kFallback, false,  //
     true, kScanYmdHlcv, 0, nullptr, {F::kYear, F::kMonth, F::kDay, F::kHigh, F::kLow, F::kClose, F::kVolume}, 7, 7,
     LineDate::kParts, LineSymbol::kFileName, false, 5},
    {9, kFallback, false,  //
     true, kScanSymbolDateOhlcvOi, 0, nullptr, kSymbolDateOhlcvOi, 7, 8, LineDate::kWhole, LineSymbol::kInLine,
     false, 7},
    // An index series: a date, then the one value of the run's column.
    {99, kFallback, false,  //
     true, 0, 0, "%02d/%02d/%02d", {F::kMonth, F::kDay, F::kYear}, 3, 3, LineDate::kParts, LineSymbol::kRunOption,
     true, 5},
};

// A part of a date code as two digits: its pair of hexadecimal digits,
// which are the decimal digits of the date. The year keeps its last two
// digits: after 1999 the code's year has three (0x126), and readers of these
// lines know only two.
void AppendDatePart(std::string& out, int32_t code, int shift) { AppendHex(out, (uint32_t(code) >> shift) & 0xFF, 0, 2); }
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
    case F::kOpen: AppendFixed(out, q.open, 3); break;
    case F::kHigh: AppendFixed(out, q.high, 3); break;
    case F::kLow: AppendFixed(out, q.low, 3); break;
    case F::kClose: AppendFixed(out, q.close, 3); break;
    // A captured quote has no open interest: the volume stands in for it,
    // as it does in the user's formats.
    case F::kVolume:
    case F::kOpenInterest: AppendFixed(out, q.volume, 0); break;
    case F::kZero: AppendFixed(out, 0.0, 0); break;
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
  return row && row->readable && row->date == LineDate::kFileName;
}

void AppendQuoteLine(std::string& out, int number, const std::string& symbol, const CapturedQuote& quote) {
  const LineFormat* row = FindLineFormat(number);
  const LineFields& fields = row ? row->written : kFallback;
  const bool quoted = row && row->quoted;
  for (int i = 0; i < fields.count; ++i) {
    if (i > 0) out.push_back(',');
    AppendValue(out, fields.at[i], quoted, symbol, quote);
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
