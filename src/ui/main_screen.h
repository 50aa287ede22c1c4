// The main screen behind the menus: the full-block background and the
// product banner.
#pragma once

#include "platform/kit/kit.h"

namespace ui {

// Opens the background and the banner (rows 17 to 24); returns the banner
// window, on whose row 0 the version number goes at column 48.
kit::WindowId DrawMainScreen();

constexpr int kBannerVersionColumn = 48;

}  // namespace ui
