// Message boxes and error pop-ups: a framed text placed next to the
// cursor, closed by a key or after a number of clock ticks. The window that
// was active before is active again afterwards.
//
// Headless, no box is drawn: the text goes to standard error as lines and
// nothing waits. A box that waits for a key without a time limit says so
// on its bottom border. Control characters in a box's text are shown in
// caret form (visible.h); lines, tabs and the bell keep their meaning.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/kit.h"

namespace kit {

struct BoxStyle {
  std::string title;  // centred on the top border; none when empty
  uint8_t borderAttr = 0x70;
  uint8_t textAttr = 0x70;
  uint8_t titleAttr = 0x70;
  int border = kSingle;
  bool shadow = true;
};

// The style of ErrorPopup: white on red.
BoxStyle ErrorStyle();

// Shows the text ("\n" between lines; lines wider than the screen are cut
// into pieces) and waits for a key, or at most `ticks` clock ticks when
// ticks is not 0. Returns the key, or kKeyNone when the time ran out (or
// headless).
int MessageBox(const std::string& text, const BoxStyle& style, uint32_t ticks = 0);

// An error pop-up in a style of the caller's; rings the bell first. Its
// text also goes to the pop-up hook, on every back end.
int ErrorPopup(const std::string& text, const BoxStyle& style);

// The hint on the bottom border of a box that waits for a key ("Press any
// key to continue" until set).
void SetKeyHint(const std::string& text);
// Receives the text of every error pop-up as it is shown (with control
// characters already shown in caret form), so that the reason for a
// failure can outlive the screen it was shown on; nullptr for none.
using PopupTextHook = void (*)(const std::string& text);
void SetPopupTextHook(PopupTextHook hook);

// Where a box of `height` by `width` cells (border included) goes next to
// the cursor: below it when it fits, else above it, moved left as far as
// needed to stay on the screen.
void PlaceNearCursor(int height, int width, int& top, int& left);

// The lines of a text as a box shows them: split at "\n", carriage returns
// dropped, tabs expanded to 8 columns, lines wider than `width` cut into
// pieces of that width.
std::vector<std::string> BoxLines(const std::string& text, int width);

}  // namespace kit
