// The help system: F1 in a menu, form or pick list shows a help topic of
// the program's help file in the help window. The kit does not read the
// file itself; the program installs a provider at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Fills the title and lines of a topic; false when there is no such topic.
using HelpProvider = bool (*)(int topic, std::string& title, std::vector<std::string>& lines);
void SetHelpProvider(HelpProvider provider);

// The help window's place; until set, row 5, column 2 to row (screen rows -
// 2), column (screen columns - 3), taken when the window opens.
void SetHelpWindow(int top, int left, int bottom, int right);

// Shows a topic (with `title` instead of the topic's own when not empty)
// and lets the user scroll it until a key that does not scroll. Topic 0, or
// a topic the provider does not have, shows the kit's keys instead; false
// then. Headless, the title and lines go to standard output.
bool ShowHelp(int topic, const std::string& title = "");

}  // namespace kit
