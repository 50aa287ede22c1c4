// The converted quote file's lines: the quote order and the writer that
// keeps one line per symbol and day.
#include "convert/driver.h"

#include <cstring>

#include "convert/ascii_format.h"
#include "convert/line_formats.h"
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

// DOS text file: every line ends in CR LF. Lines are gathered and handed
// to the writer a block at a time; the writer keeps the first failure.
class TextWriter {
 public:
  explicit TextWriter(platform::FileWriter& out) : out_(out) { block_.reserve(kBlock + 256); }
  ~TextWriter() { Flush(); }
  void Line(const std::string& text) {
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
      block_.append(text, from, nl - from);
      block_ += "\r\n";
    }
    block_.append(text, from, std::string::npos);
    if (block_.size() >= kBlock) Flush();
  }
  void Flush() {
    if (!block_.empty()) out_.Write(block_);
    block_.clear();
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  platform::FileWriter& out_;
  std::string block_;
};

bool SameSymbolAndDay(const CapturedQuote& a, const CapturedQuote& b) {
  return std::strncmp(a.symbol, b.symbol, sizeof a.symbol) == 0 && a.date == b.date;
}

}  // namespace

int WriteConvertedQuotes(VirtualArray* table, platform::FileWriter& out) {
  if (table == nullptr || !out.IsOpen()) return 0;
  bool userFormat = core::gConfig.formatFile[0] != '\0';
  int count = int(table->count);
  int written = 0;
  TextWriter writer(out);
  std::string line;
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
      writer.Line(WriteFormattedLine(symbol, record) + "\n");
    } else {
      line.clear();
      AppendQuoteLine(line, core::gConfig.asciiOutputFormat, symbol, first);
      writer.Line(line);
    }
    ++written;
    i = next;
  }
  return written;
}

}  // namespace convert
