/*
 * Shows a help topic, or the built-in list of keys, and waits until the user leaves it. The
 * provider and the window's place and colours sit in one shared state, read afresh at each
 * request, so a setter takes effect at the next ShowHelp. ShowHelp settles the text first; then it
 * either writes it as console text when headless, or opens a scroll window, prints into it, runs
 * the scroll loop and gives back the active window and the cursor as they were.
 */
#include "platform/kit/help.h"

#include <algorithm>

#include "platform/kit/backend.h"
#include "platform/kit/kit.h"

namespace kit {
namespace {

struct HelpState {
  HelpProvider provider = nullptr;
  bool placed = false;
  int top = 0, left = 0, bottom = 0, right = 0;
  uint8_t borderAttr = 0x1E, textAttr = 0x1F, titleAttr = 0x1E;
};

HelpState& H() {
  static HelpState state;
  return state;
}

}  // namespace

void SetHelpProvider(HelpProvider provider) { H().provider = provider; }

// Nothing is checked here: bounds that the window kit refuses show up later, as ShowHelp returning
// false without a window.
void SetHelpWindow(int top, int left, int bottom, int right) {
  HelpState& h = H();
  h.placed = true;
  h.top = top;
  h.left = left;
  h.bottom = bottom;
  h.right = right;
}

// ShowHelp takes the first line as the title and drops the second, so the heading and the blank
// line must stay in these two places.
std::vector<std::string> KeyHelpText() {
  return {
      "Keys of menus, forms and lists",
      "",
      "  Up, Down, Left, Right   move the bar or the cursor",
      "  Home, End               first or last entry; start or end of a field",
      "  PgUp, PgDn              a page up or down; first or last field",
      "  Tab, Enter              next field",
      "  Shift-Tab               previous field",
      "  Enter                   choose the entry; in the last field: done",
      "  Ctrl-Enter or Ctrl-J    the form is complete (also F10)",
      "  Escape                  leave the menu, list or form without choosing",
      "  Letter                  the entry with that quick letter",
      "  Alt-letter              the menu or field bound to that key",
      "  Ins                     insert or overtype in a field",
      "  Del, Backspace          delete at or before the cursor",
      "  Ctrl-End or Ctrl-K      clear the field from the cursor to its end",
      "  F1                      help on the entry or field",
      "",
      "Scrolling windows",
      "",
      "  Up, Down, Left, Right   a line or a column",
      "  PgUp, PgDn              a window height",
      "  Ctrl-Left, Ctrl-Right   a window width (also Shift-Tab, Tab)",
      "  Home                    column 0, then line 0",
      "  End                     last column, then the last lines",
      "  Ctrl-PgUp or Ctrl-Home  the top",
      "  Ctrl-PgDn or Ctrl-End   the end",
      "  any other key           closes the window",
  };
}

bool ShowHelp(int topic, const std::string& title) {
  if (!IsUp()) return false;
  HelpState& h = H();
  std::string shownTitle;
  std::vector<std::string> lines;
  // Topic 0 skips the provider. Whatever a failing provider left in the title and lines is
  // replaced below.
  bool found = topic != 0 && h.provider && h.provider(topic, shownTitle, lines);
  if (!found) {
    lines = KeyHelpText();
    shownTitle = lines.front();
    lines.erase(lines.begin(), lines.begin() + 2);
  }
  if (!title.empty()) shownTitle = title;
  if (IsHeadless()) {
    std::string text = shownTitle.empty() ? "" : shownTitle + "\n";
    for (const auto& l : lines) text += l + "\n";
    if (auto* b = detail::CurrentScreenBackend()) b->ConsoleText(text);
    return found;
  }
  // On a screen of 25 by 80 this gives rows 5 to 23 and columns 2 to 77, and inside the border 17
  // rows of 74 columns.
  int top = 5, left = 2, bottom = ScreenRows() - 2, right = ScreenCols() - 3;
  if (h.placed) {
    top = h.top;
    left = h.left;
    bottom = h.bottom;
    right = h.right;
  }
  WindowId before = ActiveWindow();
  bool cursor = CursorVisible();
  int widest = 0;
  for (const auto& l : lines) widest = std::max(widest, int(l.size()));
  // Text starts at column 1, so two extra columns leave a blank one on each side of the widest
  // line.
  WindowId w = OpenScrollWindow(top, left, bottom, right, kDouble, h.borderAttr, h.textAttr,
                                int(lines.size()), true, widest + 2);
  if (w == kNoWindow) return false;
  if (!shownTitle.empty()) SetTitle(w, " " + shownTitle + " ", h.titleAttr);
  for (size_t i = 0; i < lines.size(); ++i) PrintAt(int(i), 1, lines[i]);
  ShowCursor(false);
  ScrollLoop();
  CloseWindow(w);
  // Closing makes the topmost remaining window active, which need not be the one that was active
  // before.
  Activate(before);
  ShowCursor(cursor);
  return found;
}

}  // namespace kit
