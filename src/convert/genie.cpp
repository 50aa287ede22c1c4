#include "convert/genie.h"

#include <cctype>
#include <cstring>

#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/scan_text.h"
#include "convert/services.h"
#include "core/console.h"
#include "platform/text.h"

namespace convert {

namespace {

constexpr const char* kTableHeader = "Tick  Description               TP C";
constexpr const char* kWelcome = "Welcome to GEnie Quotes";
constexpr const char* kCusipHeader =
    "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION";
constexpr const char* kPagingPrompt = "Press <RETURN> or <S>croll?";
constexpr size_t kLayoutColumn = 45;
constexpr size_t kTypeColumn = 32;
constexpr size_t kClassColumn = 35;
constexpr size_t kQuoteColumn = 37;
constexpr size_t kTickerColumn = 11;
constexpr size_t kSymbolMax = 8;

std::string ScreenText(const std::string& line) { return ::convert::ScreenText(line.data(), int(line.size())); }

// A ticker that does not fit stays out, and is said, rather than being cut
// into another issue's symbol.
bool CopySymbol(Conversion& conv, CapturedQuote& q, const std::string& symbol) {
  if (!UsableSymbol(conv, symbol, kSymbolMax)) return false;
  std::memcpy(q.symbol, symbol.data(), symbol.size());
  return true;
}

// "921127, 12345, 61.5, 60.25, 61": the date's digits (read as hexadecimal,
// so that they are the date code), volume, high, low, close.
bool ReadDayLine(const std::string& text, unsigned long& code, CapturedQuote& q) {
  size_t p = 0;
  while (p < text.size() && IsScanSpace(text[p])) ++p;
  size_t start = p;
  code = 0;
  while (p < text.size() && std::isxdigit(static_cast<unsigned char>(text[p]))) {
    // More than eight digits is no date; stop before the value overflows.
    if (p - start == 8) return false;
    char c = text[p++];
    int digit = c <= '9' ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    code = code * 16 + unsigned(digit);
  }
  if (p == start) return false;
  TextScanner s(text.c_str() + p, text.size() - p);
  return s.Literal(',') && s.Float(q.volume) && s.Literal(',') && s.Float(q.high) &&
         s.Literal(',') && s.Float(q.low) && s.Literal(',') && s.Float(q.close);
}

enum class LineResult { kNotRead, kRead, kBadDate };

// One quote line of the table in the header's layout.
LineResult ReadTableLine(Conversion& conv, const std::string& line, char layout, const std::string& ticker) {
  CapturedQuote q;
  int32_t month = 0, day = 0;
  const char* text = From(line, kQuoteColumn);
  TextScanner s(text, std::strlen(text));
  if (!(s.Long(month) && s.Literal('/') && s.Long(day))) return LineResult::kNotRead;
  switch (layout) {
    case 'B':
      if (!(s.Float(q.low) && s.Float(q.high) && s.Float(q.volume))) return LineResult::kNotRead;
      q.close = q.high;
      break;
    case 'H':
      if (!(s.Float(q.high) && s.Float(q.low) && s.Float(q.close) && s.Float(q.volume)))
        return LineResult::kNotRead;
      break;
    default: {  // 'N'
      float price, other;
      if (!(s.Float(price) && s.Float(other))) return LineResult::kNotRead;
      q.high = q.low = q.close = price;
      q.volume = 0;
      break;
    }
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return LineResult::kBadDate;
  conv.run.today = core::TodayFromClock();
  // The table shows no year. A December row read in January is last
  // December's, never a day in the future.
  int year = conv.run.today.year - (month > conv.run.today.month ? 1 : 0);
  q.date = MakeDateCode(year, month, day);
  conv.currentDateCode = q.date;
  if (q.close == 0 && q.high >= q.low && q.high != 0) q.close = q.high;
  q.open = q.close;
  if (CopySymbol(conv, q, ticker) && CalendarDayOrSay(conv, ticker, year, month, day) && CheckQuote(conv, q))
    AddQuote(conv, q);
  return LineResult::kRead;
}

}  // namespace

bool GenieDayCode(unsigned long code, int& year, int& month, int& day) {
  // The line's YYMMDD digits were read as hexadecimal; a digit above 9 means
  // the field was no date at all.
  for (unsigned long v = code; v != 0; v >>= 4)
    if ((v & 0xF) > 9) return false;
  day = int((code & 0xF) + 10 * ((code >> 4) & 0xF));
  month = int(((code >> 8) & 0xF) + 10 * ((code >> 12) & 0xF));
  year = 0;
  for (unsigned long v = code >> 16, scale = 1; v != 0; v >>= 4, scale *= 10)
    year += int((v & 0xF) * scale);
  if (year < 60) year += 100;               // two digits: 2000 to 2059
  else if (year >= 1900 && year < 2100) year -= 1900;
  else if (year >= 200) return false;
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string GenieTableTicker(const std::string& line) {
  size_t end = line.find_first_of(" \t\r\n");
  std::string ticker = line.substr(0, end);
  char type = At(line, kTypeColumn);
  char cls = At(line, kClassColumn);
  if (type == ' ') {
    if (cls != ' ') ticker.push_back(cls);
  } else if (type == 'P') {
    ticker.push_back('.');
    if (cls != ' ') ticker.push_back(cls);
  } else if (type == 'W') {
    ticker.push_back('.');
    ticker.push_back(At(line, kTypeColumn));
    ticker.push_back(At(line, kTypeColumn + 1));
  }
  return ticker;
}

bool GenieTableParse(Conversion& conv, const char* line, int length) {
  std::string header = ScreenText(line, length);
  if (header.size() < std::strlen(kTableHeader) || !StartsWith(header, "Tick")) return false;
  char layout = At(header, kLayoutColumn);
  // An unknown layout is told before any line is taken, so that the lines
  // after the header are still offered to the parsers.
  if (layout != 'B' && layout != 'H' && layout != 'N') {
    core::ConsolePrint("%s\n", kGenieFormatChanged);
    return false;
  }
  std::string ticker;
  for (int n = 0; n < 2; ++n) {
    std::string quoteLine;
    if (!ReadCaptureLine(conv.capture, quoteLine)) return false;
    quoteLine = ScreenText(quoteLine);
    // The download answers the paging prompt, so it may stand between a
    // header and its quote lines; it is no quote line (no symbol "Press").
    if (StartsWith(quoteLine, kPagingPrompt)) {
      --n;
      continue;
    }
    if (n == 0) ticker = GenieTableTicker(quoteLine);
    LineResult r = ReadTableLine(conv, quoteLine, layout, ticker);
    if (r == LineResult::kBadDate) return false;
    if (n == 1) return r == LineResult::kRead;
  }
  return false;
}

bool GenieTableRecognise(Conversion& conv, const char* line, int length) {
  return GenieTableParse(conv, line, length);
}

bool GenieQuotesParse(Conversion& conv, const char* line, int length) {
  std::string text = ScreenText(line, length);
  if (StartsWith(text, kWelcome)) {
    conv.genieQuotes.phase = 1;
    return true;
  }
  if (StartsWith(text, kCusipHeader)) {
    conv.genieQuotes.phase = 3;
    return true;
  }
  if (conv.genieQuotes.phase == 3) {
    std::string ticker;
    TextScanner s(From(text, kTickerColumn), std::strlen(From(text, kTickerColumn)));
    if (!s.Word(ticker)) return false;
    ticker = platform::UpperCase(ticker, platform::Letters::kLocale);
    conv.genieQuotes.ticker = ticker;
    conv.genieQuotes.phase = 4;
    return true;
  }
  if (conv.genieQuotes.phase == 4) {
    unsigned long code;
    CapturedQuote q;
    if (!ReadDayLine(text, code, q)) return false;
    int year, month, day;
    if (!GenieDayCode(code, year, month, day)) return true;
    q.date = MakeDateCode(year, month, day);
    conv.currentDateCode = q.date;
    q.open = q.close;
    const std::string& ticker = conv.genieQuotes.ticker;
    if (CopySymbol(conv, q, ticker) && CalendarDayOrSay(conv, ticker, year, month, day) && CheckQuote(conv, q))
      AddQuote(conv, q);
    return true;
  }
  return false;
}

bool GenieQuotesRecognise(Conversion& conv, const char* line, int length) {
  // An earlier capture that ended after its CUSIP header left no ticker
  // line for this one: any line with a word at column 11 would do for one.
  if (conv.genieQuotes.phase == 3) {
    std::string text = ScreenText(line, length);
    if (!StartsWith(text, kWelcome) && !StartsWith(text, kCusipHeader)) return false;
  }
  return GenieQuotesParse(conv, line, length);
}

}  // namespace convert
