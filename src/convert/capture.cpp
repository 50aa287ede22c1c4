// What every parser shares: the dates, AddQuote's guard before the sink,
// the quote table a conversion's sink is, the validity check, the price
// reader and the capture that parsers read ahead in.
#include "convert/capture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "convert/conversion.h"
#include "convert/driver.h"
#include "convert/scan_text.h"
#include "convert/virtual_array.h"
#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "platform/visible.h"

namespace convert {

using namespace msg;

namespace {

// A capture is held one chunk at a time, so its size does not bound the memory used.
constexpr size_t kCaptureChunk = 65536;

// ProdigyText returns a reference, so its empty answer has to be an object that outlives the call.
const std::string kNoText;

}  // namespace

// ---- dates ----

namespace {

// Appends the decimal digits of `value` (at least two, as "%02d" writes
// them) to the code as hexadecimal digits; false once the code passes the
// largest one.
bool AppendDateDigits(uint64_t& code, int value) {
  unsigned digits[10];
  int n = 0;
  auto rest = unsigned(value);
  do {
    digits[n++] = rest % 10;
    rest /= 10;
  } while (rest != 0);
  if (n < 2) digits[n++] = 0;
  while (n > 0) {
    code = code * 16 + digits[--n];
    if (code > 0x7FFFFFFF) return false;
  }
  return true;
}

}  // namespace

int32_t MakeDateCode(int year, int month, int day) {
  if (year < 0) year = 0;
  if (month < 0) month = 0;
  if (day < 0) day = 0;
  // The code is the decimal digits of "%02d%02d%02d" read as hexadecimal,
  // built without the text: every quote of a capture makes one.
  if (year < 1000 && month < 100 && day < 100) {
    auto bcd = [](int v) { return uint32_t(v / 10 * 16 + v % 10); };
    uint32_t y = year < 100 ? bcd(year) : uint32_t(year / 100) << 8 | bcd(year % 100);
    return int32_t(y << 16 | bcd(month) << 8 | bcd(day));
  }
  uint64_t code = 0;
  if (!AppendDateDigits(code, year) || !AppendDateDigits(code, month) || !AppendDateDigits(code, day))
    return 0x7FFFFFFF;
  return int32_t(code);
}

// The way back from MakeDateCode: each hexadecimal digit is weighted as a decimal one, so 0x950307
// becomes the number 950307.
int32_t DateCodeDigits(int32_t code) {
  uint32_t bits = uint32_t(code);
  int64_t value = 0;
  int64_t scale = 1;
  for (int nibble = 0; nibble < 8; ++nibble) {
    value += int64_t((bits >> (4 * nibble)) & 0xF) * scale;
    scale *= 10;
  }
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return int32_t(value);
}

// The year comes back as years since 1900: 0x1000229 gives 100, 2 and 29. The parts are not
// checked against the calendar.
void SplitDateCode(int32_t code, int& year, int& month, int& day) {
  int32_t digits = DateCodeDigits(code);
  year = digits / 10000;
  month = digits / 100 % 100;
  day = digits % 100;
}

// The year counts from 1900, and the leap rule needs the full year: 100 is 2000 and has a 29
// February, 0 is 1900 and has none.
bool IsCalendarDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 0 || month < 1 || month > 12 || day < 1) return false;
  int fullYear = year + 1900;
  bool leap = (fullYear % 4 == 0 && fullYear % 100 != 0) || fullYear % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

// ---- symbols from outside ----

namespace {

// Says once per capture that a symbol was refused.
bool FirstRefusal(Conversion& conv, const std::string& symbol) {
  for (const std::string& s : conv.refusedSymbols)
    if (s == symbol) return false;
  conv.refusedSymbols.push_back(symbol);
  return true;
}

}  // namespace

bool UsableSymbol(Conversion& conv, const std::string& symbol, size_t maxChars) {
  if (platform::HasControl(symbol)) {
    if (FirstRefusal(conv, symbol))
      core::ConsolePrint(core::MessageText(kMsgSymbolControl), conv.captureName,
                         platform::ShowControls(symbol, "", platform::Marked::kC0AndDelete));
    return false;
  }
  if (symbol.size() > maxChars) {
    if (FirstRefusal(conv, symbol))
      core::ConsolePrint(core::MessageText(kMsgCapturedSymbolTooLong), conv.captureName, symbol, int(maxChars));
    return false;
  }
  return true;
}

bool CalendarDayOrSay(const Conversion& conv, const std::string& symbol, int year, int month, int day) {
  if (IsCalendarDate(year, month, day)) return true;
  core::ConsolePrint(core::MessageText(kMsgNoCalendarDay), conv.captureName,
                     platform::ShowControls(symbol, "", platform::Marked::kC0AndDelete), month, day);
  return false;
}

// ---- the guard and the quote table ----

int AddQuote(Conversion& conv, const CapturedQuote& quote) {
  std::string symbol(quote.symbol, strnlen(quote.symbol, kMaxSymbol));
  // The last guard for every parser: a symbol goes on into file names and
  // onto the screen.
  if (!UsableSymbol(conv, symbol)) return conv.quotes.Count();
  if (conv.latestDate != 0 && quote.date > conv.latestDate) {
    int year, month, day;
    SplitDateCode(quote.date, year, month, day);
    core::ConsolePrint(core::MessageText(kMsgAfterToday), conv.captureName, symbol, month, day, year + 1900);
    return conv.quotes.Count();
  }
  return conv.quotes.Add(quote);
}

bool QuoteTable::Open(int capacity) {
  Close();
  if (capacity < 0) capacity = 0;
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  array_ = VaCreate(uint16_t(capacity), uint16_t(sizeof(CapturedQuote)));
  return array_ != nullptr;
}

void QuoteTable::Close() {
  VaDestroy(array_);
  array_ = nullptr;
}

bool QuoteTable::Failed() const { return array_ != nullptr && array_->failed; }

const CapturedQuote* QuoteTable::At(int position) const {
  return static_cast<const CapturedQuote*>(VaGet(array_, position));
}

int QuoteTable::Count() const { return array_ ? int(array_->count) : 0; }

int QuoteTable::Add(const CapturedQuote& quote) {
  if (array_ == nullptr) return 0;
  int before = Count();
  int count = VaAppend(array_, &quote);
  if (count < 0) return Count();
  if (count > before && count % 20 == 0 && status_ != nullptr) {
    char symbol[9] = {};
    std::memcpy(symbol, quote.symbol, 8);
    status_->StatusRow(1, fmt::format("{:<8} {:x} #{:4d}", symbol, uint32_t(quote.date), count));
  }
  return count;
}

// ---- checks and readers ----

bool CheckQuote(const Conversion& conv, CapturedQuote& quote) {
  quote.symbol[8] = '\0';
  bool good = quote.symbol[0] != '\0' && quote.volume >= 0 && quote.low >= 0 &&
              quote.close >= quote.low && quote.high >= quote.close;
  // Where the data format's symbols are file names, the symbol must make one.
  if (const io::DataFamily* family = io::FamilyFor(core::gConfig.dataFormat))
    family->FitSymbolToFileName(quote.symbol, sizeof quote.symbol);
  if (conv.run.debug) {
    core::ConsolePrint("%s,%6lx,%.3f,%.3f,%.3f,%.3f,%.0f\n",
                       platform::ShowControls(quote.symbol, "", platform::Marked::kC0AndDelete),
                       static_cast<unsigned long>(uint32_t(quote.date)), quote.open, quote.high,
                       quote.low, quote.close, quote.volume);
  }
  return good;
}

// Three forms are tried in turn: "12 3/8" gives 12.375, "3/8" gives 0.375 and "12.5" is read as a
// decimal. The decimal form comes last because it would take the 12 of "12 3/8" and lose the
// fraction. -1 means no value.
float ReadPriceField(const char* text, int width) {
  if (text == nullptr || width <= 0) return -1.0f;
  if (width > 99) width = 99;
  // A short line ends the field early: what it does not reach is blank.
  size_t length = strnlen(text, size_t(width));
  std::string field(text, length);
  bool blank = true;
  for (char c : field)
    if (c != ' ') blank = false;
  if (blank) return -1.0f;

  {
    TextScanner s(field);
    int32_t whole = 0, numerator = 0, denominator = 0;
    int values = 0;
    if (s.Long(whole)) {
      ++values;
      s.SkipSpace();
      if (s.Long(numerator)) {
        ++values;
        if (s.Literal('/') && s.Long(denominator)) ++values;
      }
    }
    if (values == 3) {
      // A proper fraction is required, which also rules out a zero denominator. A bad one such as
      // "12 8/8" gives -1 here instead of falling through to be read as 12.
      if (numerator > 0 && numerator < denominator)
        return float(whole) + float(numerator) / float(denominator);
      return -1.0f;
    }
  }
  {
    TextScanner s(field);
    int32_t numerator = 0, denominator = 0;
    if (s.Long(numerator) && s.Literal('/') && s.Long(denominator)) {
      if (numerator > 0 && numerator < denominator) return float(numerator) / float(denominator);
      return -1.0f;
    }
  }
  TextScanner s(field);
  float value = 0;
  if (s.Float(value)) return value;
  return -1.0f;
}

// ---- the capture being read ----

namespace {

// Refills the chunk when it is used up; false at the capture's end. A read
// error ends the lines as the end would, and is kept for the driver to say.
bool HaveByte(CaptureSource& c) {
  if (c.pos < c.bytes.size()) return true;
  if (c.ended || !c.file) return false;
  c.bytes.resize(kCaptureChunk);
  int64_t got = c.file->Read(&c.bytes[0], kCaptureChunk);
  c.bytes.resize(got > 0 ? size_t(got) : 0);
  c.pos = 0;
  if (got <= 0) {
    if (got < 0) c.error = c.file->error() ? c.file->error() : EIO;
    c.ended = true;
    return false;
  }
  // A Ctrl-Z ends a DOS text file; nothing after it is read.
  size_t eof = c.bytes.find('\x1A');
  if (eof != std::string::npos) {
    c.bytes.resize(eof);
    c.ended = true;
  }
  return c.pos < c.bytes.size();
}

}  // namespace

bool OpenCaptureFile(CaptureSource& c, const std::string& path) {
  CloseCaptureFile(c);
  // Only a plain file is read (the seam opens without waiting, so a FIFO
  // or a device among the captures cannot hang the run).
  c.file = std::make_unique<platform::FileReader>();
  if (!c.file->Open(path)) {
    int err = c.file->error();
    CloseCaptureFile(c);
    errno = err;
    return false;
  }
  c.open = true;
  // The first chunk now, so a name that opens but cannot be read fails
  // here with its own error.
  HaveByte(c);
  if (c.error != 0) {
    int err = c.error;
    CloseCaptureFile(c);
    errno = err;
    return false;
  }
  return true;
}

void SetCaptureBytes(CaptureSource& c, const std::string& bytes) {
  CloseCaptureFile(c);
  c.bytes = bytes;
  size_t eof = c.bytes.find('\x1A');
  if (eof != std::string::npos) c.bytes.resize(eof);
  c.pos = 0;
  c.open = true;
  c.ended = true;
}

void CloseCaptureFile(CaptureSource& c) {
  c.file.reset();
  c.bytes.clear();
  c.bytes.shrink_to_fit();
  c.pos = 0;
  c.open = false;
  c.ended = false;
  c.error = 0;
}

int64_t CaptureModifiedNs(const CaptureSource& c) { return c.file ? c.file->ModifiedNs() : 0; }

int CaptureReadError(const CaptureSource& c) { return c.error; }

bool ReadCaptureLine(CaptureSource& c, std::string& line, int maxChars) {
  line.clear();
  if (!c.open || maxChars <= 0) return false;
  if (!HaveByte(c)) return false;
  const size_t most = size_t(maxChars);
  // The plain text between the bytes that need a look (line end, CR, NUL)
  // is taken a run at a time.
  while (line.size() < most && HaveByte(c)) {
    const char* begin = c.bytes.data() + c.pos;
    const char* end = begin + std::min(c.bytes.size() - c.pos, most - line.size());
    const char* p = static_cast<const char*>(std::memchr(begin, '\n', size_t(end - begin)));
    if (p == nullptr) p = end;
    if (const void* cr = std::memchr(begin, '\r', size_t(p - begin))) p = static_cast<const char*>(cr);
    if (const void* nul = std::memchr(begin, '\0', size_t(p - begin))) p = static_cast<const char*>(nul);
    line.append(begin, p);
    c.pos += size_t(p - begin);
    if (p == end) continue;  // the chunk or the room is used up
    char ch = *p;
    ++c.pos;
    if (ch == '\0') continue;
    if (ch == '\r' && HaveByte(c) && c.bytes[c.pos] == '\n') continue;  // CR LF reads as LF
    line.push_back(ch);
    if (ch == '\n') break;
  }
  return true;
}

bool ReadCaptureLine(CaptureSource& c, std::string& line) { return ReadCaptureLine(c, line, kMaxCaptureLine); }

// ---- Prodigy texts ----

const std::string& ProdigyText(const Conversion& conv, int message) {
  if (message < kFirstProdigyText || message > kLastProdigyText) return kNoText;
  size_t i = size_t(message - kFirstProdigyText);
  if (i >= conv.prodigyTexts.size()) return kNoText;
  return conv.prodigyTexts[i];
}

void LoadProdigyTexts(Conversion& conv) {
  static const int kMessages[] = {38912, 38913, 38914, 38915, 38916, 38917, 38918, 38976, 38977};
  conv.prodigyTexts.assign(size_t(kLastProdigyText - kFirstProdigyText + 1), std::string());
  for (int message : kMessages)
    if (core::HasMessage(message))
      conv.prodigyTexts[size_t(message - kFirstProdigyText)] = core::MessageText(message);
}

void ClearProdigyTexts(Conversion& conv) {
  conv.prodigyTexts.clear();
  conv.prodigyTexts.shrink_to_fit();
}

}  // namespace convert
