// Code page 437, the character set of the cell grid, and its Unicode forms
// for a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// The Unicode code point a code page 437 byte is drawn as (0 as a blank).
char32_t Cp437ToUnicode(uint8_t ch);
// The code page 437 byte of a code point, or 0 when the page has none.
uint8_t UnicodeToCp437(char32_t cp);
// A cell character as UTF-8 text.
std::string Cp437ToUtf8(uint8_t ch);

// The box and block characters the kit draws with.
namespace cp437 {
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kDoubleHorizontal = 0xCD, kDoubleVertical = 0xBA;
constexpr uint8_t kDoubleTopLeft = 0xC9, kDoubleTopRight = 0xBB;
constexpr uint8_t kDoubleBottomLeft = 0xC8, kDoubleBottomRight = 0xBC;
constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kLightShade = 0xB0, kMediumShade = 0xB1, kDarkShade = 0xB2;
}  // namespace cp437

}  // namespace kit
