#include "convert/dowjones.h"

#include <cmath>
#include <limits>
#include <cstring>

#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/scan_text.h"
#include "convert/services.h"
#include "core/console.h"
#include "platform/text.h"
#include "platform/visible.h"

namespace convert {

namespace {

constexpr const char* kTradelineBanner = "                            TRADELINE (R)";
constexpr const char* kIssuePrefix = "Issue:  ";
constexpr int kPageBidAsked = 2;
constexpr int kPageHighLow = 3;
constexpr size_t kHqSymbolMax = 7;
constexpr size_t kSymbolMax = 8;
constexpr size_t kHqMinQuoteLine = 49;
// The //HQ fields start at columns 8, 20, 31 and 42 and are read over 12
// columns, except where that would reach the first column of the next
// field: a blank low or close must read as blank, not as the first digit
// of the close or the volume after it.
constexpr int kHqField = 12;
constexpr int kHqShortField = 11;
constexpr int kTradelineField = 11;
constexpr size_t kTradelinePrices = 28;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The price in a fixed field, read as blanks where the line is shorter.
float PriceField(const std::string& s, size_t column, int width) {
  std::string field;
  for (int i = 0; i < width; ++i) field.push_back(At(s, column + size_t(i)));
  return ReadPriceField(field.c_str(), width);
}

// The first word after `pos`, or "" when only blanks follow.
std::string WordAt(const std::string& s, size_t pos) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  size_t end = pos;
  while (end < s.size() && !IsBlank(s[end])) ++end;
  return s.substr(pos, end - pos);
}

// A two-digit year means 1960 to 2059; a four-digit year is a year.
int YearOfCapture(int year) {
  if (year >= 1900) return year - 1900;
  if (year < 60) return year + 100;
  return year;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The column titles of a //HQ table (" DATE  HIGH  LOW  CLOSE ..."), which
// say whether the two price columns after the date are high and low or bid
// and asked.
void NoteHqColumnTitles(Conversion& conv, const std::string& s) {
  std::string words[4];
  size_t pos = 0;
  for (std::string& w : words) {
    w = WordAt(s, pos);
    if (w.empty()) return;
    pos = s.find(w, pos) + w.size();
  }
  if (words[0] != "DATE" || words[3].compare(0, 5, "CLOSE") != 0) return;
  if (words[1] == "BID" && words[2] == "ASKED") conv.pageKind = kPageBidAsked;
  else if (words[1] == "HIGH" && words[2] == "LOW") conv.pageKind = kPageHighLow;
}

bool HqLine(Conversion& conv, const std::string& s) {
  if (StartsWith(s, "STOCK") && s.size() > 5 && IsBlank(s[5])) {
    std::string word = WordAt(s, 5).substr(0, kHqSymbolMax);
    if (!word.empty() && word != "QUOTE") {
      // The screen's word read as "%7s": a longer one keeps its first 7
      // characters, which the user's DOWJONES.XLT can map to a symbol of
      // their own; the quotes are never dropped for it.
      conv.hq.symbol = word;
      conv.hq.volumeDivisor = 1.0;
      conv.hq.issueSeen = true;
      return true;
    }
  }
  if (StartsWith(s, "INDUSTRIALS")) {
    bool rest = true;
    for (size_t i = 11; i < s.size(); ++i) rest = rest && IsBlank(s[i]);
    if (rest) {
      conv.hq.symbol = kIndustrialsSymbol;
      conv.hq.volumeDivisor = 0.1;
      conv.hq.issueSeen = true;
      return true;
    }
  }
  if (!conv.hq.issueSeen) return false;
  NoteHqColumnTitles(conv, s);

  if (s.size() < kHqMinQuoteLine || s[2] != '/' || s[5] != '/') return false;
  if (!IsDigit(s[0]) || !IsDigit(s[1]) || !IsDigit(s[3]) || !IsDigit(s[4]) || !IsDigit(s[6]) ||
      !IsDigit(s[7]))
    return false;
  int month = (s[0] - '0') * 10 + (s[1] - '0');
  int day = (s[3] - '0') * 10 + (s[4] - '0');
  int year = YearOfCapture((s[6] - '0') * 10 + (s[7] - '0'));
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;

  CapturedQuote q;
  q.date = MakeDateCode(year, month, day);
  bool bidAsked = conv.pageKind == kPageBidAsked;
  float at8 = PriceField(s, 8, kHqField);
  float at20 = PriceField(s, 20, kHqShortField);
  q.high = bidAsked ? at20 : at8;
  q.low = bidAsked ? at8 : at20;
  q.close = PriceField(s, 31, kHqShortField);
  if (q.close < 0) q.close = q.high;
  q.open = q.close;
  q.volume = PriceField(s, 42, kHqField);
  if (conv.hq.volumeDivisor != 1.0) {
    // Ten times a volume no float holds is no volume.
    double volume = q.volume / conv.hq.volumeDivisor;
    if (!(std::fabs(volume) <= double(std::numeric_limits<float>::max()))) return false;
    q.volume = float(volume);
  }
  if (q.high < 0 || q.low < 0 || q.volume < 0 || q.close < 0) return false;
  const std::string& symbol = conv.hq.symbol;
  if (symbol.empty() || !CalendarDayOrSay(conv, symbol, year, month, day)) return false;
  std::memcpy(q.symbol, symbol.data(), symbol.size());
  AddQuote(conv, q);
  return true;
}

// The line as it came, but its control characters shown, not acted on.
void TradelineReport(const std::string& s) {
  bool ends = !s.empty() && s.back() == '\n';
  std::string shown = platform::ShowControls(ends ? s.substr(0, s.size() - 1) : s, "", platform::Marked::kC0AndDelete);
  core::ConsolePrint(kTradelineCheck, shown + (ends ? "\n" : ""));
}

bool TradelineLine(Conversion& conv, const std::string& s) {
  if (s.size() < std::strlen(kIssuePrefix)) return false;
  if (conv.tradeline.phase == 0) {
    // The screen pads its lines with blanks; the banner is the same line.
    std::string body = s;
    while (!body.empty() && IsBlank(body.back())) body.pop_back();
    if (body != kTradelineBanner) return false;
    conv.tradeline.phase = 2;
    return true;
  }
  if (StartsWith(s, kIssuePrefix)) {
    std::string word = WordAt(s, std::strlen(kIssuePrefix));
    if (!word.empty()) {
      conv.tradeline.issue = platform::UpperCase(word, platform::Letters::kLocale);
      conv.tradeline.phase = 3;
      return true;
    }
  }
  if (conv.tradeline.phase != 3) return false;

  CapturedQuote q;
  int32_t month, day, year;
  TextScanner head(s);
  if (!(head.Long(month) && head.Literal('/') && head.Long(day) && head.Literal('/') &&
        head.Long(year) && head.Float(q.volume)))
    return false;
  if (std::strchr(From(s, kTradelinePrices), '/')) {
    q.high = PriceField(s, 28, kTradelineField);
    q.low = PriceField(s, 44, kTradelineField);
    q.close = PriceField(s, 57, kTradelineField);
  } else {
    TextScanner prices(From(s, kTradelinePrices), std::strlen(From(s, kTradelinePrices)));
    if (!(prices.Float(q.high) && prices.Float(q.low) && prices.Float(q.close))) return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0) {
    TradelineReport(s);
    return false;
  }
  // A longer issue is no symbol of ours: said, rather than stored under a
  // cut name that may be another issue's.
  if (!UsableSymbol(conv, conv.tradeline.issue, kSymbolMax)) return false;
  if (!CalendarDayOrSay(conv, conv.tradeline.issue, YearOfCapture(year), month, day)) return false;
  q.date = MakeDateCode(YearOfCapture(year), month, day);
  conv.currentDateCode = q.date;
  q.open = q.close;
  q.volume /= 100;
  std::memcpy(q.symbol, conv.tradeline.issue.data(), conv.tradeline.issue.size());
  if (!CheckQuote(conv, q)) {
    TradelineReport(s);
    return false;
  }
  AddQuote(conv, q);
  return true;
}

}  // namespace

bool HqParse(Conversion& conv, const char* line, int length) { return HqLine(conv, ScreenText(line, length)); }
bool HqRecognise(Conversion& conv, const char* line, int length) { return HqParse(conv, line, length); }

bool TradelineParse(Conversion& conv, const char* line, int length) {
  return TradelineLine(conv, ScreenText(line, length));
}
bool TradelineRecognise(Conversion& conv, const char* line, int length) {
  return TradelineParse(conv, line, length);
}

}  // namespace convert
