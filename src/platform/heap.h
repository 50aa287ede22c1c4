// The program's heap for its large blocks (day buffer, virtual-array
// blocks, ticker pool, symbol table). It lives in one arena that can be
// walked block by block and checked for damage, as the heap display and
// the end-of-conversion check need; "free far memory" is what it reports.
//
// Alloc returns nullptr when the arena has no room; Free of nullptr does
// nothing. Not thread-safe (the program is single-threaded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace heap {

constexpr size_t kArenaBytes = size_t(64) << 20;

void* Alloc(size_t bytes);
// A block of zeros. Only what an earlier block used is cleared: the rest
// of the arena is still as mapped, so a large buffer of which a run uses a
// little costs no more pages than that little.
void* AllocZeroed(size_t bytes);
void Free(void* block);

struct BlockInfo {
  uintptr_t address;  // of the block's data
  size_t size;        // bytes of data (free blocks: bytes available)
  bool inUse;
};
std::vector<BlockInfo> Walk();
// Bytes the arena keeps beside each block's data (its header before it,
// its guard after it): the data of the block that follows begins this many
// bytes after the end of a block's data.
constexpr size_t kBlockOverhead = 32;
// True when every block's header and guard are intact.
bool Check();
size_t FreeBytes();
size_t UsedBytes();

}  // namespace heap
