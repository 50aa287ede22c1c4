// Text from outside the program (names, symbols, file names, notes) made
// safe to stand in an HTML page as text or as a quoted attribute value.
#pragma once

#include <string>

namespace update {

// Every character that markup could read as its own (& < > " ') becomes a
// character reference, so the text never turns into a tag, an attribute or
// an address. Bytes that are not UTF-8 (the data files' names come from
// DOS code pages) are taken as Latin-1; control characters and the
// codepoints an HTML page may not hold show as U+FFFD, so that a strict
// parser finds nothing to refuse.
std::string HtmlEscape(const std::string& text);
// The same, appended to `out` (a page of thousands of names is built so).
void AppendHtmlEscaped(std::string& out, const std::string& text);

}  // namespace update
