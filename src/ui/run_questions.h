// The questions of an update run on the screen: where a new security goes
// (a form with the directory field's pick list as its help), and the
// symbol of a converted file whose lines give none (a field under the
// console's question). The run's view (run_view.h) asks them.
#pragma once

#include <string>

#include "core/view.h"

namespace ui {

core::NewSecurityAnswer AskNewSecurityOnScreen(const core::NewSecurityQuestion& question);
bool AskTypedSymbolOnScreen(std::string& answer);

}  // namespace ui
