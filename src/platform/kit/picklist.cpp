/*
 * Shows lines in a window of their own and lets the user move a bar over them until Enter or
 * Escape. PickList runs the key loop: each turn scrolls the view to the bar, redraws the rows
 * through Slice and then acts on one key. PickFile feeds it the file names that match a pattern
 * and turns the chosen index back into a name.
 */
#include "platform/kit/picklist.h"

#include <algorithm>
#include <cctype>

#include "platform/dos.h"
#include "platform/kit/backend.h"
#include "platform/kit/help.h"

namespace kit {
namespace {

// The result is exactly width characters, so a row wipes what it showed before: "README.TXT" from
// 7 at width 5 gives "TXT" and two blanks.
std::string Slice(const std::string& line, int from, int width) {
  std::string out = from < int(line.size()) ? line.substr(size_t(from), size_t(width)) : "";
  out.resize(size_t(width), ' ');
  return out;
}

int FirstLetter(const std::string& line) {
  for (char c : line)
    if (c != ' ') return std::toupper(static_cast<unsigned char>(c));
  return 0;
}

}  // namespace

int PickList(const std::vector<std::string>& lines, int top, int left, int bottom, int right,
             const PickStyle& style, int startLine) {
  if (!IsUp()) return kPickEscaped;
  WindowId before = ActiveWindow();
  bool cursor = CursorVisible();
  WindowId w = OpenWindow(top, left, bottom, right, style.border, style.borderAttr, style.textAttr,
                          style.shadow);
  if (w == kNoWindow) return kPickEscaped;
  if (!style.title.empty()) SetTitle(w, style.title, style.titleAttr);
  ShowCursor(false);
  int count = int(lines.size());
  int height = std::max(1, WindowRows());
  int width = WindowCols();
  int widest = 0;
  for (const auto& l : lines) widest = std::max(widest, int(l.size()));
  // std::clamp needs its bounds in order, which count - 1 would break for an empty list.
  int current = count ? std::clamp(startLine, 0, count - 1) : 0;
  int first = 0, shift = 0;
  int result = kPickEscaped;
  for (;;) {
    if (current < first) first = current;
    if (current >= first + height) first = current - height + 1;
    for (int r = 0; r < height; ++r) {
      int i = first + r;
      if (i < count)
        PrintAt(r, 0, i == current ? style.barAttr : style.textAttr, Slice(lines[size_t(i)], shift, width));
      else
        PrintAt(r, 0, style.textAttr, std::string(size_t(width), ' '));
    }
    int key = ReadKey();
    if (key == kKeyEsc) break;
    if (key == kKeyEnter) {
      if (count) {
        result = current;
        break;
      }
      continue;
    }
    switch (key) {
      case kKeyUp: current = std::max(0, current - 1); break;
      case kKeyDown: current = std::min(count - 1, current + 1); break;
      case kKeyPgUp: current = std::max(0, current - height); break;
      case kKeyPgDn: current = std::min(count - 1, current + height); break;
      case kKeyHome:
      case kKeyCtrlPgUp: current = 0; break;
      case kKeyEnd:
      case kKeyCtrlPgDn: current = count - 1; break;
      case kKeyLeft: shift = std::max(0, shift - 1); break;
      case kKeyRight: shift = std::min(std::max(0, widest - width), shift + 1); break;
      case kKeyF1: ShowHelp(style.helpTopic); break;
      default:
        if (key > ' ' && key < 256 && std::isalnum(key) && count) {
          int want = std::toupper(key);
          // Starts after the bar and wraps, reaching the current line last, so repeating a letter
          // cycles through its matches.
          for (int step = 1; step <= count; ++step) {
            int i = (current + step) % count;
            if (FirstLetter(lines[size_t(i)]) == want) {
              current = i;
              break;
            }
          }
        }
        break;
    }
    // On an empty list Down, PgDn and End give -1.
    if (current < 0) current = 0;
  }
  CloseWindow(w);
  // Closing activates the topmost window left, which need not be the one active before.
  Activate(before);
  ShowCursor(cursor);
  return result;
}

std::string PickFile(const std::string& pattern, int top, int left, int bottom, int right,
                     const PickStyle& style) {
  std::vector<std::string> names = dos::FindFiles(pattern);
  if (names.empty()) {
    detail::Bell();
    return "";
  }
  PickStyle s = style;
  if (s.title.empty()) s.title = pattern;
  int chosen = PickList(names, top, left, bottom, right, s, 0);
  return chosen == kPickEscaped ? "" : names[size_t(chosen)];
}

}  // namespace kit
