// The record sort: its order, its cost on the inputs captures really have
// (already ordered, reversed, all alike), and its soundness with the
// conversion's quote order, which never answers "equal".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "convert/capture.h"
#include "convert/driver.h"
#include "convert/sort_records.h"

namespace {

using convert::SortRecords;

long gCompares = 0;

int CompareInts(const void* a, const void* b) {
  ++gCompares;
  int32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x < y ? -1 : x > y ? 1 : 0;
}

// A day-buffer-like record of 28 bytes: earlier date first, then the
// larger volume.
struct Day {
  float date, high, low, close, volume, open, oi;
};
int CompareDays(const void* a, const void* b) {
  ++gCompares;
  const Day* x = static_cast<const Day*>(a);
  const Day* y = static_cast<const Day*>(b);
  if (x->date != y->date) return x->date < y->date ? -1 : 1;
  if (x->volume != y->volume) return x->volume > y->volume ? -1 : 1;
  return 0;
}

int CompareQuoteEntries(const void* a, const void* b) {
  ++gCompares;
  return convert::CompareQuotes(*static_cast<const convert::CapturedQuote*>(a),
                                *static_cast<const convert::CapturedQuote*>(b));
}

enum class Shape { kRandom, kOrdered, kReversed, kAllAlike, kOrganPipe, kFewKeys };

std::vector<int32_t> Make(Shape shape, int n) {
  std::vector<int32_t> v(static_cast<size_t>(n), 0);
  std::mt19937 rng(12345);
  for (int i = 0; i < n; ++i) {
    switch (shape) {
      case Shape::kRandom: v[size_t(i)] = int32_t(rng() % 100000); break;
      case Shape::kOrdered: v[size_t(i)] = i; break;
      case Shape::kReversed: v[size_t(i)] = n - i; break;
      case Shape::kAllAlike: v[size_t(i)] = 7; break;
      case Shape::kOrganPipe: v[size_t(i)] = i < n / 2 ? i : n - i; break;
      case Shape::kFewKeys: v[size_t(i)] = int32_t(rng() % 3); break;
    }
  }
  return v;
}

TEST(SortRecords, SortsEveryShapeInFewComparisons) {
  const Shape shapes[] = {Shape::kRandom, Shape::kOrdered, Shape::kReversed,
                          Shape::kAllAlike, Shape::kOrganPipe, Shape::kFewKeys};
  for (int n : {2, 3, 13, 100, 21499}) {
    for (Shape shape : shapes) {
      SCOPED_TRACE("n " + std::to_string(n) + " shape " + std::to_string(int(shape)));
      std::vector<int32_t> v = Make(shape, n);
      std::vector<int32_t> expected = v;
      std::sort(expected.begin(), expected.end());
      gCompares = 0;
      SortRecords(v.data(), n, 4, CompareInts);
      EXPECT_EQ(expected, v);
      // A quadratic sort of 21,499 ordered records makes some 231 million
      // comparisons; n log n stays within a few hundred thousand.
      double bound = 4.0 * n * std::log2(double(n)) + 64;
      EXPECT_LE(double(gCompares), bound);
    }
  }
}

TEST(SortRecords, OnlyAStrictlyOrderedRunIsTakenAsItIsInOnePass) {
  // A run is taken as it is only when every element comes strictly before
  // the next: a pair out of place at either end, or two neighbours that
  // compare equal, still sort.
  struct Case {
    std::vector<int32_t> values;
    bool onePass;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, true},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 15}, false},
      {{2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false},
      {{1, 2, 3, 4, 5, 6, 7, 7, 9, 10, 11, 12, 13, 14, 15, 16}, false},
      {{-3, 9}, true},
      {{9, -3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values));
    std::vector<int32_t> v = c.values;
    std::vector<int32_t> expected = v;
    std::sort(expected.begin(), expected.end());
    gCompares = 0;
    SortRecords(v.data(), int32_t(v.size()), 4, CompareInts);
    EXPECT_EQ(expected, v);
    if (c.onePass) EXPECT_EQ(long(v.size()) - 1, gCompares);
    else EXPECT_GT(gCompares, long(v.size()) - 1);
  }
}

TEST(SortRecords, NoneOrOneElementIsLeftAlone) {
  int32_t one = 5;
  gCompares = 0;
  SortRecords(&one, 1, 4, CompareInts);
  SortRecords(&one, 0, 4, CompareInts);
  SortRecords(nullptr, 0, 4, CompareInts);
  EXPECT_EQ(5, one);
  EXPECT_EQ(0, gCompares);
}

TEST(SortRecords, WideRecordsMoveWhole) {
  std::vector<Day> days;
  for (int i = 0; i < 500; ++i) {
    Day d{float(921127 - i % 50), 1, 2, 3, float(i), 5, float(i) + 0.5f};
    days.push_back(d);
  }
  SortRecords(days.data(), int32_t(days.size()), int(sizeof(Day)), CompareDays);
  for (size_t i = 1; i < days.size(); ++i) {
    ASSERT_TRUE(days[i - 1].date < days[i].date ||
                (days[i - 1].date == days[i].date && days[i - 1].volume >= days[i].volume))
        << i;
  }
  for (const Day& d : days) EXPECT_EQ(d.volume + 0.5f, d.oi);  // nothing torn apart
}

TEST(SortRecords, QuoteOrderThatNeverAnswersEqualStaysSound) {
  // Many identical quotes (a capture converted twice) each claim to come
  // after the other; the sort must still finish, stay inside the array and
  // group every key in order.
  std::vector<convert::CapturedQuote> quotes;
  const char* symbols[] = {"IBM", "AA", "Z", "a", "DEC"};
  for (int copy = 0; copy < 400; ++copy) {
    for (int s = 0; s < 5; ++s) {
      convert::CapturedQuote q;
      std::snprintf(q.symbol, sizeof q.symbol, "%s", symbols[s]);
      q.date = 0x921127 - (copy % 2);
      q.volume = float(copy % 3);
      quotes.push_back(q);
    }
  }
  gCompares = 0;
  SortRecords(quotes.data(), int32_t(quotes.size()), int(sizeof(convert::CapturedQuote)), CompareQuoteEntries);
  double n = double(quotes.size());
  EXPECT_LE(double(gCompares), 4.0 * n * std::log2(n));
  for (size_t i = 1; i < quotes.size(); ++i) {
    const auto& x = quotes[i - 1];
    const auto& y = quotes[i];
    int bytes = std::strcmp(x.symbol, y.symbol);
    ASSERT_LE(bytes, 0) << i;
    if (bytes == 0) {
      ASSERT_LE(x.date, y.date) << i;
      if (x.date == y.date) {
        ASSERT_GE(x.volume, y.volume) << i;
      }
    }
  }
}

TEST(QuoteOrder, SymbolBytesThenEarlierDateThenLargerVolume) {
  auto quote = [](const char* s, int32_t date, float volume) {
    convert::CapturedQuote q;
    std::snprintf(q.symbol, sizeof q.symbol, "%s", s);
    q.date = date;
    q.volume = volume;
    return q;
  };
  using convert::CompareQuotes;
  EXPECT_LT(CompareQuotes(quote("AA", 1, 0), quote("AB", 1, 0)), 0);
  EXPECT_LT(CompareQuotes(quote("Z", 1, 0), quote("a", 1, 0)), 0);
  EXPECT_LT(CompareQuotes(quote("IBM", 0x921126, 0), quote("IBM", 0x921127, 9)), 0);
  EXPECT_LT(CompareQuotes(quote("IBM", 0x991231, 0), quote("IBM", 0x1000101, 0)), 0);
  EXPECT_LT(CompareQuotes(quote("IBM", 0x921127, 900), quote("IBM", 0x921127, 100)), 0);
  // Never equal: with everything alike, each comes after the other.
  EXPECT_GT(CompareQuotes(quote("IBM", 0x921127, 5), quote("IBM", 0x921127, 5)), 0);
}

}  // namespace
