// The control-character display lives beside the kit, where the code that
// draws no window can use it too (platform/visible.h); the kit and its
// callers keep calling it by its kit name.
#pragma once

#include "platform/visible.h"

namespace kit {

using platform::kLineControls;
using platform::ShowControls;

}  // namespace kit
