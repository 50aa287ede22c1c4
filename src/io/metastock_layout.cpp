#include "io/metastock_layout.h"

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
inline float GetFloat(const uint8_t* p) {
  uint32_t u = DecodeUint32(p);
  if ((u >> 24) == 0) return 0.0f;
  uint32_t bits = ((u & 0x00800000u) << 8) | ((((u >> 24) - 2) & 0xFFu) << 23) | (u & 0x007FFFFFu);
  return BitsFloat(bits);
}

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
  for (int32_t k = 0; k < count; ++k, p += length) {
    for (int at = checkFrom; at < checkTo; at += 4)
      if (Unsound(p + at)) return false;
    const float date = GetFloat(p);
    // Whole date values only: a fractional one is left to the update's
    // own reading of the record.
    if (!(date < 2.0e9f && date > -2.0e9f)) return false;
    const int32_t n = static_cast<int32_t>(date);
    if (static_cast<float>(n) != date) return false;
    const int32_t rest = n % 10000;
    const int16_t year = static_cast<int16_t>(n / 10000);
    const int32_t month = rest / 100, day = rest % 100;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 60 || year > scan.latestYear) return false;
    if (scan.records > 0 && !(date > scan.lastDate)) return false;
    if (!DataRecordRoundTrips(p, fields)) return false;
    if (scan.records < scan.figuresBefore) {
      const float l = GetFloat(p + low), h = GetFloat(p + high);
      if (l < scan.lowestLow) {
        scan.lowestLow = l;
        scan.lowestLowDate = date;
      }
      if (h > scan.highestHigh) {
        scan.highestHigh = h;
        scan.highestHighDate = date;
      }
    }
    if (scan.records == 0) scan.firstDate = date;
    scan.lastDate = date;
    ++scan.records;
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

std::string DataFileName(int fileNumber) { return "F" + std::to_string(fileNumber) + ".DAT"; }
std::string DopFileName(int fileNumber) { return "F" + std::to_string(fileNumber) + ".DOP"; }

}  // namespace io::metastock
