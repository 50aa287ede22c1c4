// In-place sort of `count` elements of `width` bytes each, ordered by a
// comparison that answers negative, 0 or positive. The update run sorts its
// day buffer with it, the conversion its quote table's 3-byte index.
//
// O(n log n) comparisons whatever the input's order (ordered, reversed or
// all alike included), and sound with a comparison that is not a strict
// weak ordering: the conversion's quote order never answers 0, so two
// identical quotes each claim to come after the other. Such a comparison
// may order those elements either way, but never makes the sort touch
// anything outside the array. Elements that compare 0 keep no particular
// order (the sort is not stable). Elements that already come each strictly
// before the next are found so in one pass and left as they are.
#pragma once

#include <cstdint>

namespace convert {

using RecordCompare = int (*)(const void* a, const void* b);
// A comparison handed the context its caller gave SortRecords (what it
// compares within, what it counts).
using RecordCompareWith = int (*)(const void* a, const void* b, void* context);

void SortRecords(void* base, int32_t count, int width, RecordCompare compare);
void SortRecords(void* base, int32_t count, int width, RecordCompareWith compare, void* context);

}  // namespace convert
