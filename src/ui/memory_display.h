// The memory display of Alt-M: free heap, memory in use, the largest free
// block and the screen's size, in a window at the top left until a key.
#pragma once

namespace ui {

void ShowMemory();

}  // namespace ui
