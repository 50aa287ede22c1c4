// Prodigy quote pages (kind 1). Quote lines carry no date: it comes from
// the page header that shows when the page was displayed, moved back to
// the last trading day. Page markers (message-file texts, see capture.h)
// say what the lines after them hold: stock tables, fund prices, index
// lines with one or five values. Lines the parser rejects go to the market
// indicator section reader.
//
// The page kind (the conversion's pageKind, shared with the //HQ column
// layout) and its current date code last for the whole conversion.
#pragma once

#include <cstdint>
#include <string>

namespace convert {

struct Conversion;

// The longest line, newline counted, that can be a Prodigy line.
constexpr int kMaxProdigyLine = 90;

// The trading day of a page shown at that local date and time: before 9:30
// it is the day before, and a Saturday or Sunday is the Friday before
// (holidays are not known). `year` is as the header shows it (two or four
// digits, or the year - 1900); `hour` is 0 to 23. Returns the date code;
// 0 when the date or time is impossible.
int32_t TradingDateCode(int year, int month, int day, int hour, int minute);

// True when the line is a page header or a page marker, which it has then
// been treated as (the day, or the page kind). A line that begins a new
// page also ends any market section being read.
bool ProdigyPageStart(Conversion& conv, const char* line, int length);

// Reads the header's date and time after the header word with a scan
// format of five %d conversions and one word (message 38913). The format
// is interpreted here, never handed to the C library: a conversion the
// format should not hold makes the header unreadable. True with all six
// fields read.
bool ScanProdigyHeader(const std::string& format, const std::string& text, int values[5],
                       std::string& word);

}  // namespace convert
