/*
 * Turns one walk of the heap into text lines and shows them in a scroll window, or on the console
 * when the kit has no screen. The lines are built before that choice is made, so both ways show
 * the same list.
 */
#include "ui/heap_display.h"

#include <cstdint>

#include "core/console.h"
#include "core/messages.h"
#include "platform/kit/kit.h"

namespace ui {

std::vector<std::string> HeapDisplayLines(const std::vector<heap::BlockInfo>& blocks) {
  std::vector<std::string> lines = {"", "  HEAP DATA IN USE", "     Addr   Size   ", "   -------- ----   "};
  unsigned long used = 0, freeBytes = 0;
  uintptr_t previousEnd = 0;
  for (const heap::BlockInfo& b : blocks) {
    uintptr_t start = b.address;
    // The first block has no predecessor and shows 0. With an overhead of 16, a block at 1000 of
    // size 40 sets previousEnd to 1056, so a next block at 1060 shows 4. Blocks must come in
    // rising address order, or the unsigned difference wraps.
    unsigned long gap = previousEnd == 0 ? 0 : static_cast<unsigned long>(start - previousEnd);
    lines.push_back(core::SafeSprintf("%p %7lu %7lX %7lu %s ", reinterpret_cast<const void*>(start),
                                      static_cast<unsigned long>(b.size), static_cast<unsigned long>(b.size),
                                      gap, b.inUse ? "In Use" : "*Free*"));
    (b.inUse ? used : freeBytes) += static_cast<unsigned long>(b.size);
    // The arena's own bytes between two blocks are no gap: adjacent blocks
    // show 0, as a heap that counts its headers into its blocks would.
    previousEnd = start + b.size + heap::kBlockOverhead;
  }
  lines.push_back(core::SafeSprintf("**Total Used=%lu", used) + core::SafeSprintf("**Total Free=%lu", freeBytes));
  return lines;
}

void ShowHeap() {
  std::vector<heap::BlockInfo> blocks = heap::Walk();
  std::vector<std::string> lines = HeapDisplayLines(blocks);
  if (!kit::IsUp() || kit::IsHeadless()) {
    for (const std::string& line : lines) core::ConsoleWrite(line + "\n");  // in order with the run's lines
    return;
  }
  kit::WindowId before = kit::ActiveWindow();
  // There are blocks.size() + 5 lines, four headings and the totals, so this count leaves 25 to
  // spare.
  kit::WindowId w = kit::OpenScrollWindow(0, 0, kit::ScreenRows() - 2, 60, kit::kSingle, 0x1F, 0x1E,
                                          int(blocks.size()) + 30);
  if (w == kit::kNoWindow) {
    kit::ErrorPopup(kit::LastError());
    return;
  }
  for (size_t i = 0; i < lines.size(); ++i) kit::PrintAt(int(i), 0, lines[i]);
  kit::Refresh();
  kit::ScrollLoop();
  kit::CloseWindow(w);
  kit::Activate(before);
  kit::Refresh();
}

}  // namespace ui
