/*
 * Turns each byte outside the plain set into a percent escape and reads such escapes back;
 * decoding builds its result aside, so a refused name leaves the caller's symbol unchanged.
 */
#include "convert/symbol_file_name.h"

namespace convert {

namespace {

bool Plain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeSymbolName(const std::string& symbol) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned, a byte above 127 still gives table indexes from 0 to 15. '^' is 0x5E, so
  // "^DJI" becomes "%5EDJI".
  for (unsigned char c : symbol) {
    if (Plain(c)) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool DecodeSymbolName(const std::string& name, std::string& symbol) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      out.push_back(name[i]);
      continue;
    }
    // In "A%4" the size is 3 and i is 1, so 3 >= 3 refuses it.
    if (i + 2 >= name.size()) return false;
    const int hi = HexValue(name[i + 1]), lo = HexValue(name[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(char(hi * 16 + lo));
    i += 2;
  }
  if (out.empty()) return false;
  symbol = out;
  return true;
}

}  // namespace convert
