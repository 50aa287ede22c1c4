// The menu system of interactive mode: the bar with its Update, Download
// and Setup pull-downs and Quit, the answer of entries not built, and the
// line-speed pick of the service form. The trees are const tables, one row
// per entry; each action is a plain function that learns its entry from the
// kit's current tag.
#pragma once

#include "platform/kit/menu.h"

namespace ui {

// Tags of the entries whose actions tell them apart.
constexpr int kTagCompuServe = 100;
constexpr int kTagGenie = 101;
constexpr int kTagDowJonesHq = 102;
constexpr int kTagDowJonesTradeline = 103;
constexpr int kTagDowJonesCq = 104;
constexpr int kTagCompuServeSetup = 60;
constexpr int kTagGenieSetup = 62;
constexpr int kTagDowJonesSetup = 64;

// Actions that come from layers built apart from the menus. The download
// fills downloadFromMenu with its menu action, given the chosen entry's tag
// minus 100; until then the five Download entries answer with
// ShowUnimplemented.
struct MenuHooks {
  void (*downloadFromMenu)(int service) = nullptr;
};
void SetMenuHooks(const MenuHooks& hooks);

// Runs the menus with the cursor hidden until the user leaves the bar with
// Escape or chooses Quit.
void RunMainMenu();
// The Quit entry: the menus end, and with them the program (exit code 0;
// start-up closes every window and gives the terminal back).
void QuitAction();
// "This option is not yet implemented", titled "Unimplemented Choice",
// white on red next to the cursor, until a key.
void ShowUnimplemented();
// Before-field action of "Line Speed": a pick of the six speeds, starting
// on the field's speed; a choice is typed into the field and the form
// moves on the way the field was entered. Escape leaves the field as it was.
void PickLineSpeed();

// The descriptions, for tests that walk them.
const kit::MenuDesc& MainMenuBar();
const kit::MenuDesc& LineSpeedMenu();

}  // namespace ui
