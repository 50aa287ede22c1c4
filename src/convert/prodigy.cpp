#include "convert/prodigy.h"

#include <cctype>
#include <cstring>

#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/scan_text.h"
#include "convert/services.h"

namespace convert {

namespace {

// The line buffer: every line is seen padded with blanks to this width.
constexpr size_t kBufferWidth = 94;
constexpr size_t kSymbolMax = 7;
constexpr int kField = 11;
constexpr const char* kStockLineChars = "0123456789*/+- \n";

// Page markers in the order they are tried, with the page kind each selects.
struct PageMarker {
  int message;
  int pageKind;
};
constexpr PageMarker kMarkers[] = {
    {38916, 3}, {38917, 3}, {38914, 4}, {38915, 4}, {38918, 5}, {38976, 6}, {38977, 7},
};
constexpr int kFundPage = 5;
constexpr int kIndexPage = 6;
constexpr int kAveragesPage = 7;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The line as the page showed it: without its line end, form feeds as
// blanks, padded with blanks to the buffer's width.
std::string PageBuffer(const char* line, int length) {
  std::string text(line, length > 0 ? size_t(length) : 0);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  for (char& c : text)
    if (c == '\f') c = ' ';
  text.resize(kBufferWidth, ' ');
  return text;
}

// Length as the driver counts it (newline included), after a CR of a CR LF
// end, which the capture reader normally drops already.
int LineLength(const char* line, int length) {
  if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') return length - 1;
  return length;
}

float Price(const std::string& buffer, size_t column) {
  return ReadPriceField(buffer.c_str() + column, kField);
}

// The symbol word at `column` ("%7s"): at most 7 characters, and a longer
// word is no symbol rather than a cut one. `end` is left after it.
bool SymbolWord(const std::string& buffer, size_t column, std::string& symbol, size_t& end) {
  TextScanner s(buffer.c_str() + column, buffer.size() - column);
  if (!s.Word(symbol, kSymbolMax + 1) || symbol.size() > kSymbolMax) return false;
  end = column + s.Position();
  return true;
}

bool IsBlankFrom(const std::string& buffer, size_t column, size_t width) {
  for (size_t i = column; i < column + width && i < buffer.size(); ++i)
    if (buffer[i] != ' ') return false;
  return true;
}

void SetSymbol(CapturedQuote& q, const std::string& symbol) {
  std::memset(q.symbol, 0, sizeof q.symbol);
  std::memcpy(q.symbol, symbol.data(), symbol.size() < 8 ? symbol.size() : 8);
}

bool HeaderLine(Conversion& conv, const std::string& buffer) {
  size_t p = buffer.find('P');
  if (p == std::string::npos || buffer.compare(p, 7, "PRODIGY") != 0) return false;
  size_t i = buffer.find('i', p);
  const std::string& word = ProdigyText(conv, kProdigyHeaderWord);
  if (i == std::string::npos || word.empty() || buffer.compare(i, word.size(), word) != 0)
    return false;
  int v[5];
  std::string ampm;
  if (!ScanProdigyHeader(ProdigyText(conv, kProdigyScanFormat), buffer.substr(i + word.size()), v, ampm))
    return false;
  int hour = v[3];
  // The clock shows 12 for both noon and midnight.
  if (ampm == "PM" && hour < 12) hour += 12;
  else if (ampm == "AM" && hour == 12) hour = 0;
  int32_t code = TradingDateCode(v[2], v[0], v[1], hour, v[4]);
  if (code == 0) return false;
  conv.currentDateCode = code;
  return true;
}

// A stock line whose symbol word is longer than a symbol: said when the
// rest of the line reads as a stock line, so that the quote does not go
// missing in silence; any other text line is passed over.
void SayLongStockSymbol(Conversion& conv, const std::string& b, size_t column) {
  TextScanner s(b.c_str() + column, b.size() - column);
  std::string word;
  if (!s.Word(word) || word.size() <= kSymbolMax) return;
  for (char c : word)
    if (std::islower(static_cast<unsigned char>(c))) return;
  if (b.find_first_not_of(kStockLineChars, column + s.Position()) != std::string::npos) return;
  if (conv.currentDateCode == 0 || Price(b, 10) < 0) return;
  UsableSymbol(conv, word, kSymbolMax);
}

bool StockLine(Conversion& conv, const std::string& b) {
  if (!(IsLetter(b[0]) || b[0] == '&' || (IsDigit(b[0]) && IsLetter(b[1])))) return false;
  std::string symbol;
  size_t end;
  size_t column = b.compare(0, 2, "B.") == 0 ? 2 : 0;
  if (!SymbolWord(b, column, symbol, end)) {
    SayLongStockSymbol(conv, b, column);
    return false;
  }
  for (char c : symbol)
    if (std::islower(static_cast<unsigned char>(c))) return false;
  if (b.find_first_not_of(kStockLineChars, end) != std::string::npos) return false;
  // Before any page header there is no day to give the quote.
  if (conv.currentDateCode == 0) return false;

  CapturedQuote q;
  q.date = conv.currentDateCode;
  bool noVolume = b.find('/', 70) != std::string::npos || IsBlankFrom(b, 64, kField);
  if (!noVolume) {
    q.volume = Price(b, 64);
    if (q.volume < 0) return false;
  }
  q.volume /= 100;
  q.close = Price(b, 10);
  if (q.close > 0) {
    q.high = Price(b, 40);
    q.low = Price(b, 51);
    q.open = Price(b, 29);
    if (noVolume && q.high < 0 && q.low < 0) q.high = q.low = q.open = q.close;
    // A blank open is no price of the day.
    if (q.open < 0) q.open = q.close;
  } else {
    q.high = Price(b, 29);
    q.low = Price(b, 18);
    q.close = q.open = q.high;
  }
  SetSymbol(q, symbol);
  if (!CheckQuote(conv, q)) return false;
  AddQuote(conv, q);
  return true;
}

bool FundLine(Conversion& conv, std::string b) {
  std::string symbol;
  size_t end;
  if (!SymbolWord(b, 0, symbol, end)) return false;
  if (symbol.back() != 'X' && symbol.back() != 'Z') return false;
  if (conv.currentDateCode == 0) return false;
  size_t star = b.find('*');
  if (star != std::string::npos) b[star] = ' ';
  TextScanner s(b.c_str() + 7, b.size() - 7);
  float price;
  if (!s.Float(price)) return false;
  CapturedQuote q;
  q.date = conv.currentDateCode;
  q.high = q.low = q.close = price;
  SetSymbol(q, symbol);
  AddQuote(conv, q);
  return true;
}

// At most `width` digits after blanks ("%02d"); `digits` tells how many.
bool ShortInt(TextScanner& s, int width, int& value, int* digits = nullptr) {
  s.SkipSpace();
  int n = 0;
  value = 0;
  while (n < width && !s.AtEnd() && IsDigit(*s.Rest())) {
    value = value * 10 + (*s.Rest() - '0');
    s.Literal(*s.Rest());
    ++n;
  }
  if (digits != nullptr) *digits = n;
  return n > 0;
}

void AddIndexQuote(Conversion& conv, const std::string& symbol, int32_t date, float price) {
  CapturedQuote q;
  q.date = date;
  q.high = q.low = q.close = q.open = price;
  SetSymbol(q, symbol);
  AddQuote(conv, q);
}

bool IndexLine(Conversion& conv, const std::string& b) {
  std::string symbol;
  size_t end;
  if (!SymbolWord(b, 0, symbol, end) || symbol[0] != '&') return false;
  const char* values = b.c_str() + 7;
  size_t length = b.size() - 7;
  {
    TextScanner s(values, length);
    float close;
    int month, day, year;
    if (s.Float(close) && ShortInt(s, 2, month) && s.Literal('/') && ShortInt(s, 2, day) &&
        s.Literal('/') && ShortInt(s, 2, year)) {
      // A year written in full is that year, not 19 or 20 and two digits
      // left over.
      int rest = 0, restDigits = 0;
      if (!s.AtEnd() && IsDigit(*s.Rest()) && ShortInt(s, 2, rest, &restDigits))
        for (int i = 0; i < restDigits; ++i) year *= 10;
      year += rest;
      if (year >= 1900) year -= 1900;
      else if (year < 60) year += 100;
      if (month < 1 || month > 12 || day < 1 || day > 31) return false;
      AddIndexQuote(conv, symbol, MakeDateCode(year, month, day), close);
      return true;
    }
  }
  if (conv.currentDateCode == 0) return false;
  TextScanner s(values, length);
  float v[4];
  int n = 0;
  while (n < 4 && s.Float(v[n])) ++n;
  if (n != 1 && n != 4) return false;
  float close = v[0];
  if (n == 4) {
    std::string tail = symbol.size() > 3 ? symbol.substr(3) : std::string();
    // Totals that break down into advancing, declining and unchanged parts;
    // the volumes are in thousands.
    float scale = tail == "VL" ? 1000.0f : tail == "IT" ? 1.0f : 0.0f;
    if (scale != 0) {
      AddIndexQuote(conv, symbol + "A", conv.currentDateCode, v[1] / scale);
      AddIndexQuote(conv, symbol + "D", conv.currentDateCode, v[2] / scale);
      AddIndexQuote(conv, symbol + "U", conv.currentDateCode, v[3] / scale);
      close /= scale;
    }
  }
  AddIndexQuote(conv, symbol, conv.currentDateCode, close);
  return true;
}

bool AveragesLine(Conversion& conv, const std::string& b) {
  std::string symbol;
  size_t end;
  if (!SymbolWord(b, 0, symbol, end) || symbol[0] != '&') return false;
  if (conv.currentDateCode == 0) return false;
  TextScanner s(b.c_str() + 7, b.size() - 7);
  float close, change;
  CapturedQuote q;
  if (!(s.Float(close) && s.Float(change) && s.Float(q.open) && s.Float(q.high) && s.Float(q.low)))
    return false;
  q.close = close;
  q.date = conv.currentDateCode;
  SetSymbol(q, symbol);
  AddQuote(conv, q);
  return true;
}

}  // namespace

bool ScanProdigyHeader(const std::string& format, const std::string& text, int values[5],
                       std::string& word) {
  TextScanner s(text);
  std::string stored;  // the conversions that stored a value, in order
  size_t f = 0;
  while (f < format.size()) {
    char c = format[f];
    if (IsScanSpace(c)) {
      s.SkipSpace();
      ++f;
      continue;
    }
    if (c != '%') {
      if (!s.Literal(c)) break;
      ++f;
      continue;
    }
    ++f;
    if (f < format.size() && format[f] == '%') {
      s.SkipSpace();
      if (!s.Literal('%')) break;
      ++f;
      continue;
    }
    bool suppress = f < format.size() && format[f] == '*';
    if (suppress) ++f;
    int width = 0;
    while (f < format.size() && IsDigit(format[f]) && width < 1000) width = width * 10 + (format[f++] - '0');
    while (f < format.size() && (format[f] == 'h' || format[f] == 'l')) ++f;
    if (f >= format.size()) return false;
    char conversion = format[f++];
    if (conversion == 'd' || conversion == 'i' || conversion == 'u') {
      int32_t v;
      if (width > 0) {
        int w;
        if (!ShortInt(s, width > 9 ? 9 : width, w)) break;
        v = w;
      } else if (!s.Long(v)) {
        break;
      }
      if (suppress) continue;
      if (stored.size() >= 5) return false;
      values[stored.size()] = int(v);
      stored.push_back('d');
    } else if (conversion == 's') {
      std::string w;
      // The word is the AM/PM mark; a longer word is cut as "%2s" would.
      if (!s.Word(w, width > 0 ? size_t(width) : 16)) break;
      if (suppress) continue;
      if (stored != "ddddd") return false;
      word = w;
      stored.push_back('s');
    } else {
      return false;
    }
  }
  return stored == "ddddds";
}

int32_t TradingDateCode(int year, int month, int day, int hour, int minute) {
  if (year < 0) return 0;
  if (year < 60) year += 100;
  else if (year >= 1900) year -= 1900;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 0 || year > 8099 || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] || hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return 0;
  int fullYear = year + 1900;
  bool leap = (fullYear % 4 == 0 && fullYear % 100 != 0) || fullYear % 400 == 0;
  if (month == 2 && day == 29 && !leap) return 0;

  // Days since 1970-01-01 of the civil date, and back.
  auto daysFromCivil = [](int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return long(era) * 146097 + doe - 719468;
  };
  long days = daysFromCivil(fullYear, month, day);
  double timeOfDay = hour + minute / 60.0;
  for (;;) {
    int weekday = int(((days % 7) + 11) % 7);  // 0 Sunday; 1970-01-01 was a Thursday
    if (timeOfDay < 9.5) {
      --days;
      timeOfDay = 23 + 59 / 60.0;
    } else if (weekday == 0 || weekday == 6) {
      --days;
    } else {
      break;
    }
  }
  long z = days + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  const int y = int(yoe + era * 400 + (m <= 2));
  return MakeDateCode(y - 1900, m, d);
}

namespace {

bool PageStart(Conversion& conv, const std::string& buffer) {
  if (HeaderLine(conv, buffer)) return true;
  for (const PageMarker& m : kMarkers) {
    const std::string& marker = ProdigyText(conv, m.message);
    if (!marker.empty() && buffer.compare(0, marker.size(), marker) == 0) {
      conv.pageKind = m.pageKind;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ProdigyPageStart(Conversion& conv, const char* line, int length) {
  if (LineLength(line, length) > kMaxProdigyLine) return false;
  return PageStart(conv, PageBuffer(line, length));
}

bool ProdigyParse(Conversion& conv, const char* line, int length) {
  if (LineLength(line, length) > kMaxProdigyLine) return false;
  std::string buffer = PageBuffer(line, length);
  if (PageStart(conv, buffer)) return true;
  switch (conv.pageKind) {
    case 0: return false;
    case kFundPage: return FundLine(conv, buffer);
    case kIndexPage: return IndexLine(conv, buffer);
    case kAveragesPage: return AveragesLine(conv, buffer);
    default: return StockLine(conv, buffer);
  }
}

bool ProdigyRecognise(Conversion& conv, const char* line, int length) {
  return ProdigyParse(conv, line, length);
}

}  // namespace convert
