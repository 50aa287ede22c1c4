#include "io/metastock_layout.h"

#include <cctype>
#include <cstring>

namespace io::metastock {

namespace {

void PutText(uint8_t* field, int size, const char* text, size_t textLimit) {
  for (int i = 0; i < size; ++i) field[i] = ' ';
  size_t n = ::strnlen(text, textLimit);
  for (size_t i = 0; i < n && i < static_cast<size_t>(size); ++i) field[i] = static_cast<uint8_t>(text[i]);
}

void PutFloat(uint8_t* p, float v) {
  MbfBytes m = IeeeToMbf(v);
  for (int i = 0; i < 4; ++i) p[i] = m[i];
}

float GetFloat(const uint8_t* p) { return MbfToIeee({p[0], p[1], p[2], p[3]}); }

}  // namespace

MasterRecord NewMasterRecord(const SecurityEntry& e, uint8_t fileNumber) {
  MasterRecord r;
  r.bytes.fill(0);
  r.bytes[kFileNumberOffset] = fileNumber;
  r.bytes[kRecordLengthOffset] = static_cast<uint8_t>(4 * e.fieldCount);
  r.bytes[kFieldCountOffset] = e.fieldCount;
  PutText(&r.bytes[kNameOffset], kNameSize, e.name, sizeof e.name);
  r.bytes[kPeriodOffset] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(e.period)));
  PutText(&r.bytes[kSymbolOffset], kSymbolSize, e.symbol, sizeof e.symbol);
  r.bytes[kFlagOffset] = e.flag;
  r.firstDate = e.firstDate;
  r.lastDate = e.lastDate;
  return r;
}

std::string FieldText(const uint8_t* p, int size) {
  int n = 0;
  while (n < size && p[n] != 0) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

std::string RecordSymbol(const MasterRecord& r) {
  std::string s = FieldText(&r.bytes[kSymbolOffset], kSymbolSize);
  if (s.empty()) s = FieldText(&r.bytes[kNameOffset], kNameAsSymbolSize);
  return s;
}

std::string RecordName(const MasterRecord& r) { return FieldText(&r.bytes[kNameOffset], kNameSize); }

void DecodeDataRecord(const uint8_t* p, int fields, QuoteRecord& r) {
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
