/*
 * Converts EMASTER and XMASTER headers and records between raw bytes and structs, along with the
 * field bitsets, dates and file names that belong to them. To change a stored record, decode it,
 * alter its fields and encode it again; the encoder starts from the bytes the decoder kept. No
 * function here checks a length, so every pointer passed in must reach a whole record or all the
 * header bytes used.
 */
#include "io/extended_masters_layout.h"

#include <cmath>
#include <cstring>

#include "io/coding.h"
#include "io/text.h"

namespace io::metastock {

EmasterHeader DecodeEmasterHeader(const uint8_t* p) {
  return EmasterHeader{p[kEmHeaderCountOffset], p[kEmHeaderHighestOffset]};
}

void EncodeEmasterHeader(const EmasterHeader& h, uint8_t* p) {
  p[kEmHeaderCountOffset] = h.count;
  p[kEmHeaderHighestOffset] = h.highest;
}

EmasterRecord DecodeEmasterRecord(const uint8_t* p) {
  EmasterRecord r;
  std::memcpy(r.bytes.data(), p, r.bytes.size());
  r.fileNumber = p[kEmFileNumberOffset];
  r.fieldCount = p[kEmFieldCountOffset];
  r.bitset = p[kEmBitsetOffset];
  r.flag = p[kEmFlagOffset];
  r.symbol = TerminatedText(p + kEmSymbolOffset, kEmSymbolSize);
  r.name = TerminatedText(p + kEmNameOffset, kEmNameSize);
  r.period = static_cast<char>(p[kEmPeriodOffset]);
  r.frame = DecodeUint16(p + kEmFrameOffset);
  r.firstDate = DecodeFloat(p + kEmFirstDateOffset);
  r.firstTime = DecodeFloat(p + kEmFirstTimeOffset);
  r.lastDate = DecodeFloat(p + kEmLastDateOffset);
  r.lastTime = DecodeFloat(p + kEmLastTimeOffset);
  r.firstDateFull = DecodeInt32(p + kEmFirstFullOffset);
  r.longName = TerminatedText(p + kEmLongNameOffset, kEmLongNameSize);
  return r;
}

EmasterBytes EncodeEmasterRecord(const EmasterRecord& r) {
  // Keeps what no field covers, such as the two version bytes at offset 0, which are never
  // decoded.
  EmasterBytes b = r.bytes;
  uint8_t* p = b.data();
  p[kEmFileNumberOffset] = r.fileNumber;
  p[kEmFieldCountOffset] = r.fieldCount;
  p[kEmBitsetOffset] = r.bitset;
  p[kEmFlagOffset] = r.flag;
  PutTerminatedField(p + kEmSymbolOffset, kEmSymbolSize, r.symbol);
  PutTerminatedField(p + kEmNameOffset, kEmNameSize, r.name);
  p[kEmPeriodOffset] = static_cast<uint8_t>(r.period);
  EncodeUint16(p + kEmFrameOffset, r.frame);
  EncodeFloat(p + kEmFirstDateOffset, r.firstDate);
  EncodeFloat(p + kEmFirstTimeOffset, r.firstTime);
  EncodeFloat(p + kEmLastDateOffset, r.lastDate);
  EncodeFloat(p + kEmLastTimeOffset, r.lastTime);
  EncodeInt32(p + kEmFirstFullOffset, r.firstDateFull);
  PutTerminatedField(p + kEmLongNameOffset, kEmLongNameSize, r.longName);
  return b;
}

XmasterHeader DecodeXmasterHeader(const uint8_t* p) {
  XmasterHeader h;
  // A wrong marker is only noted; the counters are decoded all the same, so their values mean
  // something only when marker is true.
  h.marker = std::memcmp(p + kXmMarkerOffset, kXmMarker, kXmMarkerSize) == 0;
  h.count = DecodeUint16(p + kXmHeaderCountOffset);
  h.countAgain = DecodeUint16(p + kXmHeaderCountAgainOffset);
  h.next = DecodeUint16(p + kXmHeaderNextOffset);
  return h;
}

// h.marker and h.countAgain are ignored, so a header whose two counts differed comes out with both
// equal to h.count.
void EncodeXmasterHeader(const XmasterHeader& h, uint8_t* p) {
  EncodeUint16(p + kXmHeaderCountOffset, h.count);
  EncodeUint16(p + kXmHeaderCountAgainOffset, h.count);
  EncodeUint16(p + kXmHeaderNextOffset, h.next);
}

XmasterBytes NewXmasterHeader() {
  XmasterBytes b{};
  // EncodeXmasterHeader does not write the marker, so it has to be put in here.
  std::memcpy(b.data() + kXmMarkerOffset, kXmMarker, kXmMarkerSize);
  XmasterHeader h;
  h.next = kXmFirstFileNumber;
  EncodeXmasterHeader(h, b.data());
  return b;
}

XmasterRecord DecodeXmasterRecord(const uint8_t* p) {
  XmasterRecord r;
  std::memcpy(r.bytes.data(), p, r.bytes.size());
  r.kind = p[kXmKindOffset];
  r.symbol = TerminatedText(p + kXmSymbolOffset, kXmSymbolSize);
  r.name = TerminatedText(p + kXmNameOffset, kXmNameSize);
  r.period = static_cast<char>(p[kXmPeriodOffset]);
  r.frame = DecodeUint16(p + kXmFrameOffset);
  r.fileNumber = DecodeUint16(p + kXmFileNumberOffset);
  // This record decodes no field count of its own; FieldCountOfBitset can derive one from these
  // bits.
  r.bitset = p[kXmBitsetOffset];
  r.collectionDate = DecodeInt32(p + kXmCollectionOffset);
  r.firstDate = DecodeInt32(p + kXmFirstDateOffset);
  r.firstTime = DecodeInt32(p + kXmFirstTimeOffset);
  r.lastDate = DecodeInt32(p + kXmLastDateOffset);
  r.lastTime = DecodeInt32(p + kXmLastTimeOffset);
  return r;
}

XmasterBytes EncodeXmasterRecord(const XmasterRecord& r) {
  XmasterBytes b = r.bytes;
  uint8_t* p = b.data();
  // A default XmasterRecord has kind 0, so the creator of a new record must set kXmRecordKind
  // before encoding.
  p[kXmKindOffset] = r.kind;
  PutTerminatedField(p + kXmSymbolOffset, kXmSymbolSize, r.symbol);
  PutTerminatedField(p + kXmNameOffset, kXmNameSize, r.name);
  p[kXmPeriodOffset] = static_cast<uint8_t>(r.period);
  EncodeUint16(p + kXmFrameOffset, r.frame);
  EncodeUint16(p + kXmFileNumberOffset, r.fileNumber);
  p[kXmBitsetOffset] = r.bitset;
  EncodeInt32(p + kXmCollectionOffset, r.collectionDate);
  EncodeInt32(p + kXmFirstDateOffset, r.firstDate);
  EncodeInt32(p + kXmFirstTimeOffset, r.firstTime);
  EncodeInt32(p + kXmLastDateOffset, r.lastDate);
  EncodeInt32(p + kXmLastTimeOffset, r.lastTime);
  return b;
}

// Sets the lowest bits, one per field: 5 fields give (1 << 5) - 1 = 31. Counts of 8 or more give
// 0xFF, as the byte has no further bits.
uint8_t FieldBitset(int fields) {
  if (fields <= 0) return 0;
  if (fields >= 8) return 0xFF;
  return static_cast<uint8_t>((1u << fields) - 1);
}

// Compares with each unbroken run of low bits: 31 matches at n = 5, while 29 (binary 11101) has a
// gap and gives 0.
int FieldCountOfBitset(uint8_t bitset) {
  for (int n = 1; n <= 8; ++n)
    if (bitset == static_cast<uint8_t>((1u << n) - 1)) return n;
  return 0;
}

int32_t FullYearDate(float dateValue) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative values; the upper
  // bound keeps the rounded sum well inside int32_t.
  if (!(dateValue > 0) || dateValue > 9999999.0f) return 0;
  // The date value counts years from 1900: 1240315 becomes 20240315, and 991231 becomes 19991231.
  return static_cast<int32_t>(std::lround(dateValue)) + 19000000;
}

float DateValueOfFullYear(int32_t yyyymmdd) {
  if (yyyymmdd <= 19000000) return 0.0f;
  // Takes 20240315 back to 1240315. A float holds whole numbers exactly up to 16777216, so
  // seven-digit date values lose nothing.
  return static_cast<float>(yyyymmdd - 19000000);
}

std::string MwdFileName(int fileNumber) { return "F" + std::to_string(fileNumber) + ".MWD"; }

}  // namespace io::metastock
