// The ticker table screen (kind 7): after its header line, one row per
// security that begins with the ticker and ends with the day of the quote.
//
// Once the header has been seen, rows are read for the rest of the
// conversion (the conversion's object, conversion.h).
#pragma once

namespace convert {

struct TickerTableState {
  bool seen = false;  // the table's header line has been seen
};

}  // namespace convert
