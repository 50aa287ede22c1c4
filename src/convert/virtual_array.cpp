/*
 * Appends fixed-size elements to heap blocks and finds them again through a byte index. VaCreate
 * sizes the block table without allocating a block; VaAppend takes one when the current block is
 * full, copies the element in and adds its index entry. VaGet turns a position into an index
 * entry, and VaElementAt turns that entry into an address. The allocator pair is shared by all
 * arrays, so it must not change while an array holds blocks.
 */
#include "convert/virtual_array.h"

#include <cstring>

#include "platform/heap.h"

namespace convert {
namespace {

VaBlockAlloc gAlloc = nullptr;
VaBlockFree gFree = nullptr;

uint8_t* NewBlock() {
  void* block = gAlloc ? gAlloc(kVaBlockBytes) : heap::Alloc(kVaBlockBytes);
  return static_cast<uint8_t*>(block);
}

void ReleaseBlock(uint8_t* block) {
  if (gFree)
    gFree(block);
  else
    heap::Free(block);
}

void ReleaseBlocks(VirtualArray* array) {
  // Blocks are taken in table order, so entries 0 to currentBlock are all set; at -1 the loop does
  // nothing.
  for (int b = array->currentBlock; b >= 0; --b) {
    ReleaseBlock(array->blocks[size_t(b)]);
    array->blocks[size_t(b)] = nullptr;
  }
  array->currentBlock = -1;
  array->fill = 0;
}

}  // namespace

void SetVaBlockAllocator(VaBlockAlloc alloc, VaBlockFree release) {
  gAlloc = alloc;
  gFree = release;
}

VirtualArray* VaCreate(uint16_t capacity, uint16_t elementSize) {
  if (elementSize == 0 || elementSize > kVaBlockBytes) return nullptr;
  // Elements never straddle blocks: at 18 bytes each, 909 fit and 6 bytes stay unused. A capacity
  // of 2000 then gives 2000 / 909 + 1 = 3 table entries.
  uint16_t perBlock = uint16_t(kVaBlockBytes / elementSize);
  size_t tableSize = size_t(capacity / perBlock) + 1;
  // One more block than the capacity needs is never allocated, but the
  // table has room for it; the block number must still fit its byte.
  if ((size_t(capacity) + perBlock - 1) / perBlock > size_t(kVaMaxBlocks)) return nullptr;
  auto* array = new VirtualArray;
  array->capacity = capacity;
  array->elementSize = elementSize;
  array->perBlock = perBlock;
  array->index.reserve(size_t(capacity) * kVaIndexEntryBytes);
  array->blocks.assign(tableSize, nullptr);
  array->fill = perBlock;  // "full": the first append allocates
  return array;
}

int VaAppend(VirtualArray* array, const void* element) {
  if (array == nullptr || array->failed) return -1;
  if (array->count >= array->capacity) return array->count;
  if (array->currentBlock < 0 || array->fill >= array->perBlock) {
    size_t next = size_t(array->currentBlock + 1);
    uint8_t* block = next < array->blocks.size() && next < size_t(kVaMaxBlocks) ? NewBlock() : nullptr;
    if (block == nullptr) {
      ReleaseBlocks(array);
      array->index.clear();
      array->count = 0;
      array->failed = true;
      return -1;
    }
    array->blocks[next] = block;
    array->currentBlock = int(next);
    array->fill = 0;
  }
  uint8_t blockNumber = uint8_t(array->currentBlock);
  uint16_t slot = array->fill;
  array->index.push_back(blockNumber);
  array->index.push_back(uint8_t(slot & 0xFF));
  // The slot goes in low byte first, the order VaElementAt reads: slot 300 (0x012C) is stored as
  // 2C, 01.
  array->index.push_back(uint8_t(slot >> 8));
  std::memcpy(array->blocks[blockNumber] + size_t(slot) * array->elementSize, element,
              array->elementSize);
  ++array->fill;
  ++array->count;
  return array->count;
}

// Nothing is checked here, so the entry must come from this array's own index. Block 1, slot 300
// with 18-byte elements gives byte 5400 of the second block.
void* VaElementAt(VirtualArray* array, const uint8_t* entry) {
  size_t block = entry[0];
  size_t slot = size_t(entry[1]) | (size_t(entry[2]) << 8);
  return array->blocks[block] + slot * array->elementSize;
}

void* VaGet(VirtualArray* array, int position) {
  if (array == nullptr || position < 0 || position >= int(array->count)) return nullptr;
  return VaElementAt(array, &array->index[size_t(position) * kVaIndexEntryBytes]);
}

const void* VaGet(const VirtualArray* array, int position) {
  return VaGet(const_cast<VirtualArray*>(array), position);
}

void VaDestroy(VirtualArray* array) {
  if (array == nullptr) return;
  ReleaseBlocks(array);
  delete array;
}

}  // namespace convert
