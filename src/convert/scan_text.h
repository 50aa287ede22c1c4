// Small readers of numbers and words in capture text, in the manner of the
// C library's formatted scan but bounded, locale-blind and without its
// undefined corners: an over-long number saturates, a word is cut to the
// room the caller gives, and nothing is read past the end of the text.
//
// Each call advances the scanner only when it succeeds, so a caller can
// count the values read as a formatted scan would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace convert {

// A capture line as the screen showed it: form feeds that cleared the
// screen before it take no column, and the CR of a CR LF end is dropped
// (captures keep the bytes as received).
std::string ScreenText(const char* line, int length);
// The text from a column on; a column past the end of the line reads as
// blank (an empty tail), never past the buffer.
const char* From(const std::string& s, size_t column);
// The character at a column; past the end, or a line end, reads as blank.
char At(const std::string& s, size_t column);
// Whether the text begins with the prefix, byte for byte.
bool StartsWith(const std::string& s, const char* prefix);

class TextScanner {
 public:
  TextScanner(const char* text, size_t length) : text_(text), length_(length) {}
  explicit TextScanner(const std::string& text) : TextScanner(text.data(), text.size()) {}

  // White space as the formatted scan knows it (blank, tab, CR, LF, VT, FF).
  void SkipSpace();
  // Leading white space, then [+-]digits; saturates at the 32-bit range.
  bool Long(int32_t& value);
  // Leading white space, then a decimal number: [+-] digits [. digits]
  // [e [+-] digits]. No "inf", "nan" or hex forms, and nothing beyond a
  // float's range: none of them is a price.
  bool Float(float& value);
  // The character itself, with no white space skipped before it.
  bool Literal(char c);
  // Leading white space, then characters up to white space; at most
  // `maxChars` of them are taken (as "%7s" takes 7), the rest stays.
  bool Word(std::string& word, size_t maxChars = SIZE_MAX);
  bool AtEnd() const { return pos_ >= length_; }
  size_t Position() const { return pos_; }
  const char* Rest() const { return text_ + pos_; }

 private:
  const char* text_;
  size_t length_;
  size_t pos_ = 0;
};

// Tab, LF, VT, FF and CR are the five codes from 9 on. (In line: every
// character of a quote line is asked.)
inline bool IsScanSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

}  // namespace convert
