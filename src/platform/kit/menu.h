// Menus built from static descriptions: a bar or a pull-down window of
// entries, each with a quick-select letter, a hot key, a help topic, a tag
// and either a pull-down menu or a select action.
//
// A description is meant to be a const table, one entry per row of the
// menu it describes. Actions are plain functions without arguments; an
// action learns which entry was chosen from CurrentEntry() / CurrentTag().
//
// Keys inside the menu system: Left/Right on a bar, Up/Down in a pull-down
// move the selection bar (Left/Right in a pull-down of a bar move to the
// neighbouring pull-down); Home/End the first or last entry; Enter chooses;
// Down on a bar opens the entry's pull-down; a quick letter (case-blind)
// chooses its entry in the open menu; an entry's hot key chooses it from
// anywhere in the menu system, as if the user had gone back with Escape and
// typed its letters; F1 shows the entry's help topic; Escape closes the
// open pull-down, and on the first menu leaves the menu system.
#pragma once

#include <climits>
#include <cstdint>

namespace kit {

using MenuAction = void (*)();
struct MenuDesc;

enum MenuEntryFlags : unsigned {
  kEntryNoSelect = 1,  // shown in the cannot-choose colour; the bar skips it
  kEntryEndsMenu = 2,  // after its action the menu system returns the entry's tag
};

struct MenuEntry {
  const char* text;
  int row, col;              // in the menu window
  char quick;                // quick-select letter, 0 for none
  int tag;
  unsigned flags;            // MenuEntryFlags
  MenuAction select;         // nullptr: choosing the entry ends the menu system
  int helpTopic;             // 0 for none
  int hotKey;                // 0 for none
  const MenuDesc* pullDown;  // opened when the entry is chosen
};

enum MenuFlags : unsigned {
  kMenuBar = 1,  // entries side by side: Left/Right move the bar
};

constexpr int kMenuFirstEntry = -1;  // startTag: the bar starts on the first entry
constexpr int kMenuEscaped = INT_MIN;  // RunMenu: left with Escape

struct MenuDesc {
  int top, left, bottom, right;  // window, border included
  int border;                    // BorderStyle
  uint8_t borderAttr, windowAttr;
  uint8_t textAttr, quickAttr, noSelectAttr, barAttr;
  int startTag;        // the first entry with this tag, or kMenuFirstEntry
  MenuAction open;     // run when the window has opened, before the entries are drawn
  const MenuEntry* entries;
  int count;
  unsigned flags;      // MenuFlags
  bool shadow;
  const char* title;   // centred on the top border; nullptr for none
  uint8_t titleAttr;
};

constexpr int kMenuDescStart = INT_MIN + 1;  // RunMenu: start where the description says

// Runs the menu system from `menu` until it is left with Escape on that
// menu (kMenuEscaped), an entry without action and without pull-down is
// chosen, an entry flagged kEntryEndsMenu has run, or an action called
// EndMenu; returns the chosen entry's tag (or EndMenu's value). The menu
// windows stay open while actions run and are closed when it returns; the
// window active before is active again. `startTag` overrides the first
// menu's start entry (no entry with that tag: the first entry).
int RunMenu(const MenuDesc& menu, int startTag = kMenuDescStart);

// The entry under the bar of the innermost running menu system (the chosen
// one while its action runs), or nullptr.
const MenuEntry* CurrentEntry();
int CurrentTag();  // its tag, or -1
// Called from an action: the menu system returns `result` when the action
// is done.
void EndMenu(int result);

}  // namespace kit
