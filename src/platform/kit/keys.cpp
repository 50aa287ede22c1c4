#include "platform/kit/keys.h"

#include <cctype>

namespace kit {
namespace {

// Scan codes of the letter keys on a PC keyboard, 'A' to 'Z'.
constexpr unsigned char kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

int AltKey(char letter) {
  int up = std::toupper(static_cast<unsigned char>(letter));
  if (up < 'A' || up > 'Z') return kKeyNone;
  return kLetterScan[up - 'A'] << 8;
}

char AltLetter(int key) {
  if (key <= 0 || (key & 0xFF) != 0) return 0;
  int scan = key >> 8;
  for (int i = 0; i < 26; ++i)
    if (kLetterScan[i] == scan) return static_cast<char>('A' + i);
  return 0;
}

}  // namespace kit
