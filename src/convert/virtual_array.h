// Growable arrays of fixed-size elements kept in 16,368-byte blocks of the
// program's heap, with a 3-byte index entry (block number, slot) per
// element. Sorting an array means permuting its index: the elements never
// move once stored.
//
// An array is owned by whoever created it and released with VaDestroy.
// Capacity and count are 16-bit: at most 65,535 elements, and at most 256
// blocks (the block number is one byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace convert {

constexpr size_t kVaBlockBytes = 16368;
constexpr int kVaIndexEntryBytes = 3;
constexpr int kVaMaxBlocks = 256;

struct VirtualArray {
  uint16_t capacity = 0;
  uint16_t count = 0;
  uint16_t elementSize = 0;
  uint16_t perBlock = 0;          // elements per block
  std::vector<uint8_t> index;     // 3 bytes per element: block, slot (LE)
  std::vector<uint8_t*> blocks;   // block table
  int currentBlock = -1;          // -1: none allocated yet
  uint16_t fill = 0;              // slots used in the current block
  bool failed = false;            // a block could not be had; see VaAppend
};

// A new empty array, or nullptr when the element size is 0 or larger than
// a block, or when the capacity would need more than 256 blocks.
VirtualArray* VaCreate(uint16_t capacity, uint16_t elementSize);
// Copies the element into the next slot and returns the new count. A full
// array stores nothing and returns the count unchanged. When a block is
// needed and the heap has none, the array releases its blocks and elements,
// is marked failed (count 0, every later append refused) and -1 comes back;
// the array itself stays valid until VaDestroy.
int VaAppend(VirtualArray* array, const void* element);
// The element at a position of the index; nullptr when the position is not
// below the count. Valid until the array is destroyed.
void* VaGet(VirtualArray* array, int position);
const void* VaGet(const VirtualArray* array, int position);
// The element an index entry (3 bytes of array->index) refers to.
void* VaElementAt(VirtualArray* array, const uint8_t* indexEntry);
// Releases the blocks (last allocated first), the table and the array.
void VaDestroy(VirtualArray* array);

// Test seam: the function that supplies blocks (nullptr: the program's
// heap). Blocks it supplies are given back with the matching release.
using VaBlockAlloc = void* (*)(size_t bytes);
using VaBlockFree = void (*)(void* block);
void SetVaBlockAllocator(VaBlockAlloc alloc, VaBlockFree release);

}  // namespace convert
