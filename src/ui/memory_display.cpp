#include "ui/memory_display.h"

#include <cstddef>
#include <vector>

#include "core/message_numbers.h"
#include "core/messages.h"
#include "platform/heap.h"
#include "platform/kit/kit.h"

namespace ui {

using namespace msg;

void ShowMemory() {
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenWindow(0, 0, 8, 50, kit::kSingle, 0x1E, 0x1F);
  kit::SetTitle(w, core::MessageText(kMsgMemoryTitle), 0x1E);
  // The heap figures come in paragraphs of 16 bytes, as a DOS memory
  // manager would count them.
  std::vector<heap::BlockInfo> blocks = heap::Walk();
  size_t largest = blocks.empty() ? heap::FreeBytes() : 0;  // an arena not yet touched is one block
  for (const heap::BlockInfo& b : blocks)
    if (!b.inUse && b.size > largest) largest = b.size;
  long freeHeap = long(heap::FreeBytes());
  long usedParas = long(heap::UsedBytes() / 16);
  long largestParas = long(largest / 16);
  kit::PrintAt(1, 1, core::FormatMessage(kMsgFreeHeap, freeHeap));
  kit::PrintAt(2, 1, core::FormatMessage(kMsgMemoryUsed, usedParas * 16));
  kit::PrintAt(3, 1, core::FormatMessage(kMsgLargestFree, largestParas * 16));
  kit::PrintAt(4, 1, core::FormatMessage(kMsgScreenSize, kit::ScreenCols(), kit::ScreenRows()));
  kit::Refresh();
  kit::ReadKey();
  kit::CloseWindow(w);
  kit::Activate(before);
  kit::Refresh();
}

}  // namespace ui
