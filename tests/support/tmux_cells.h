// A terminal's screen read back as cells: capture-pane -e output decoded
// into the Unicode character and the DOS attribute byte its colours stand
// for (SGR colours in ANSI order, bright as 90-97 or as bold, blink).
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Decoding is one pass over the text that carries the current colours, bold and blink along. A
// newline starts a row without resetting them, a colour sequence changes them, and each other
// character becomes a cell stamped with their state at that moment. Rows are only as long as their
// text, so a caller must check a column before indexing.
struct ShownCell {
  char32_t ch = ' ';
  int attr = 0x07;
};

inline std::vector<std::vector<ShownCell>> DecodeCapture(const std::string& text) {
  // ANSI counts red as 1 and blue as 4, DOS the other way round: 3 (yellow) becomes 6.
  static const int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::vector<ShownCell>> rows(1);
  int fg = 7, bg = 0;
  bool bold = false, blink = false;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> ps;
        std::stringstream in(text.substr(i + 2, end - i - 2));
        std::string p;
        while (std::getline(in, p, ';')) ps.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
        if (ps.empty()) ps.push_back(0);
        for (size_t k = 0; k < ps.size(); ++k) {
          int v = ps[k];
          if (v == 0) fg = 7, bg = 0, bold = blink = false;
          else if (v == 1) bold = true;
          else if (v == 5) blink = true;
          else if (v == 22) bold = false;
          else if (v == 25) blink = false;
          else if (v >= 30 && v <= 37) fg = v - 30;
          else if (v == 39) fg = 7;
          else if (v >= 40 && v <= 47) bg = v - 40;
          else if (v == 49) bg = 0;
          else if (v >= 90 && v <= 97) fg = v - 90 + 8;
          else if (v >= 100 && v <= 107) bg = v - 100 + 8;
          else if ((v == 38 || v == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
            (v == 38 ? fg : bg) = ps[k + 2];
            // Steps over the palette index, or 38;5;1 would also switch on blink and bold.
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    char32_t cp = c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The mask keeps the lead byte's payload: E2 94 80 gives 2, then 0x94, then 0x2500.
    if (more) cp = c & (0x3F >> more);
    for (int k = 1; k <= more && i + size_t(k) < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
    i += size_t(more) + 1;
    int f = fg + (bold && fg < 8 ? 8 : 0);
    ShownCell cell;
    cell.ch = cp;
    // Bit 7 means blink, so a bright background loses its brightness. Bold 37 on 44 gives 0x1F.
    cell.attr = (blink ? 0x80 : 0) | (kAnsiToDos[bg & 7] << 4) | kAnsiToDos[f & 7] | (f & 8);
    rows.back().push_back(cell);
  }
  return rows;
}

}  // namespace testsupport
