// The heap display: every block of the program's heap with its address,
// size, the gap before it and whether it is in use, then the totals, in a
// window the user scrolls and closes with any other key. Alt-H opens it
// wherever the kit reads a key; a debug run shows it at its start and end.
// Without a screen the same lines go to standard output.
#pragma once

#include <string>
#include <vector>

#include "platform/heap.h"

namespace ui {

// The display's lines for a walk of the heap, in order: a blank line, the
// three heading lines, one line per block, the totals line.
std::vector<std::string> HeapDisplayLines(const std::vector<heap::BlockInfo>& blocks);

void ShowHeap();

}  // namespace ui
