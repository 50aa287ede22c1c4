#include "convert/price_text.h"

#include <cstdint>

namespace convert {

void AppendHex(std::string& out, uint32_t value, int width, int digits) {
  char text[16];
  char* const end = text + sizeof text;
  char* p = end;
  do {
    *--p = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (end - p < digits && p > text) *--p = '0';
  const int n = int(end - p);
  if (width > n) out.append(size_t(width - n), ' ');
  out.append(p, size_t(n));
}

}  // namespace convert
