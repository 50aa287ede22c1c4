// Virtual arrays: elements kept in 16,368-byte blocks behind a 3-byte
// index, a fixed capacity, and what happens when no block can be had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "convert/virtual_array.h"

namespace {

using namespace convert;

TEST(VirtualArray, BlocksHoldWhatTheirSizeAllows) {
  VirtualArray* a = VaCreate(21500, 33);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(496, a->perBlock);  // 16,368 / 33
  unsigned char element[33];
  for (int i = 0; i < 21500; ++i) {
    std::memset(element, i & 0xFF, sizeof element);
    std::memcpy(element, &i, sizeof i);
    ASSERT_EQ(i + 1, VaAppend(a, element));
  }
  EXPECT_EQ(43, a->currentBlock);  // 44 blocks
  for (int i : {0, 495, 496, 21499}) {
    const unsigned char* e = static_cast<const unsigned char*>(VaGet(a, i));
    ASSERT_NE(nullptr, e);
    int stored;
    std::memcpy(&stored, e, sizeof stored);
    EXPECT_EQ(i, stored);
    EXPECT_EQ(i & 0xFF, e[32]);
    // The index entry: block, then the slot low byte first.
    const uint8_t* entry = &a->index[size_t(i) * 3];
    EXPECT_EQ(i / 496, entry[0]);
    EXPECT_EQ(i % 496, entry[1] | (entry[2] << 8));
  }
  VaDestroy(a);
}

TEST(VirtualArray, AFullArrayStoresNothing) {
  VirtualArray* a = VaCreate(2, 18);
  char e[18] = "x";
  EXPECT_EQ(1, VaAppend(a, e));
  EXPECT_EQ(2, VaAppend(a, e));
  EXPECT_EQ(2, VaAppend(a, e));
  EXPECT_EQ(nullptr, VaGet(a, 2));
  EXPECT_EQ(nullptr, VaGet(a, -1));
  VaDestroy(a);
}

TEST(VirtualArray, SizesThatCannotWorkAreRefused) {
  EXPECT_EQ(nullptr, VaCreate(10, 0));
  EXPECT_EQ(nullptr, VaCreate(10, 16369));
  // 65,535 elements of 64 bytes need 258 blocks: more than a byte numbers.
  EXPECT_EQ(nullptr, VaCreate(65535, 64));
  VirtualArray* zero = VaCreate(0, 8);
  ASSERT_NE(nullptr, zero);
  char e[8] = {};
  EXPECT_EQ(0, VaAppend(zero, e));
  VaDestroy(zero);
}

int gBlocksLeft = 0;
int gBlocksOut = 0;
void* LimitedAlloc(size_t bytes) {
  if (gBlocksLeft-- <= 0) return nullptr;
  ++gBlocksOut;
  return std::malloc(bytes);
}
void CountedFree(void* p) {
  if (p) --gBlocksOut;
  std::free(p);
}

TEST(VirtualArray, NoBlockLeftEmptiesTheArrayButKeepsItValid) {
  SetVaBlockAllocator(LimitedAlloc, CountedFree);
  gBlocksLeft = 2;
  VirtualArray* a = VaCreate(2000, 33);
  char e[33] = {};
  int result = 0;
  int appended = 0;
  while ((result = VaAppend(a, e)) > 0) ++appended;
  EXPECT_EQ(992, appended);  // two blocks' worth
  EXPECT_EQ(-1, result);
  EXPECT_TRUE(a->failed);
  EXPECT_EQ(0, a->count);
  EXPECT_EQ(0, gBlocksOut);  // every block given back at once
  EXPECT_EQ(nullptr, VaGet(a, 0));
  EXPECT_EQ(-1, VaAppend(a, e));
  VaDestroy(a);
  SetVaBlockAllocator(nullptr, nullptr);
}

}  // namespace
