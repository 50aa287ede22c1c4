// The web download's progress window: n of N, the symbol asked, a bar,
// the time gone and the time still to go; Escape asks the download to
// stop. Drawn over whatever is on the screen; the window that was active
// stays active, so the run's console lines go on where they went.
#pragma once

#include <memory>
#include <string>

#include "core/view.h"

namespace ui {

// Needs the kit up on a terminal.
std::unique_ptr<core::DownloadProgress> OpenWebProgress(const std::string& title);

}  // namespace ui
