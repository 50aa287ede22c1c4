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
//
// Some texts have always been shown with fewer marks, and keep them:
// `marked` says which bytes a caller has marks for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class Marked {
  kAllControls,   // C0, DEL and C1, as above
  kC0AndDelete,   // C0 and DEL; every byte from 0x80 passes unchanged
  kC0,            // C0 alone; DEL and every byte from 0x80 pass unchanged
};

std::string ShowControls(const std::string& text, const char* keep = "",
                         Marked marked = Marked::kAllControls);

// The same, without a copy for a text that holds nothing to show (most
// names and lines): the text itself, or the shown form kept in `shown`
// (the answer lives as long as the text and `shown` do).
std::string_view ShowControls(std::string_view text, std::string& shown, const char* keep = "",
                              Marked marked = Marked::kAllControls);
// False when ShowControls leaves the text as it is; true when it may
// change it (a byte from 0x80 is looked at more closely there).
bool HasControlsToShow(const char* text, size_t size, const char* keep = "", Marked marked = Marked::kAllControls);

// The letter of a control's caret form: '@' for NUL, '[' for ESC, '?' for
// DEL (for the code that draws a control cell by cell).
char CaretLetter(unsigned char c);

// The controls the program's own texts are made of: line feed, carriage
// return, tab and the bell. The console and the boxes keep these and show
// every other control.
constexpr const char* kLineControls = "\n\r\t\a";

}  // namespace platform
