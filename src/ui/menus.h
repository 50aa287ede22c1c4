// The menu system of interactive mode: the bar with its Update, Download
// and Setup pull-downs and Quit, the answer of entries not built, and the
// line-speed pick of the service form. The trees are const tables, one row
// per entry; each action is a plain function that learns its entry from the
// kit's current tag.
#pragma once

#include <cstdint>

#include "platform/kit/menu.h"

namespace ui {

// Tags of the entries whose actions tell them apart.
constexpr int kTagCompuServe = 100;
constexpr int kTagGenie = 101;
constexpr int kTagDowJonesHq = 102;
constexpr int kTagDowJonesTradeline = 103;
constexpr int kTagDowJonesCq = 104;
constexpr int kTagWebQuotes = 105;  // service 6: HTTP, no modem
constexpr int kTagCompuServeSetup = 60;
constexpr int kTagGenieSetup = 62;
constexpr int kTagDowJonesSetup = 64;
constexpr int kTagWebSetup = 66;

// What the menus start but do not hold: the update run and the download
// live above the menus, and the program gives them to RunMainMenu for as
// long as the menus run.
class MenuActions {
 public:
  // One update run with this argument list, as the program's own update
  // run takes it; its result.
  virtual int16_t UpdateRun(int argc, char** argv) = 0;
  // A Download entry was chosen: the entry's tag minus 100 tells which of
  // the five.
  virtual void Download(int service) = 0;

 protected:
  ~MenuActions() = default;
};

// Runs the menus with the cursor hidden until the user leaves the bar with
// Escape or chooses Quit; the Update and Download entries reach `actions`.
void RunMainMenu(MenuActions& actions);

// Starts an update run from the menu with one option text ("" for none):
// the run, the bell, messages 37898 and 37899, a key, then the run's
// windows close. Returns the run's result.
int16_t RunFromMenu(MenuActions& actions, const char* text);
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

}  // namespace ui
