// Key codes of the window kit, as the PC BIOS reports them: a character key
// is its ASCII code (1 to 255), an extended key is its scan code times 256.
#pragma once

namespace kit {

constexpr int kKeyNone = -1;  // no key within the time-out

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyCtrlEnter = 10;  // Ctrl-Enter (Ctrl-J on terminals)
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyCtrlC = 3;

constexpr int Ctrl(char letter) { return (letter | 0x20) - 'a' + 1; }

constexpr int kKeyShiftTab = 0x0F00;
constexpr int kKeyF1 = 0x3B00;
constexpr int kKeyF2 = 0x3C00;
constexpr int kKeyF3 = 0x3D00;
constexpr int kKeyF4 = 0x3E00;
constexpr int kKeyF5 = 0x3F00;
constexpr int kKeyF6 = 0x4000;
constexpr int kKeyF7 = 0x4100;
constexpr int kKeyF8 = 0x4200;
constexpr int kKeyF9 = 0x4300;
constexpr int kKeyF10 = 0x4400;
constexpr int kKeyHome = 0x4700;
constexpr int kKeyUp = 0x4800;
constexpr int kKeyPgUp = 0x4900;
constexpr int kKeyLeft = 0x4B00;
constexpr int kKeyRight = 0x4D00;
constexpr int kKeyEnd = 0x4F00;
constexpr int kKeyDown = 0x5000;
constexpr int kKeyPgDn = 0x5100;
constexpr int kKeyIns = 0x5200;
constexpr int kKeyDel = 0x5300;
constexpr int kKeyCtrlEnd = 0x7500;  // the kit's clear-to-end-of-field key

constexpr int kKeyCtrlK = 11;  // second binding of the clear-to-end-of-field key
constexpr int kKeyCtrlLeft = 0x7300;
constexpr int kKeyCtrlRight = 0x7400;
constexpr int kKeyCtrlPgDn = 0x7600;
constexpr int kKeyCtrlHome = 0x7700;
constexpr int kKeyCtrlPgUp = 0x8400;
constexpr int kKeyF11 = 0x8500;
constexpr int kKeyF12 = 0x8600;
constexpr int kKeyCtrlUp = 0x8D00;
constexpr int kKeyCtrlDown = 0x9100;

// Alt-letter keys carry the scan code of the letter's key.
int AltKey(char letter);  // AltKey('h') == 0x2300
// The letter of an Alt key, upper case, or 0.
char AltLetter(int key);

}  // namespace kit
