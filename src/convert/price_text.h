// Number texts of the converted quote file's lines: date codes in
// hexadecimal, with exactly the characters "%*lx" and "%.2x" give, so a
// line reads the same whichever writes it; they only skip the format
// parser, which is most of a line's cost when thousands are written.
// Prices and volumes in fixed point are core::AppendFixed's ("%.*f").
#pragma once

#include <cstdint>
#include <string>

namespace convert {

// Appends `value` in lower-case hexadecimal, at least `digits` digits
// (zero-filled, as "%.2x"), right-aligned in `width` blanks (as "%6lx").
void AppendHex(std::string& out, uint32_t value, int width, int digits = 1);

}  // namespace convert
