// Fixed notation of a double with the digits printf("%.*f") gives in the
// C locale and the default rounding mode, without printf. The data files
// hold their figures as floats, and every line of figures the update
// writes shows a few of them with a precision of up to 6: the scaled value
// of such a figure is an exact integer division, so the digits come from
// integer arithmetic alone; anything else is left to the library.
#pragma once

#include <cstddef>
#include <string>

namespace core {

// Appends what snprintf(buf, n, "%.*f", precision, v) writes, for every
// double v and every precision >= 0 (NaN and infinities as printf shows
// them; a negative zero with its sign).
void AppendFixed(std::string& out, double v, int precision);

// The digits of a finite magnitude (v >= 0, no sign) in fixed notation, into
// buf, when they can be worked out exactly in integers: a precision of at
// most kMaxExactPrecision and v * 10^precision below 2^63. Answers the
// number of characters written, or 0 when v is outside that range (the
// caller then formats it the general way). buf holds at least
// kExactFixedChars characters.
inline constexpr int kMaxExactPrecision = 9;
inline constexpr size_t kExactFixedChars = 32;
size_t ExactFixedDigits(double magnitude, int precision, char* buf);

}  // namespace core
