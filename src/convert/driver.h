// What the conversion driver's own modules share and the parsers need not
// know: the quote table their quotes go to, the quote order, the writer of
// the converted quote file (its line formats: line_formats.h).
#pragma once

#include <cstdint>
#include <string>

#include "convert/capture.h"
#include "convert/virtual_array.h"
#include "core/view.h"
#include "platform/file_streams.h"

namespace convert {

// The quote table of a conversion: the sink its parsers' quotes go to.
// It stores at most its capacity (kQuoteTableCapacity for a conversion),
// in the order added, and shows the count in the status window (row 1) at
// every twentieth quote. A closed table stores nothing.
class QuoteTable final : public QuoteSink {
 public:
  QuoteTable() = default;
  ~QuoteTable() override { Close(); }
  QuoteTable(const QuoteTable&) = delete;
  QuoteTable& operator=(const QuoteTable&) = delete;

  // Opening replaces what the table held.
  bool Open(int capacity = kQuoteTableCapacity);
  void Close();
  int Add(const CapturedQuote& quote) override;
  int Count() const override;
  // The entry at a position in the order added; nullptr past the count.
  const CapturedQuote* At(int position) const;
  // True when the table could not get memory for a new block: it then
  // holds nothing and the conversion must end as at a full table.
  bool Failed() const;
  // The table's array (nullptr while closed), for the sort and the writer.
  VirtualArray* Array() const { return array_; }
  // The status window that shows the count; nullptr for none. The caller
  // keeps it open while it is set.
  void SetStatusWindow(core::ConversionScreen* status) { status_ = status; }
  core::ConversionScreen* StatusWindow() const { return status_; }

 private:
  VirtualArray* array_ = nullptr;
  core::ConversionScreen* status_ = nullptr;  // not owned
};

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
