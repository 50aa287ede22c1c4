// What the conversion driver shares with the service parsers: the
// collected quote and the sink it goes to through AddQuote, the validity
// check, the price-field reader, the date code and the capture reader.
//
// Every routine here that needs the conversion's state is handed the
// conversion (conversion.h) the parser was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_streams.h"

namespace convert {

struct Conversion;

// One quote as the parsers collect it.
struct CapturedQuote {
  char symbol[9] = {};  // at most 8 characters, NUL-terminated
  int32_t date = 0;     // date code: hex digits are the decimal YYMMDD
  float high = 0;
  float low = 0;
  float close = 0;
  float open = 0;
  float volume = 0;
};

constexpr int kQuoteTableCapacity = 21500;
// Longest capture line read whole. No screen sends lines anywhere near it
// (a CompuServe issue line holds what the user typed); a longer run of
// bytes without a line end is read as several lines, and a parser that
// needs a whole line says so when it meets a cut one.
constexpr int kMaxCaptureLine = 65535;
// Most characters of a symbol in the quote table.
constexpr size_t kMaxSymbol = 8;

// Builds the date code of year - 1900, month, day (0x921127, 0x1261222).
int32_t MakeDateCode(int year, int month, int day);
// Splits a date code into year - 1900, month, day.
void SplitDateCode(int32_t code, int& year, int& month, int& day);
// Whether year - 1900, month and day name a day of the calendar (no 30
// February, and 29 February only in a leap year).
bool IsCalendarDate(int year, int month, int day);

// The capture being converted. A file is read a chunk at a time, so a
// pattern that happens to match a huge file costs no more memory than a
// small one; a test may hand the bytes over instead.
struct CaptureSource {
  std::unique_ptr<platform::FileReader> file;
  std::string bytes;  // the chunk being read (all of it for handed-over bytes)
  size_t pos = 0;
  bool open = false;
  bool ended = false;  // a Ctrl-Z, the file's end or a read error was met
  int error = 0;       // the system's reason a read failed, else 0
};

// Where the quotes a conversion collects go: the conversion's quote table
// (driver.h), or what a test keeps to look at.
class QuoteSink {
 public:
  virtual ~QuoteSink() = default;
  // Takes a copy of a quote that passed AddQuote's guard; returns how many
  // quotes it holds (a sink that is full or closed stores nothing).
  virtual int Add(const CapturedQuote& quote) = 0;
  virtual int Count() const = 0;
};

// Hands a copy of the quote to the conversion's sink and returns the
// sink's count. A quote whose symbol holds a control character, or that is
// dated after conv.latestDate (when set), is not handed on: it is refused
// with a console line naming the capture.
int AddQuote(Conversion& conv, const CapturedQuote& quote);
// Symbol not empty, volume >= 0, low >= 0, close >= low, high >= close.
// With DATA_FORMAT 1 it also makes the symbol usable as a file name. With
// the run's debug flag the quote is shown on the console.
bool CheckQuote(const Conversion& conv, CapturedQuote& quote);
// The price in the first `width` characters of text: "45 1/8", "7/8",
// "12.25"; -1.0 for blanks or a fraction that is not proper.
float ReadPriceField(const char* text, int width);

// Whether a symbol a parser read can be one: at most `maxChars`
// characters and no control character. A symbol that cannot is said once
// per capture on the console, with the capture's name: its quotes are
// left out, never lost in silence.
bool UsableSymbol(Conversion& conv, const std::string& symbol, size_t maxChars = kMaxSymbol);
// Whether a quote's day (year - 1900, month, day) is one of the calendar;
// a quote on 30 February is said on the console, with its symbol and the
// capture's name, and left out.
bool CalendarDayOrSay(const Conversion& conv, const std::string& symbol, int year, int month, int day);

// Reads the next line of the capture (for parsers that take the lines
// after a header, from the conversion's capture). False at its end.
bool ReadCaptureLine(CaptureSource& capture, std::string& line);
// The same, taking at most maxChars characters (the newline included), as
// a read into a buffer of maxChars + 1 would: the rest of a longer line is
// what the next read returns. The capture is read as a DOS text file: CR LF
// comes back as LF and a Ctrl-Z ends it. NUL bytes are passed over, as the
// terminal that showed the screen passed over them: a line that held one
// comes back with the text around it.
bool ReadCaptureLine(CaptureSource& capture, std::string& line, int maxChars);

// Message numbers of the Prodigy texts (the Prodigy parser's header word,
// scan format and page markers).
constexpr int kFirstProdigyText = 38912;
constexpr int kLastProdigyText = 38977;
constexpr int kProdigyHeaderWord = 38912;
constexpr int kProdigyScanFormat = 38913;
// Page markers, in the order they are tried: 38916, 38917 (kind 3),
// 38914, 38915 (kind 4), 38918 (funds, 5), 38976 (index, one value, 6),
// 38977 (index, five values, 7).
// The text of one of those messages; "" for any other number, for a
// message the file lacks, and before LoadProdigyTexts.
const std::string& ProdigyText(const Conversion& conv, int message);
// Fills conv.prodigyTexts from the message file (the driver does so at the
// start of every conversion; parser tests call it themselves).
void LoadProdigyTexts(Conversion& conv);
void ClearProdigyTexts(Conversion& conv);

// The capture that ReadCaptureLine reads. The driver opens each capture
// file through OpenCaptureFile (false with errno; a plain file only, and
// one whose first bytes can be read); tests may hand over bytes directly.
bool OpenCaptureFile(CaptureSource& capture, const std::string& path);
void SetCaptureBytes(CaptureSource& capture, const std::string& bytes);
void CloseCaptureFile(CaptureSource& capture);
// The capture file's last change (ns since the epoch), as it was opened.
int64_t CaptureModifiedNs(const CaptureSource& capture);
// 0, or the system's reason the capture could not be read to its end: its
// lines then stopped early, as at its end, and the caller must say so.
int CaptureReadError(const CaptureSource& capture);

}  // namespace convert
