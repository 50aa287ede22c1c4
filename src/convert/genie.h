// GEnie screens: the closing-quote table (kind 4), whose "Tick" header is
// followed by two quote lines of one issue in the layout its column 45
// names, and GEnie Quotes (kind 5), a history of day lines under a CUSIP
// header that names the ticker.
//
// The table keeps nothing between headers; GEnie Quotes keeps its phase and
// ticker for the whole conversion, in the conversion's object
// (conversion.h).
#pragma once

#include <string>

namespace convert {

constexpr const char* kGenieFormatChanged = "GEnie has changed their format again!";

struct GenieQuotesState {
  int phase = 0;       // 0 nothing, 1 welcome seen, 3 CUSIP header seen, 4 day lines
  std::string ticker;  // upper-cased, as the page shows it
};

// The ticker of a table's first quote line: its first word extended by the
// type (column 32) and class (column 35) characters.
std::string GenieTableTicker(const std::string& line);

// Splits the date field of a GEnie Quotes day line, whose YYMMDD digits
// were read as hexadecimal, into year - 1900, month and day. Two-digit years
// below 60 are 2000 and later; a four-digit year is taken as a year. False
// when the field holds no date.
bool GenieDayCode(unsigned long code, int& year, int& month, int& day);

}  // namespace convert
