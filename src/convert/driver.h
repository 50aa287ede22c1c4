// What the conversion driver's own modules share and the parsers need not
// know: the status window that AddQuote reports to, the quote order, the
// writer of the converted quote file (its line formats: line_formats.h).
#pragma once

#include <cstdint>
#include <string>

#include "convert/capture.h"
#include "convert/virtual_array.h"
#include "core/view.h"
#include "platform/file_streams.h"

namespace convert {

// The quote table of the conversion under way and the status window its
// count is shown in; part of the conversion's one object (conversion.h).
struct QuoteTable {
  VirtualArray* array = nullptr;
  core::ConversionScreen* status = nullptr;  // not owned
};

// The status window that shows the collected count (row 1); nullptr for
// none. The caller keeps it open while it is set.
void SetStatusWindow(core::ConversionScreen* status);
core::ConversionScreen* StatusWindow();
// The table's array (nullptr outside a conversion).
VirtualArray* QuoteTableArray();

// The quote order: symbol bytes, then the earlier date code, then the
// larger volume; two entries are never reported equal (with equal volumes
// the first operand goes after the second).
int CompareQuotes(const CapturedQuote& a, const CapturedQuote& b);

// The symbol as written: cut to 8 characters, trailing blanks removed.
std::string WrittenSymbol(const CapturedQuote& quote);

// The date code's six or seven digits read as a decimal number (0x921127
// gives 921127, 0x1261221 gives 1261221).
int32_t DateCodeDigits(int32_t code);

// Writes the table's entries in index order, one line per symbol and day
// (the first of each run, which the quote order makes the largest volume).
// Lines end in CR LF. Returns the number of lines written; whether they all
// reached the file is the writer's to tell (its failed() and Close).
int WriteConvertedQuotes(VirtualArray* table, platform::FileWriter& out);

}  // namespace convert
