// What the conversion driver shares with the service parsers: the
// collected quote, the quote table's AddQuote, the validity check, the
// price-field reader, the date code and today's date.
//
// The state here is part of the conversion's one object (conversion.h):
// ConversionState is its shared half, reached as gConv; the capture being
// read is CaptureSource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_streams.h"

namespace convert {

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

struct Today {
  int year = 0;  // minus 1900
  int month = 0;
  int day = 0;
  int dayOfYear = 0;
};

// The conversion's state that every parser shares. The current date code,
// the page kind, today and the debug flag live for the program run. The
// status word lives there too, but each conversion starts it at 0 (a
// capture that failed in an earlier one does not fail this one), as it
// does latestDate and the Prodigy texts (BeginConversion); the capture's
// name, dates and refused symbols are made afresh for every capture
// (BeginCapture).
struct ConversionState {
  CapturedQuote current;        // zeroed by the driver before every line
  int32_t currentDateCode = 0;  // the last date code any parser built
  Today today;                  // refreshed by TodayFromClock
  int fileMonth = 0;            // date of the capture being read (its last change)
  int fileDay = 0;
  // The day the screens of the capture being read show in their own
  // header (year - 1900, month, day; all 0 until one is seen). Where a
  // screen has shown its day, it is the day its times of day belong to.
  int screenYear = 0;
  int screenMonth = 0;
  int screenDay = 0;
  std::string captureName;      // upper-cased name of the capture being read
  // Today's date code while a conversion runs (0 outside one): no quote is
  // dated after it.
  int32_t latestDate = 0;
  // Symbols already reported as refused in the capture being read, so
  // that a long history under one of them says so once.
  std::vector<std::string> refusedSymbols;
  int16_t status = 0;           // status word of the conversion
  int pageKind = 0;             // Prodigy page kind, shared with //HQ
  // The Prodigy header word, scan format and page markers as the message
  // file words them, indexed by message number - kFirstProdigyText; an
  // entry is "" when the file has no such message. Loaded at the start of
  // every conversion (LoadProdigyTexts); read them through ProdigyText.
  std::vector<std::string> prodigyTexts;
  // The run's debug flag (option "!"): extra console lines. Program-wide;
  // the update run sets it and it stays set until the program ends.
  bool debug = false;
};
// The shared half of the one conversion object (gConversion.shared).
extern ConversionState& gConv;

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

// Appends a copy of the entry to the quote table (while a conversion is
// running) and returns the new count; a full table stores nothing. A quote
// whose symbol holds a control character, or that is dated after
// gConv.latestDate (when set), is not stored either: it is refused with a
// console line naming the capture.
int AddQuote(const CapturedQuote& quote);
int QuoteCount();
// Symbol not empty, volume >= 0, low >= 0, close >= low, high >= close.
// With DATA_FORMAT 1 it also makes the symbol usable as a file name.
bool CheckQuote(CapturedQuote& quote);
// The price in the first `width` characters of text: "45 1/8", "7/8",
// "12.25"; -1.0 for blanks or a fraction that is not proper.
float ReadPriceField(const char* text, int width);
// Refreshes gConv.today from the clock.
void TodayFromClock();

// Whether a symbol a parser read can be one: at most `maxChars`
// characters and no control character. A symbol that cannot is said once
// per capture on the console, with the capture's name: its quotes are
// left out, never lost in silence.
bool UsableSymbol(const std::string& symbol, size_t maxChars = kMaxSymbol);
// Whether a quote's day (year - 1900, month, day) is one of the calendar;
// a quote on 30 February is said on the console, with its symbol and the
// capture's name, and left out.
bool CalendarDayOrSay(const std::string& symbol, int year, int month, int day);

// Reads the next line of the capture being converted (for parsers that
// take the lines after a header). False at its end.
bool ReadCaptureLine(std::string& line);
// The same, taking at most maxChars characters (the newline included), as
// a read into a buffer of maxChars + 1 would: the rest of a longer line is
// what the next read returns. The capture is read as a DOS text file: CR LF
// comes back as LF and a Ctrl-Z ends it. NUL bytes are passed over, as the
// terminal that showed the screen passed over them: a line that held one
// comes back with the text around it.
bool ReadCaptureLine(std::string& line, int maxChars);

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
const std::string& ProdigyText(int message);
// Fills gConv.prodigyTexts from the message file (the driver does so at the
// start of every conversion; parser tests call it themselves).
void LoadProdigyTexts();
void ClearProdigyTexts();

// The quote table. A conversion opens and closes it; parser tests open one
// of their own to see what a parser added. Opening replaces any table.
bool OpenQuoteTable(int capacity = kQuoteTableCapacity);
void CloseQuoteTable();
// The entry at a position in the order added; nullptr past the count.
const CapturedQuote* QuoteAt(int position);
// True when the table could not get memory for a new block: it then holds
// nothing and the conversion must end as at a full table.
bool QuoteTableFailed();

// The capture that ReadCaptureLine reads. The driver opens each capture
// file through OpenCaptureFile (false with errno; a plain file only, and
// one whose first bytes can be read); tests may hand over bytes directly.
bool OpenCaptureFile(const std::string& path);
void SetCaptureBytes(const std::string& bytes);
void CloseCaptureFile();
// The capture file's last change (ns since the epoch), as it was opened.
int64_t CaptureModifiedNs();
// 0, or the system's reason the capture could not be read to its end: its
// lines then stopped early, as at its end, and the caller must say so.
int CaptureReadError();

}  // namespace convert
