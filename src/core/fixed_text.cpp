#include "core/fixed_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace core {

void AppendFixed(std::string& out, double v, int precision) {
  if (precision < 0) precision = 6;  // as printf takes a negative precision given through '*'
  char buf[kExactFixedChars + 1];
  char* const end = buf + sizeof buf;
  char* digits = std::isfinite(v) ? ExactFixedDigitsBefore(std::fabs(v), precision, end) : nullptr;
  if (digits) {
    if (std::signbit(v)) *--digits = '-';
    out.append(digits, size_t(end - digits));
    return;
  }
  int need = std::snprintf(nullptr, 0, "%.*f", precision, v);
  if (need <= 0) return;
  size_t at = out.size();
  out.resize(at + size_t(need) + 1);
  std::snprintf(&out[at], size_t(need) + 1, "%.*f", precision, v);
  out.resize(at + size_t(need));
}

}  // namespace core
