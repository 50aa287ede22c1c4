// The converted quote file's lines: the quote order, the line formats and
// the writer that keeps one line per symbol and day.
#include "convert/driver.h"

#include <cstring>

#include <fmt/printf.h>

#include "convert/ascii_format.h"
#include "core/config.h"

namespace convert {

int CompareQuotes(const CapturedQuote& a, const CapturedQuote& b) {
  int bytes = std::strncmp(a.symbol, b.symbol, sizeof a.symbol);
  if (bytes != 0) return bytes;
  if (a.date != b.date) return a.date < b.date ? -1 : 1;
  if (a.volume > b.volume) return -1;
  if (a.volume < b.volume) return 1;
  return 1;  // never "equal": the first operand goes after the second
}

std::string WrittenSymbol(const CapturedQuote& quote) {
  std::string s(quote.symbol, strnlen(quote.symbol, 8));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

namespace {

// Month, day and year of a date code as two digits each. The year keeps
// its last two digits: after 1999 the code's year has three (0x126), and
// readers of these lines know only MM/DD/YY.
std::string SlashDate(int32_t code) {
  unsigned month = (uint32_t(code) >> 8) & 0xFF;
  unsigned day = uint32_t(code) & 0xFF;
  unsigned year = (uint32_t(code) >> 16) & 0xFF;
  return fmt::sprintf("%.2x/%.2x/%.2x", month, day, year);
}

unsigned long Hex(int32_t code) { return static_cast<unsigned long>(uint32_t(code)); }

}  // namespace

std::string FormatQuoteLine(int format, const std::string& symbol, const CapturedQuote& q) {
  double high = q.high, low = q.low, close = q.close, open = q.open, volume = q.volume;
  switch (format) {
    case 0:
      return fmt::sprintf("\"%s\",\"%s\",%.3f,%.3f,%.3f,%.0f\n", symbol, SlashDate(q.date), high, low,
                          close, volume);
    case 1:
      return fmt::sprintf("\"%s\",\"%s\",%.3f,%.3f,%.3f,%.0f,%.3f,%.0f\n", symbol, SlashDate(q.date),
                          high, low, close, volume, open, 0.0);
    case 2:
      return fmt::sprintf("%s,%6lx,%.3f,%.3f,%.3f,%.0f\n", symbol, Hex(q.date), high, low, close,
                          volume);
    case 3:
      return fmt::sprintf("%s,%6lx,%.3f,%.3f,%.3f,%.3f,%.0f,%.0f\n", symbol, Hex(q.date), open, high,
                          low, close, volume, 0.0);
    case 4:
      return fmt::sprintf("%s,%.3f\n", symbol, close);
    default:
      return fmt::sprintf("%s,%6lx,%.3f,%.3f,%.3f,%.3f,%.0f,%.0f\n", symbol, Hex(q.date), open, high,
                          low, close, volume, volume);
  }
}

namespace {

void WriteText(std::FILE* out, const std::string& text) {
  // DOS text file: every line ends in CR LF.
  std::string crlf;
  crlf.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  std::fwrite(crlf.data(), 1, crlf.size(), out);
}

bool SameSymbolAndDay(const CapturedQuote& a, const CapturedQuote& b) {
  return std::strncmp(a.symbol, b.symbol, sizeof a.symbol) == 0 && a.date == b.date;
}

}  // namespace

int WriteConvertedQuotes(VirtualArray* table, std::FILE* out) {
  if (table == nullptr || out == nullptr) return 0;
  bool userFormat = core::gConfig.formatFile[0] != '\0';
  int count = int(table->count);
  int written = 0;
  for (int i = 0; i < count;) {
    CapturedQuote first;
    std::memcpy(&first, VaGet(table, i), sizeof first);
    first.symbol[8] = '\0';
    int next = i + 1;
    while (next < count) {
      CapturedQuote other;
      std::memcpy(&other, VaGet(table, next), sizeof other);
      other.symbol[8] = '\0';
      if (!SameSymbolAndDay(first, other)) break;
      ++next;
    }
    std::string symbol = WrittenSymbol(first);
    if (userFormat) {
      io::QuoteRecord record;
      record.date = float(DateCodeDigits(first.date));
      record.high = first.high;
      record.low = first.low;
      record.close = first.close;
      record.volume = first.volume;
      record.open = first.open;
      record.openInterest = first.volume;
      WriteText(out, WriteFormattedLine(symbol, record) + "\n");
    } else {
      WriteText(out, FormatQuoteLine(core::gConfig.asciiOutputFormat, symbol, first));
    }
    ++written;
    i = next;
  }
  return written;
}

}  // namespace convert
