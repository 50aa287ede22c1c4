// The text helpers of the data-file layer, in one place: ASCII upper case
// and case-blind comparison (DOS names and symbols know no other letters;
// the helpers themselves are every layer's, in platform/text.h), and the
// fixed cells of records and layouts: copying a text into a
// NUL-terminated cell, reading a field cut at its NUL and trailing blanks,
// and writing a blank-padded or a NUL-terminated field. Nothing here reads
// or writes past the size it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text.h"

namespace io {

using platform::EqualNoCase;
using platform::UpperAscii;
using platform::UpperCase;

// Copies text into a NUL-terminated cell of `size` bytes, cut to fit; the
// rest of the cell is zeroed.
void CopyText(char* cell, size_t size, const std::string& text);
// The text of a cell that may lack its NUL (at most `size` characters).
std::string CellText(const char* cell, size_t size);

// The text of a stored field: cut at its first zero byte, trailing blanks
// removed.
std::string FieldText(const uint8_t* field, size_t size);
// Blanks over the whole field, then the text's first `size` characters
// (no terminator), as the MASTER name and symbol fields hold them.
void PutPaddedField(uint8_t* field, size_t size, const std::string& text);
// The text of a NUL-terminated field as stored: up to its first zero byte
// (all `size` bytes when it has none), blanks kept.
std::string TerminatedText(const uint8_t* field, size_t size);
// The text's first `size` characters, and a zero byte after them when the
// field has room; the bytes after the zero are kept as they were (other
// writers leave text there), so a text written back as it was read leaves
// the field as it was.
void PutTerminatedField(uint8_t* field, size_t size, const std::string& text);

}  // namespace io
