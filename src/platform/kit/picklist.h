// Pick lists: a window of lines with a selection bar; the user moves the
// bar and chooses a line with Enter or leaves with Escape.
//
// Keys: Up/Down a line, PgUp/PgDn a window height, Home/End (or Ctrl-PgUp/
// Ctrl-PgDn) the first or last line, Left/Right shift long lines sideways,
// a letter or digit the next line that begins with it (case-blind), F1 the
// list's help topic. Program-wide hot keys work as in every key read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/kit.h"

namespace kit {

struct PickStyle {
  std::string title;  // centred on the top border
  uint8_t titleAttr = 0x1E;
  int border = kSingle;
  uint8_t borderAttr = 0x1E;
  uint8_t textAttr = 0x1F;
  uint8_t barAttr = 0x70;
  bool shadow = false;
  int helpTopic = 0;
};

constexpr int kPickEscaped = -1;

// Shows the lines in a window over the rectangle (border included) with
// the bar on `startLine` and returns the chosen line's index, or
// kPickEscaped. The window is closed and the window active before is active
// again when it returns.
int PickList(const std::vector<std::string>& lines, int top, int left, int bottom, int right,
             const PickStyle& style = PickStyle{}, int startLine = 0);

// The files matching a pattern (DOS wildcards, case-blind, sorted) in a
// pick list; the chosen name without its directory, or "" after Escape or
// when no file matches (the bell rings then).
std::string PickFile(const std::string& pattern, int top, int left, int bottom, int right,
                     const PickStyle& style = PickStyle{});

}  // namespace kit
