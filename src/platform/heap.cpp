#include "platform/heap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace heap {
namespace {

constexpr uint32_t kMagicUsed = 0x51525655;  // header of a block in use
constexpr uint32_t kMagicFree = 0x51524646;  // header of a free block
constexpr uint32_t kGuard = 0xFDFDFDFD;      // after every block's data
constexpr size_t kAlign = 16;

struct Header {
  uint32_t magic;
  uint32_t pad;
  size_t size;  // data bytes (a multiple of kAlign), guard not included
};
static_assert(sizeof(Header) % kAlign == 0, "header keeps data aligned");

// 16 bytes of header and 16 for the guard make 32. The guard fills 4 bytes of its slot; the others
// keep the next header on a 16-byte boundary.
constexpr size_t kOverhead = sizeof(Header) + kAlign;  // header + guard slot
static_assert(kOverhead == kBlockOverhead, "the walk's callers count the overhead between blocks");

uint8_t* gArena = nullptr;
size_t gArenaSize = 0;
// Bytes from here on (up to the guard at the arena's end) were never
// written since the arena was mapped: they are still the zero pages the
// mapping gave, and reading them costs no page until written.
size_t gTouched = 0;

// Works because kAlign is a power of two: 20 becomes 35, and clearing the low four bits gives 32.
size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

Header* At(size_t offset) { return reinterpret_cast<Header*>(gArena + offset); }

void SetGuard(Header* h) {
  uint8_t* g = reinterpret_cast<uint8_t*>(h) + sizeof(Header) + h->size;
  std::memcpy(g, &kGuard, sizeof kGuard);
}

bool GuardOk(const Header* h) {
  uint32_t g;
  std::memcpy(&g, reinterpret_cast<const uint8_t*>(h) + sizeof(Header) + h->size, sizeof g);
  return g == kGuard;
}

bool EnsureArena() {
  if (gArena) return true;
  void* p = mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  gArena = static_cast<uint8_t*>(p);
  gArenaSize = kArenaBytes;
  gTouched = kOverhead;
  Header* h = At(0);
  h->magic = kMagicFree;
  h->size = gArenaSize - kOverhead;
  SetGuard(h);
  return true;
}

size_t Next(size_t offset) { return offset + kOverhead + At(offset)->size; }

}  // namespace

void* Alloc(size_t bytes) {
  if (!EnsureArena()) return nullptr;
  size_t want = RoundUp(bytes ? bytes : 1);
  for (size_t off = 0; off < gArenaSize; off = Next(off)) {
    Header* h = At(off);
    if (h->magic != kMagicFree || h->size < want) continue;
    if (h->size >= want + kOverhead + kAlign) {
      size_t rest = h->size - want - kOverhead;
      h->size = want;
      Header* tail = At(Next(off));
      tail->magic = kMagicFree;
      tail->size = rest;
      SetGuard(tail);
      gTouched = std::max(gTouched, Next(off) + sizeof(Header));
    }
    h->magic = kMagicUsed;
    SetGuard(h);
    gTouched = std::max(gTouched, Next(off));
    return reinterpret_cast<uint8_t*>(h) + sizeof(Header);
  }
  return nullptr;
}

void* AllocZeroed(size_t bytes) {
  const size_t pristineFrom = gArena ? gTouched : gArenaSize;
  uint8_t* block = static_cast<uint8_t*>(Alloc(bytes));
  if (!block) return nullptr;
  const size_t from = size_t(block - gArena);
  if (from < pristineFrom) std::memset(block, 0, std::min(bytes, pristineFrom - from));
  return block;
}

void Free(void* block) {
  if (!block || !gArena) return;
  Header* h = reinterpret_cast<Header*>(static_cast<uint8_t*>(block) - sizeof(Header));
  if (h->magic != kMagicUsed) return;  // not ours, or freed twice
  h->magic = kMagicFree;
  // Join with the free blocks that follow, then let an earlier free block
  // swallow this one, so the arena does not fragment into slivers.
  size_t off = size_t(reinterpret_cast<uint8_t*>(h) - gArena);
  // Next(off) is taken anew after each join, because h->size has grown past the block just
  // absorbed.
  for (size_t n = Next(off); n < gArenaSize && At(n)->magic == kMagicFree; n = Next(off))
    h->size += kOverhead + At(n)->size;
  SetGuard(h);
  // Headers hold no link backwards, so the predecessor is found by walking from the start. For the
  // first block prev stays at gArenaSize and the test below fails.
  size_t prev = gArenaSize;
  for (size_t o = 0; o < off; o = Next(o)) prev = o;
  if (prev < off && At(prev)->magic == kMagicFree) {
    At(prev)->size += kOverhead + h->size;
    SetGuard(At(prev));
  }
}

std::vector<BlockInfo> Walk() {
  std::vector<BlockInfo> out;
  if (!gArena) return out;
  for (size_t off = 0; off < gArenaSize; off = Next(off)) {
    const Header* h = At(off);
    // A damaged header ends the list, since its size cannot lead to the next block; the byte
    // counts then cover the blocks before it.
    if (h->magic != kMagicUsed && h->magic != kMagicFree) break;
    out.push_back({reinterpret_cast<uintptr_t>(h) + sizeof(Header), h->size, h->magic == kMagicUsed});
  }
  return out;
}

bool Check() {
  if (!gArena) return true;
  size_t off = 0;
  while (off < gArenaSize) {
    const Header* h = At(off);
    if (h->magic != kMagicUsed && h->magic != kMagicFree) return false;
    // Tested before GuardOk and Next, which both compute addresses from this size.
    if (h->size > gArenaSize - off - kOverhead) return false;
    if (!GuardOk(h)) return false;
    off = Next(off);
  }
  return off == gArenaSize;
}

size_t FreeBytes() {
  // The same figure as after mapping, when one free block fills the arena, so asking does not map
  // it.
  if (!gArena) return kArenaBytes - kOverhead;
  size_t n = 0;
  for (const BlockInfo& b : Walk())
    if (!b.inUse) n += b.size;
  return n;
}

size_t UsedBytes() {
  size_t n = 0;
  for (const BlockInfo& b : Walk())
    if (b.inUse) n += b.size;
  return n;
}

}  // namespace heap
