// The shared half of the conversion: the current quote and dates, the
// quote table behind AddQuote, the validity check, the price reader and
// the capture that parsers read ahead in.
#include "convert/capture.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "convert/conversion.h"
#include "convert/driver.h"
#include "convert/scan_text.h"
#include "convert/virtual_array.h"
#include "core/config.h"
#include "io/format_driver.h"
#include "core/console.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "platform/visible.h"

namespace convert {
namespace {

constexpr size_t kCaptureChunk = 65536;

const std::string kNoText;

QuoteTable& Table() { return gConversion.quoteTable; }
CaptureSource& Capture() { return gConversion.capture; }

}  // namespace

// ---- dates ----

int32_t MakeDateCode(int year, int month, int day) {
  if (year < 0) year = 0;
  if (month < 0) month = 0;
  if (day < 0) day = 0;
  // The code is the decimal digits of "%02d%02d%02d" read as hexadecimal.
  std::string digits = fmt::format("{:02d}{:02d}{:02d}", year, month, day);
  uint64_t code = 0;
  for (char c : digits) {
    code = code * 16 + uint64_t(c - '0');
    if (code > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return int32_t(code);
}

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

void SplitDateCode(int32_t code, int& year, int& month, int& day) {
  int32_t digits = DateCodeDigits(code);
  year = digits / 10000;
  month = digits / 100 % 100;
  day = digits % 100;
}

bool IsCalendarDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 0 || month < 1 || month > 12 || day < 1) return false;
  int fullYear = year + 1900;
  bool leap = (fullYear % 4 == 0 && fullYear % 100 != 0) || fullYear % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

void TodayFromClock() {
  dos::DateTime now = dos::Now();
  gConv.today.year = now.year - 1900;
  gConv.today.month = now.month;
  gConv.today.day = now.day;
  gConv.today.dayOfYear = now.dayOfYear;
}

// ---- symbols from outside ----

namespace {

constexpr int kMsgSymbolTooLong = 40106;
constexpr int kMsgSymbolControl = 40107;
constexpr int kMsgAfterToday = 40105;
constexpr int kMsgNoCalendarDay = 40108;

// Says once per capture that a symbol was refused.
bool FirstRefusal(const std::string& symbol) {
  for (const std::string& s : gConv.refusedSymbols)
    if (s == symbol) return false;
  gConv.refusedSymbols.push_back(symbol);
  return true;
}

}  // namespace

bool UsableSymbol(const std::string& symbol, size_t maxChars) {
  if (platform::HasControl(symbol)) {
    if (FirstRefusal(symbol))
      core::ConsolePrint(core::MessageText(kMsgSymbolControl), gConv.captureName,
                         platform::ShowControls(symbol, "", platform::Marked::kC0AndDelete));
    return false;
  }
  if (symbol.size() > maxChars) {
    if (FirstRefusal(symbol))
      core::ConsolePrint(core::MessageText(kMsgSymbolTooLong), gConv.captureName, symbol, int(maxChars));
    return false;
  }
  return true;
}

bool CalendarDayOrSay(const std::string& symbol, int year, int month, int day) {
  if (IsCalendarDate(year, month, day)) return true;
  core::ConsolePrint(core::MessageText(kMsgNoCalendarDay), gConv.captureName,
                     platform::ShowControls(symbol, "", platform::Marked::kC0AndDelete), month, day);
  return false;
}

// ---- quote table ----

bool OpenQuoteTable(int capacity) {
  CloseQuoteTable();
  if (capacity < 0) capacity = 0;
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  Table().array = VaCreate(uint16_t(capacity), uint16_t(sizeof(CapturedQuote)));
  return Table().array != nullptr;
}

void CloseQuoteTable() {
  VaDestroy(Table().array);
  Table().array = nullptr;
}

VirtualArray* QuoteTableArray() { return Table().array; }

bool QuoteTableFailed() { return Table().array != nullptr && Table().array->failed; }

const CapturedQuote* QuoteAt(int position) {
  return static_cast<const CapturedQuote*>(VaGet(Table().array, position));
}

int QuoteCount() { return Table().array ? int(Table().array->count) : 0; }

void SetStatusWindow(core::ConversionScreen* status) { Table().status = status; }
core::ConversionScreen* StatusWindow() { return Table().status; }

int AddQuote(const CapturedQuote& quote) {
  if (Table().array == nullptr) return 0;
  int before = QuoteCount();
  std::string symbol(quote.symbol, strnlen(quote.symbol, kMaxSymbol));
  // The last guard for every parser: a symbol goes on into file names and
  // onto the screen.
  if (!UsableSymbol(symbol)) return before;
  if (gConv.latestDate != 0 && quote.date > gConv.latestDate) {
    int year, month, day;
    SplitDateCode(quote.date, year, month, day);
    core::ConsolePrint(core::MessageText(kMsgAfterToday), gConv.captureName, symbol, month, day, year + 1900);
    return before;
  }
  int count = VaAppend(Table().array, &quote);
  if (count < 0) return QuoteCount();
  if (count > before && count % 20 == 0 && Table().status != nullptr) {
    char symbol[9] = {};
    std::memcpy(symbol, quote.symbol, 8);
    Table().status->StatusRow(1, fmt::format("{:<8} {:x} #{:4d}", symbol, uint32_t(quote.date), count));
  }
  return count;
}

// ---- checks and readers ----

bool CheckQuote(CapturedQuote& quote) {
  quote.symbol[8] = '\0';
  bool good = quote.symbol[0] != '\0' && quote.volume >= 0 && quote.low >= 0 &&
              quote.close >= quote.low && quote.high >= quote.close;
  // Where the data format's symbols are file names, the symbol must make one.
  if (const io::DataFamily* family = io::FamilyFor(core::gConfig.dataFormat))
    family->FitSymbolToFileName(quote.symbol, sizeof quote.symbol);
  if (gConv.debug) {
    core::ConsolePrint("%s,%6lx,%.3f,%.3f,%.3f,%.3f,%.0f\n",
                       platform::ShowControls(quote.symbol, "", platform::Marked::kC0AndDelete),
                       static_cast<unsigned long>(uint32_t(quote.date)), quote.open, quote.high,
                       quote.low, quote.close, quote.volume);
  }
  return good;
}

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
bool HaveByte() {
  CaptureSource& c = Capture();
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

bool OpenCaptureFile(const std::string& path) {
  CloseCaptureFile();
  CaptureSource& c = Capture();
  // Only a plain file is read (the seam opens without waiting, so a FIFO
  // or a device among the captures cannot hang the run).
  c.file = std::make_unique<platform::FileReader>();
  if (!c.file->Open(path)) {
    int err = c.file->error();
    CloseCaptureFile();
    errno = err;
    return false;
  }
  c.open = true;
  // The first chunk now, so a name that opens but cannot be read fails
  // here with its own error.
  HaveByte();
  if (c.error != 0) {
    int err = c.error;
    CloseCaptureFile();
    errno = err;
    return false;
  }
  return true;
}

void SetCaptureBytes(const std::string& bytes) {
  CloseCaptureFile();
  CaptureSource& c = Capture();
  c.bytes = bytes;
  size_t eof = c.bytes.find('\x1A');
  if (eof != std::string::npos) c.bytes.resize(eof);
  c.pos = 0;
  c.open = true;
  c.ended = true;
}

void CloseCaptureFile() {
  CaptureSource& c = Capture();
  c.file.reset();
  c.bytes.clear();
  c.bytes.shrink_to_fit();
  c.pos = 0;
  c.open = false;
  c.ended = false;
  c.error = 0;
}

int64_t CaptureModifiedNs() { return Capture().file ? Capture().file->ModifiedNs() : 0; }

int CaptureReadError() { return Capture().error; }

bool ReadCaptureLine(std::string& line, int maxChars) {
  line.clear();
  CaptureSource& c = Capture();
  if (!c.open || maxChars <= 0) return false;
  if (!HaveByte()) return false;
  while (int(line.size()) < maxChars && HaveByte()) {
    char ch = c.bytes[c.pos++];
    if (ch == '\0') continue;
    if (ch == '\r' && HaveByte() && c.bytes[c.pos] == '\n') continue;  // CR LF reads as LF
    line.push_back(ch);
    if (ch == '\n') break;
  }
  return true;
}

bool ReadCaptureLine(std::string& line) { return ReadCaptureLine(line, kMaxCaptureLine); }

// ---- Prodigy texts ----

const std::string& ProdigyText(int message) {
  if (message < kFirstProdigyText || message > kLastProdigyText) return kNoText;
  size_t i = size_t(message - kFirstProdigyText);
  if (i >= gConv.prodigyTexts.size()) return kNoText;
  return gConv.prodigyTexts[i];
}

void LoadProdigyTexts() {
  static const int kMessages[] = {38912, 38913, 38914, 38915, 38916, 38917, 38918, 38976, 38977};
  gConv.prodigyTexts.assign(size_t(kLastProdigyText - kFirstProdigyText + 1), std::string());
  for (int message : kMessages)
    if (core::HasMessage(message))
      gConv.prodigyTexts[size_t(message - kFirstProdigyText)] = core::MessageText(message);
}

void ClearProdigyTexts() {
  gConv.prodigyTexts.clear();
  gConv.prodigyTexts.shrink_to_fit();
}

}  // namespace convert
