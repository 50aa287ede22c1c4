// Texts the update stages compose: the numbers of their own messages in
// the message file, and the form in which dates are shown. Outside text
// (symbols, names, file names) is shown through platform::ShowControls, so
// that a name can never drive the terminal or break a line of a file.
#pragma once

#include <string>

namespace update {

// A date value as a person reads it: MM/DD/YYYY.
std::string ShownDate(float dateValue);

// Why a write to the symbol index failed (UpdateStages::IndexWriteFailed).
void SayIndexWriteFailed();
// A failure that ends the program: in the error pop-up, or on the console
// when the kit is down.
void SayStop(const std::string& text);

}  // namespace update
