// Text from outside (file names, symbols, lines of a capture or a settings
// file) made safe to show: control characters become visible marks instead
// of acting on the screen or on the terminal behind it.
//
// C0 controls are shown in caret form (ESC as "^[", NUL as "^@"), DEL as
// "^?", and C1 controls (a byte 0x80 to 0x9F outside a UTF-8 sequence, or
// a UTF-8 encoded U+0080 to U+009F) as "M-" and the caret form of the
// control seven bits below ("M-^[" for CSI). Everything else, UTF-8 text
// and other high bytes included, passes unchanged. The result never holds
// a control character other than those of `keep`.
#pragma once

#include <string>

namespace platform {

std::string ShowControls(const std::string& text, const char* keep = "");

// The controls the program's own texts are made of: line feed, carriage
// return, tab and the bell. The console and the boxes keep these and show
// every other control.
constexpr const char* kLineControls = "\n\r\t\a";

}  // namespace platform
