// The main screen behind the menus, and the menu loop.
#pragma once

#include "platform/kit/kit.h"

namespace ui {

// The background and the product banner; returns the banner window.
kit::WindowId DrawMainScreen();
// Runs the menus until the user leaves the bar.
void RunMainMenu();

}  // namespace ui
