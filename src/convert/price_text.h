// Number texts of the converted quote file's lines: prices and volumes in
// fixed point, date codes in hexadecimal. Each gives exactly the characters
// the matching printf conversion gives ("%.*f", "%*lx", "%.2x"), so a line
// reads the same whichever writes it; they only skip the format parser,
// which is most of a line's cost when thousands are written.
#pragma once

#include <cstdint>
#include <string>

namespace convert {

// Appends `value` as "%.*f" with `decimals` places (0 to 3 take the fast
// path; others, and values that are not finite or too large for it, go
// through the general formatter, so every value is written).
void AppendFixed(std::string& out, double value, int decimals);

// Appends `value` in lower-case hexadecimal, at least `digits` digits
// (zero-filled, as "%.2x"), right-aligned in `width` blanks (as "%6lx").
void AppendHex(std::string& out, uint32_t value, int width, int digits = 1);

}  // namespace convert
