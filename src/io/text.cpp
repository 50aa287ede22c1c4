/*
 * Moves text between strings and fixed-size cells: the writers cut what does not fit without
 * reporting it, and the readers stop at the given size when no zero byte comes first.
 */
#include "io/text.h"

#include <algorithm>
#include <cstring>

namespace io {

void CopyText(char* cell, size_t size, const std::string& text) {
  // With size 0, size - 1 would wrap to a huge value and the copy would overrun the cell.
  if (size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(cell, text.data(), n);
  std::memset(cell + n, 0, size - n);
}

std::string CellText(const char* cell, size_t size) {
  return cell ? std::string(cell, ::strnlen(cell, size)) : std::string();
}

// The zero is looked for first, so blanks just before it go too: "AB", two blanks, zero, "X" gives
// "AB".
std::string FieldText(const uint8_t* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != 0) ++n;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void PutPaddedField(uint8_t* field, size_t size, const std::string& text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(text.size(), size));
}

std::string TerminatedText(const uint8_t* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void PutTerminatedField(uint8_t* field, size_t size, const std::string& text) {
  size_t n = std::min(text.size(), size);
  std::memcpy(field, text.data(), n);
  // A text that fills the field gets no zero; TerminatedText then stops at the size.
  if (n < size) field[n] = 0;
}

}  // namespace io
