// The small text helpers every layer uses: upper case and case-blind
// comparison, trimming, and whether a text holds a control character.
// Callers differ in which bytes count (a DOS name knows only ASCII letters,
// a menu follows the terminal's locale; one reader trims blanks, another
// every byte up to the blank), so each helper takes that as a parameter
// instead of being written again with its own idea of it.
//
// The display of control characters (caret forms) lives beside these, in
// platform/visible.h.
#pragma once

#include <string>

namespace platform {

// Which letters change case.
enum class Letters {
  // 'a' to 'z' alone: DOS names, symbols, keywords and the stored files
  // know no others, whatever the locale.
  kAscii,
  // Those of the C library's character type (std::toupper). The terminal
  // sets LC_CTYPE from the environment when it starts, so under a
  // single-byte locale such as Latin-1 its letters change too (0xE9 to
  // 0xC9); under C and UTF-8 locales this is kAscii.
  kLocale,
};

char UpperAscii(char c);
std::string UpperCase(std::string text, Letters letters = Letters::kAscii);
// Equal in length and equal once both are upper-cased.
bool EqualNoCase(const std::string& a, const std::string& b, Letters letters = Letters::kAscii);

// Which bytes trimming removes.
enum class Trim {
  kBlanks,             // ' ' alone
  kBlanksAndTabs,      // ' ' and '\t'
  kBlanksAndControls,  // every byte up to ' ' (0x00 to 0x20): tabs, CR, LF, NUL
};
// Which ends of a text are trimmed.
enum class Ends { kStart, kEnd, kBoth };

std::string Trimmed(const std::string& text, Trim what, Ends ends);

// A C0 control (0x00 to 0x1F) or DEL (0x7F); bytes from 0x80 are not.
bool IsControl(unsigned char c);
bool HasControl(const std::string& text);

}  // namespace platform
