/*
 * Reads fixed-column table rows into quotes. The header line must come first: it sets the flag
 * that admits rows and stores today's date, from which each row's missing year is worked out. A
 * row passes through symbol, numbers and date in turn, and a failure at any step rejects it before
 * a quote is added.
 */
#include "convert/ticker_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/scan_text.h"
#include "convert/services.h"

namespace convert {

namespace {

constexpr const char* kHeader =
    " Ticker   Volume      High       Low      Last     Change    Update";
constexpr int kMinLine = 10;
constexpr size_t kSymbolColumn = 1;
constexpr size_t kSymbolWidth = 8;
constexpr size_t kNumbersColumn = 9;
constexpr size_t kUpdateColumn = 62;

}  // namespace

bool TickerTableParse(Conversion& conv, const char* line, int length) {
  std::string text = ScreenText(line, length);
  if (text.size() < size_t(kMinLine)) return false;
  if (text.compare(0, std::strlen(kHeader), kHeader) == 0) {
    conv.tickerTable.seen = true;
    conv.run.today = core::TodayFromClock();
    return true;
  }
  if (!conv.tickerTable.seen) return false;

  // The symbol column up to a line end, without its trailing blanks.
  const char* column = From(text, kSymbolColumn);
  const size_t room = std::min(kSymbolWidth, text.size() - size_t(column - text.c_str()));
  size_t size = 0;
  while (size < room && column[size] != '\r' && column[size] != '\n') ++size;
  while (size > 0 && (column[size - 1] == ' ' || column[size - 1] == '\t')) --size;
  if (size == 0) return false;
  std::string symbol(column, size);

  CapturedQuote q;
  TextScanner numbers(From(text, kNumbersColumn), std::strlen(From(text, kNumbersColumn)));
  // The scans run in the header's order, from Volume to Last. Change is not read; the date has a
  // scanner of its own, starting at its column.
  if (!(numbers.Float(q.volume) && numbers.Float(q.high) && numbers.Float(q.low) &&
        numbers.Float(q.close)))
    return false;
  int32_t month, day;
  TextScanner date(From(text, kUpdateColumn), std::strlen(From(text, kUpdateColumn)));
  if (!(date.Long(month) && date.Literal('/') && date.Long(day))) return false;
  // A date that is no day of the year would sort and store as nonsense.
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;

  // Rows show no year, so a month later than today's belongs to last year: 12/29 read in January
  // 1996 gives 1995.
  int year = conv.run.today.year - (month > conv.run.today.month ? 1 : 0);
  if (!CalendarDayOrSay(conv, symbol, year, month, day)) return false;
  q.date = MakeDateCode(year, month, day);
  conv.currentDateCode = q.date;
  // The table has no opening price, so the last price stands in for it.
  q.open = q.close;
  std::memcpy(q.symbol, symbol.data(), symbol.size());
  if (!CheckQuote(conv, q)) return false;
  AddQuote(conv, q);
  return true;
}

// Accepting a row here also adds its quote, so the same line must not be parsed again.
bool TickerTableRecognise(Conversion& conv, const char* line, int length) {
  return TickerTableParse(conv, line, length);
}

}  // namespace convert
