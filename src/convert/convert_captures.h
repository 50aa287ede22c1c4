// The capture conversion: every capture file a pattern matches, recognised
// by service, parsed into the quote table, translated, sorted, reduced to
// one quote per symbol and day, and written as the converted quote file.
#pragma once

#include <cstdint>
#include <string>

#include "core/run_context.h"

namespace convert {

// Results beside the status word (0, or -1 when a capture could not be
// opened, held no screen of a known service, the pattern matched no
// capture, or no quote was converted). kOutputNotCreated also when the
// output is one of the captures (whatever name, case or link leads to it)
// or the format file it would be written through cannot be read: then
// nothing was read or written.
constexpr int16_t kOutputNotCreated = 30;
// The quote table overflowed (or lost its memory), or the heap is damaged:
// the conversion has ended at once, and the caller must end the program
// with this exit code.
constexpr int16_t kConversionLimits = 255;

// Converts every file matching `pattern` (a path whose last component may
// hold DOS wildcards) into `outputName` ("QRVASC.PRN" when empty; on
// return it holds the name written). A pattern passes over the program's
// own files (the ticker lists TICKERS.*, connect.log, QRVASC.PRN, the
// report, the symbol index, NOQUOTE.SYM, settings, scripts, translation
// and format files, the message file) and empty files, saying the empty
// ones; a name without wildcards is converted whatever it is. The output
// is replaced (or, with INVESTEXT_OUTPUT, added to) only when there is a
// quote to write: a conversion that converts nothing leaves it as it was,
// and fails. Its windows are the run's view's (core/view.h); without a
// screen its console lines go to standard output. The run gives today's
// date and the debug flag; the parsers that date a screen by today
// refresh its date.
int16_t ConvertCaptures(const std::string& pattern, std::string& outputName, core::RunContext& run);

// The service display name of a capture kind (messages 38960 to 38967).
std::string CaptureKindName(int kind);

}  // namespace convert
