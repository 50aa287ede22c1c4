/*
 * Shows framed texts beside the cursor and waits for a key or a timeout. Both pop-up forms end in
 * MessageBox, which turns control characters into visible text, has BoxLines break it up, sizes
 * the frame from the longest line, title and hint, and lets PlaceNearCursor choose the spot. The
 * hint and the pop-up hook are shared by all boxes and stay set until replaced.
 */
#include "platform/kit/boxes.h"

#include <algorithm>

#include "platform/kit/backend.h"
#include "platform/kit/visible.h"

namespace kit {
namespace {

std::string gKeyHint = "Press any key to continue";
PopupTextHook gPopupHook = nullptr;

}  // namespace

void SetKeyHint(const std::string& text) { gKeyHint = ShowControls(text); }
void SetPopupTextHook(PopupTextHook hook) { gPopupHook = hook; }

BoxStyle ErrorStyle() {
  BoxStyle s;
  s.borderAttr = 0x4F;
  s.textAttr = 0x4F;
  s.titleAttr = 0x4E;
  return s;
}

std::vector<std::string> BoxLines(const std::string& text, int width) {
  std::vector<std::string> lines(1);
  for (char ch : text) {
    if (ch == '\r') continue;
    if (ch == '\n') {
      lines.emplace_back();
      continue;
    }
    if (ch == '\t') {
      // The do-while writes at least one blank, so a tab at column 3 reaches 8 and one at column 8
      // reaches 16.
      do lines.back().push_back(' ');
      while (lines.back().size() % 8 != 0);
      continue;
    }
    lines.back().push_back(ch);
  }
  // A final line break ends the last line and does not add an empty one: "a\n" gives one line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  if (width < 1) return lines;
  std::vector<std::string> cut;
  for (const auto& line : lines) {
    if (line.size() <= size_t(width)) {
      cut.push_back(line);
      continue;
    }
    // With width 4, a line of 10 characters becomes pieces of 4, 4 and 2.
    for (size_t i = 0; i < line.size(); i += size_t(width)) cut.push_back(line.substr(i, size_t(width)));
  }
  return cut;
}

void PlaceNearCursor(int height, int width, int& top, int& left) {
  int row, col;
  ScreenCursor(row, col);
  int rows = ScreenRows(), cols = ScreenCols();
  row = std::clamp(row, 0, rows - 1);
  col = std::clamp(col, 0, cols - 1);
  top = row + 1;
  // On 25 rows with the cursor on row 22, a box 5 high would end past the screen from row 23, so
  // it goes to row 17 and ends on row 21, just above the cursor.
  if (top + height > rows) top = row - height;
  // It fits neither below nor above: rest it on the bottom edge, or start at row 0 if it is taller
  // than the screen.
  if (top < 0) top = std::max(0, rows - height);
  left = std::min(col, cols - width);
  if (left < 0) left = 0;
}

int MessageBox(const std::string& raw, const BoxStyle& style, uint32_t ticks) {
  if (!IsUp()) return kKeyNone;
  const std::string text = ShowControls(raw, kLineControls);
  if (IsHeadless()) {
    if (auto* b = detail::CurrentScreenBackend()) b->BoxText(text);
    return kKeyNone;
  }
  // The 4 columns are the two borders and a blank beside each; the same 4 are added back to width
  // when the window is opened.
  int room = std::max(1, ScreenCols() - 4);
  std::vector<std::string> lines = BoxLines(text, room);
  // A box that waits without a limit tells how to go on.
  const std::string hint = ticks == 0 ? gKeyHint : std::string();
  // The 2 extra columns are for the blanks put around the hint in the footer.
  int width = int(std::max(style.title.size(), hint.empty() ? 0 : hint.size() + 2));
  for (const auto& l : lines) width = std::max(width, int(l.size()));
  width = std::min(width, room);
  int height = int(lines.size()) + 2;
  int top, left;
  PlaceNearCursor(height, width + 4, top, left);
  // Window and cursor state are read before the box changes them, and put back once it is closed.
  WindowId before = ActiveWindow();
  bool cursor = CursorVisible();
  WindowId box = OpenWindow(top, left, top + height - 1, left + width + 3, style.border,
                            style.borderAttr, style.textAttr, style.shadow);
  if (box == kNoWindow) return kKeyNone;
  if (!style.title.empty()) SetTitle(box, style.title, style.titleAttr);
  if (!hint.empty()) SetFooter(box, " " + hint + " ", style.titleAttr);
  for (size_t i = 0; i < lines.size(); ++i) PrintAt(int(i), 1, style.textAttr, lines[i]);
  ShowCursor(false);
  int key = ticks ? ReadKeyTimeout(ticks) : ReadKey();
  CloseWindow(box);
  Activate(before);
  ShowCursor(cursor);
  return key;
}

int ErrorPopup(const std::string& text, const BoxStyle& style) {
  // The hook runs before MessageBox, which may wait for a key, and also when headless, where no
  // box is drawn.
  if (gPopupHook && IsUp()) gPopupHook(ShowControls(text, kLineControls));
  detail::Bell();
  return MessageBox(text, style, 0);
}

void ErrorPopup(const std::string& text) { ErrorPopup(text, ErrorStyle()); }

void MessageBox(const std::string& text, uint32_t ticks) { MessageBox(text, BoxStyle{}, ticks); }

}  // namespace kit
