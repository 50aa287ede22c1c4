#include "io/metastock_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "io/text.h"

namespace io::metastock {

namespace {

void PutFloat(uint8_t* p, float v) {
  MbfBytes m = IeeeToMbf(v);
  for (int i = 0; i < 4; ++i) p[i] = m[i];
}

// The same conversion as MbfToIeee, from a little-endian load of the four
// bytes: every read record decodes seven of them.
inline float WordFloat(uint32_t u) {
  if ((u >> 24) == 0) return 0.0f;
  uint32_t bits = ((u & 0x00800000u) << 8) | ((((u >> 24) - 2) & 0xFFu) << 23) | (u & 0x007FFFFFu);
  return BitsFloat(bits);
}
inline float GetFloat(const uint8_t* p) { return WordFloat(DecodeUint32(p)); }

}  // namespace

MasterRecord NewMasterRecord(const SecurityEntry& e, uint8_t fileNumber) {
  MasterRecord r;
  r.bytes.fill(0);
  r.bytes[kFileNumberOffset] = fileNumber;
  // Every peer writes these two, and a strict reader refuses a record
  // without them.
  EncodeInt16(&r.bytes[kFileTypeOffset], kFileType);
  r.bytes[kSymbolEndOffset] = ' ';
  r.bytes[kRecordLengthOffset] = static_cast<uint8_t>(4 * e.fieldCount);
  r.bytes[kFieldCountOffset] = e.fieldCount;
  PutPaddedField(&r.bytes[kNameOffset], kNameSize, CellText(e.name, sizeof e.name));
  r.bytes[kPeriodOffset] = static_cast<uint8_t>(UpperAscii(e.period));
  PutPaddedField(&r.bytes[kSymbolOffset], kSymbolSize, CellText(e.symbol, sizeof e.symbol));
  r.bytes[kFlagOffset] = e.flag;
  // The dates stay in these two floats; their places in the bytes remain zero until
  // EncodeMasterRecord fills them in MBF.
  r.firstDate = e.firstDate;
  r.lastDate = e.lastDate;
  return r;
}

std::string RecordSymbol(const MasterRecord& r) {
  std::string s = FieldText(&r.bytes[kSymbolOffset], kSymbolSize);
  if (s.empty()) s = FieldText(&r.bytes[kNameOffset], kNameAsSymbolSize);
  return s;
}

std::string RecordName(const MasterRecord& r) { return FieldText(&r.bytes[kNameOffset], kNameSize); }

void DecodeDataRecord(const uint8_t* p, int fields, QuoteRecord& r) {
  if (fields == 7) {  // the usual record: no staging copy
    r.date = GetFloat(p);
    r.open = GetFloat(p + 4);
    r.high = GetFloat(p + 8);
    r.low = GetFloat(p + 12);
    r.close = GetFloat(p + 16);
    r.volume = GetFloat(p + 20);
    r.openInterest = GetFloat(p + 24);
    return;
  }
  float v[kMaxFields] = {};
  for (int i = 0; i < fields && i < kMaxFields; ++i) v[i] = GetFloat(p + 4 * i);
  // Clearing the whole record keeps values of a previously read one out of the fields this file
  // does not hold, such as open with five fields.
  r = QuoteRecord{};
  r.date = v[0];
  if (fields == 7 || fields == 6) {
    r.open = v[1];
    r.high = v[2];
    r.low = v[3];
    r.close = v[4];
    r.volume = v[5];
    r.openInterest = fields == 7 ? v[6] : 0.0f;
    return;
  }
  // Five fields and fewer: the file keeps QuoteRecord order.
  if (fields > 1) r.high = v[1];
  if (fields > 2) r.low = v[2];
  if (fields > 3) r.close = v[3];
  if (fields > 4) r.volume = v[4];
}

float DataRecordVolume(const uint8_t* p, int fields) {
  if (fields == 7 || fields == 6) return GetFloat(p + 20);
  return fields > 4 ? GetFloat(p + 16) : 0.0f;
}

void EncodeDataRecord(const QuoteRecord& r, int fields, uint8_t* p) {
  float v[kMaxFields] = {};
  v[0] = r.date;
  if (fields == 7 || fields == 6) {
    v[1] = r.open;
    v[2] = r.high;
    v[3] = r.low;
    v[4] = r.close;
    v[5] = r.volume;
    // With six fields this slot is filled but not written, as the loop below stops after 4 x 6 =
    // 24 bytes.
    v[6] = r.openInterest;
  } else {
    v[1] = r.high;
    v[2] = r.low;
    v[3] = r.close;
    v[4] = r.volume;
  }
  for (int i = 0; i < fields && i < kMaxFields; ++i) PutFloat(p + 4 * i, v[i]);
}

bool DataRecordRoundTrips(const uint8_t* p, int fields) {
  const int n = fields < kMaxFields ? fields : kMaxFields;
  for (int i = 0; i < n; ++i) {
    const uint8_t* f = p + 4 * i;
    if (f[3] > 2) continue;  // every usual number
    // Exponent byte 0 reads as zero, written as four zero bytes; exponent
    // byte 2 with nothing else set reads as +0, written the same way.
    const uint32_t u = DecodeUint32(f);
    if (f[3] == 0 ? u != 0 : u == 0x02000000u) return false;
  }
  return true;
}

namespace {

// A number the update's check of a record finds damaged: exponent byte 1
// reads as infinity or NaN, 255 as more than a quarter of the largest
// float (an exponent byte of 254 or less, or 0, reads as no more than
// that).
inline bool Unsound(const uint8_t* f) { return f[3] == 1 || f[3] == 255; }

// An ordinary number: four zero bytes, or an exponent byte from 3 to 254.
// It is sound, and written back in the bytes it has.
inline bool Plain(uint32_t w) { return w == 0 || static_cast<uint8_t>((w >> 24) - 3) <= 251; }

// What a pass over many numbers found: some number not ordinary, some
// with its sign bit set.
struct NumbersSeen {
  bool odd = false;
  bool negative = false;
};

// Looks at `words` numbers at p (eight at a time where the compiler has
// vectors: a file's numbers are nearly all ordinary and positive; on
// x86-64 the wider instructions are taken where the processor has them).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
NumbersSeen LookAt(const uint8_t* p, size_t words) {
  size_t i = 0;
  uint32_t odd = 0, sign = 0;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  typedef uint32_t Words __attribute__((vector_size(32)));
  typedef int32_t Signed __attribute__((vector_size(32)));
  Words ordinary = ~Words{}, signSeen = Words{};
  for (; i + 8 <= words; i += 8) {
    Words w;
    std::memcpy(&w, p + 4 * i, sizeof w);
    // Exponent bytes 255, 0, 1 and 2 become 0 to 3 here.
    const Signed shifted = reinterpret_cast<Signed>((w + 0x01000000u) >> 24);
    ordinary &= reinterpret_cast<Words>(shifted > 3) | reinterpret_cast<Words>(w == 0);
    signSeen |= w;
  }
  uint32_t all = ~0u;
  for (int lane = 0; lane < 8; ++lane) {
    all &= ordinary[lane];
    sign |= signSeen[lane];
  }
  odd = ~all;
#endif
  for (; i < words; ++i) {
    const uint32_t w = DecodeUint32(p + 4 * i);
    odd |= Plain(w) ? 0u : 1u;
    sign |= w;
  }
  return NumbersSeen{odd != 0, (sign & 0x00800000u) != 0};
}

// The date value of an MBF date that is a whole number below 2^24 (every
// plausible date is one), from its bits alone; -1 for any other.
inline int32_t WholeDateValue(uint32_t w) {
  const uint32_t exponent = w >> 24;
  if ((w & 0x00800000u) != 0 || exponent < 129 || exponent > 152) return -1;
  const uint32_t mantissa = (w & 0x007FFFFFu) | 0x00800000u;
  const uint32_t shift = 152 - exponent;
  if ((mantissa & ((1u << shift) - 1)) != 0) return -1;
  return static_cast<int32_t>(mantissa >> shift);
}

// Folds a low and a high into the scan's figures as the update's loop
// does: strictly lower, strictly higher, the earlier day on ties.
inline void FoldLow(RecordScan& scan, float low, int32_t date) {
  if (low < scan.lowestLow) {
    scan.lowestLow = low;
    scan.lowestLowDate = static_cast<float>(date);
  }
}
inline void FoldHigh(RecordScan& scan, float high, int32_t date) {
  if (high > scan.highestHigh) {
    scan.highestHigh = high;
    scan.highestHighDate = static_cast<float>(date);
  }
}

// The bits of a whole date value as MBF, as stored.
inline uint32_t DateWord(int32_t n) {
  const MbfBytes m = IeeeToMbf(static_cast<float>(n));
  return DecodeUint32(m.data());
}

// The pass over records whose numbers are all ordinary and none negative
// (nearly every file): lows, highs and dates are compared by their bits.
// Such numbers order as their bits do (zero is four zero bytes, and each
// value has one form), so the lowest low and the highest high are found
// without decoding; the two found are decoded once and folded in as the
// first records of their values.
// A date later than the one before it and no later than day 31 of that
// one's month is a plausible date when it is a whole number: those are
// told by three comparisons of bits, and only the first date of a month
// is split into year, month and day.
bool ScanOrdinary(const uint8_t* p, int32_t count, int length, int high, int low, int32_t figured,
                  RecordScan& scan) {
  const uint8_t* const first = p;
  uint32_t previousWord = scan.records > 0 ? DateWord(static_cast<int32_t>(scan.lastDate)) : 0;
  // (previousWord, monthEndWord]: later days of the same month, of the
  // same exponent; whole numbers there have the bits of `fraction` clear.
  uint32_t monthEndWord = previousWord, fraction = 0;
  uint32_t lowBits = 0xFFFFFFFFu, highBitsAndOne = 0;
  int32_t lowAt = 0, highAt = 0;
  for (int32_t k = 0; k < count; ++k, p += length) {
    const uint32_t w = DecodeUint32(p);
    if (!(w > previousWord && w <= monthEndWord && (w & fraction) == 0)) {
      const int32_t n = WholeDateValue(w);
      if (n < 0) return false;
      if (scan.records + k > 0 && n <= WholeDateValue(previousWord)) return false;
      const int32_t rest = n % 10000;
      const int32_t year = n / 10000, month = rest / 100, day = rest % 100;
      if (month < 1 || month > 12 || day < 1 || day > 31 || year < 60 || year > scan.latestYear) return false;
      const uint32_t end = DateWord(n - day + 31);
      monthEndWord = (end >> 24) == (w >> 24) ? end : w;
      fraction = (1u << (152 - (w >> 24))) - 1;
    }
    previousWord = w;
    if (k < figured) {
      // A high of +1 keeps the first record's high even when it is 0.
      const uint32_t l = DecodeUint32(p + low), h = DecodeUint32(p + high) + 1;
      if (l < lowBits) {
        lowBits = l;
        lowAt = k;
      }
      if (h > highBitsAndOne) {
        highBitsAndOne = h;
        highAt = k;
      }
    }
  }
  if (count == 0) return true;
  auto dateAt = [&](int32_t k) { return WholeDateValue(DecodeUint32(first + static_cast<ptrdiff_t>(k) * length)); };
  if (figured > 0) {
    // The earliest lowest low and the earliest highest high of these
    // records, each folded in as the loop over them would have met it.
    FoldLow(scan, WordFloat(lowBits), dateAt(lowAt));
    FoldHigh(scan, WordFloat(highBitsAndOne - 1), dateAt(highAt));
  }
  if (scan.records == 0) scan.firstDate = static_cast<float>(dateAt(0));
  scan.records += count;
  scan.lastDate = static_cast<float>(WholeDateValue(previousWord));
  return true;
}

}  // namespace

bool ScanDataRecords(const uint8_t* p, int32_t count, int fields, RecordScan& scan) {
  if (fields < 5 || fields > kMaxFields) return false;
  const int length = 4 * fields;
  // Five fields keep QuoteRecord order; six and seven put the open first.
  const int high = fields == 5 ? 4 : 8;
  const int low = fields == 5 ? 8 : 12;
  // The numbers the update checks: high to volume, and with seven fields
  // the open and the open interest too.
  const int checkFrom = fields == 6 ? 8 : 4;
  const int checkTo = fields == 6 ? 24 : length;
  const NumbersSeen seen = LookAt(p, static_cast<size_t>(count) * static_cast<size_t>(fields));
  const int32_t figured = std::min<int32_t>(count, std::max<int32_t>(scan.figuresBefore - scan.records, 0));
  if (!seen.odd && !seen.negative) return ScanOrdinary(p, count, length, high, low, figured, scan);
  int32_t previous = scan.records > 0 ? static_cast<int32_t>(scan.lastDate) : 0;
  // The last date of previous's month (day 31 whatever the month): a
  // later date up to it is a plausible date too.
  int32_t monthEnd = scan.records > 0 ? previous - previous % 100 + 31 : 0;
  const uint8_t* const first = p;
  for (int32_t k = 0; k < count; ++k, p += length) {
    if (seen.odd) {
      for (int at = checkFrom; at < checkTo; at += 4)
        if (Unsound(p + at)) return false;
      if (!DataRecordRoundTrips(p, fields)) return false;
    }
    // Fractional and negative date values, and those beyond 2^24 (no
    // plausible date), are left to the update's own reading of the record.
    const int32_t n = WholeDateValue(DecodeUint32(p));
    if (!(n > previous && n <= monthEnd)) {
      if (n < 0) return false;
      if (scan.records + k > 0 && n <= previous) return false;
      const int32_t rest = n % 10000;
      const int32_t year = n / 10000, month = rest / 100, day = rest % 100;
      if (month < 1 || month > 12 || day < 1 || day > 31 || year < 60 || year > scan.latestYear) return false;
      monthEnd = n - day + 31;
    }
    previous = n;
    if (k < figured) {
      FoldLow(scan, GetFloat(p + low), n);
      FoldHigh(scan, GetFloat(p + high), n);
    }
  }
  if (count > 0) {
    if (scan.records == 0) scan.firstDate = static_cast<float>(WholeDateValue(DecodeUint32(first)));
    scan.records += count;
    scan.lastDate = static_cast<float>(previous);
  }
  return true;
}

std::string DopText(int fields) {
  if (fields == 5)
    return "\"DATE\",0,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n";
  if (fields == 7)
    return "\"DATE\",0,0\r\n\"OPEN\",3,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n"
           "\"VOL\",0,0\r\n\"OI\",0,0\r\n";
  return std::string();
}

namespace {
// "F" + the number + the extension, made in one string: a data file's name
// is made for every security opened.
std::string NumberedName(int fileNumber, const char* extension) {
  char name[24];
  char* end = name + sizeof name;
  char* p = end;
  for (const char* e = extension + std::strlen(extension); e > extension;) *--p = *--e;
  uint32_t v = fileNumber < 0 ? 0u - static_cast<uint32_t>(fileNumber) : static_cast<uint32_t>(fileNumber);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (fileNumber < 0) *--p = '-';
  *--p = 'F';
  return std::string(p, static_cast<size_t>(end - p));
}
}  // namespace

std::string DataFileName(int fileNumber) { return NumberedName(fileNumber, ".DAT"); }
std::string DopFileName(int fileNumber) { return NumberedName(fileNumber, ".DOP"); }

}  // namespace io::metastock
