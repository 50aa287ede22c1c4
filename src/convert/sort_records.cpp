// A quicksort as the record sort always was (pivot at the front of the
// range, partition with the equal elements going left), with three changes
// that keep it from going quadratic: the pivot is the median of the first,
// middle and last elements, short ranges are finished by insertion, and a
// range that still recurses too deep is heap-sorted. The smaller side is
// sorted first and the larger one by looping, so the stack stays shallow.
#include "convert/sort_records.h"

#include <cstring>

namespace convert {
namespace {

constexpr int64_t kInsertionRange = 12;

// `Comparison` answers for two elements; made once for each kind of
// comparison, so that neither pays for the other's call.
template <class Comparison>
class Sorter {
 public:
  Sorter(void* base, int width, Comparison compare)
      : base_(static_cast<unsigned char*>(base)), width_(size_t(width)), compare_(compare) {}

  void Sort(int64_t lo, int64_t hi, int depth) {
    while (hi - lo + 1 > kInsertionRange) {
      if (depth-- <= 0) {
        HeapSort(lo, hi);
        return;
      }
      MedianToFront(lo, lo + (hi - lo) / 2, hi);
      int64_t j = Partition(lo, hi);
      if (j - lo < hi - j) {
        Sort(lo, j - 1, depth);
        lo = j + 1;
      } else {
        Sort(j + 1, hi, depth);
        hi = j - 1;
      }
    }
    Insertion(lo, hi);
  }

 private:
  unsigned char* At(int64_t i) const { return base_ + size_t(i) * width_; }
  int Compare(int64_t a, int64_t b) const { return compare_(At(a), At(b)); }

  void Swap(int64_t a, int64_t b) {
    if (a == b) return;
    unsigned char* p = At(a);
    unsigned char* q = At(b);
    unsigned char chunk[64];
    for (size_t done = 0; done < width_;) {
      size_t n = width_ - done < sizeof chunk ? width_ - done : sizeof chunk;
      std::memcpy(chunk, p + done, n);
      std::memcpy(p + done, q + done, n);
      std::memcpy(q + done, chunk, n);
      done += n;
    }
  }

  void MedianToFront(int64_t a, int64_t b, int64_t c) {
    // Orders a, b, c among themselves, then takes the middle one as pivot.
    if (Compare(b, a) < 0) Swap(a, b);
    if (Compare(c, b) < 0) {
      Swap(b, c);
      if (Compare(b, a) < 0) Swap(a, b);
    }
    Swap(a, b);
  }

  // The pivot is element lo; returns its final place.
  int64_t Partition(int64_t lo, int64_t hi) {
    int64_t i = lo + 1;
    int64_t j = hi;
    for (;;) {
      while (i < hi && Compare(i, lo) <= 0) ++i;
      while (j >= i && Compare(j, lo) >= 0) --j;
      if (i < j) {
        Swap(i, j);
        ++i;
        --j;
        continue;
      }
      break;
    }
    Swap(j, lo);
    return j;
  }

  void Insertion(int64_t lo, int64_t hi) {
    for (int64_t i = lo + 1; i <= hi; ++i)
      for (int64_t j = i; j > lo && Compare(j - 1, j) > 0; --j) Swap(j - 1, j);
  }

  void SiftDown(int64_t lo, int64_t root, int64_t size) {
    for (;;) {
      int64_t child = 2 * root + 1;
      if (child >= size) return;
      if (child + 1 < size && Compare(lo + child, lo + child + 1) < 0) ++child;
      if (Compare(lo + root, lo + child) >= 0) return;
      Swap(lo + root, lo + child);
      root = child;
    }
  }

  void HeapSort(int64_t lo, int64_t hi) {
    int64_t size = hi - lo + 1;
    for (int64_t root = size / 2 - 1; root >= 0; --root) SiftDown(lo, root, size);
    for (int64_t last = size - 1; last > 0; --last) {
      Swap(lo, lo + last);
      SiftDown(lo, 0, last);
    }
  }

  unsigned char* base_;
  size_t width_;
  Comparison compare_;
};

// Plain comparison functions.
struct PlainCompare {
  RecordCompare compare;
  int operator()(const void* a, const void* b) const { return compare(a, b); }
};

// Comparison functions that are handed the caller's context.
struct ContextCompare {
  RecordCompareWith compare;
  void* context;
  int operator()(const void* a, const void* b) const { return compare(a, b, context); }
};

// Whether every element comes strictly before the next. With an order (the
// quote order and the day order are ones) no two such elements compare 0
// and every pair answers as its place says, so the sort could give no other
// result: the run is left as it is. A capture's quotes mostly come so.
template <class Comparison>
bool StrictlyInOrder(const unsigned char* base, int32_t count, size_t width, Comparison compare) {
  for (int32_t i = 1; i < count; ++i, base += width)
    if (compare(base, base + width) >= 0) return false;
  return true;
}

template <class Comparison>
void Sort(void* base, int32_t count, int width, Comparison compare) {
  if (StrictlyInOrder(static_cast<const unsigned char*>(base), count, size_t(width), compare)) return;
  int depth = 0;
  for (int32_t n = count; n > 1; n >>= 1) depth += 2;
  Sorter<Comparison>(base, width, compare).Sort(0, int64_t(count) - 1, depth);
}

}  // namespace

void SortRecords(void* base, int32_t count, int width, RecordCompare compare) {
  if (base == nullptr || compare == nullptr || count < 2 || width <= 0) return;
  Sort(base, count, width, PlainCompare{compare});
}

void SortRecords(void* base, int32_t count, int width, RecordCompareWith compare, void* context) {
  if (base == nullptr || compare == nullptr || count < 2 || width <= 0) return;
  Sort(base, count, width, ContextCompare{compare, context});
}

}  // namespace convert
