// Byte layouts of the MetaStock family: the master file "MASTER" (53-byte
// header record and one 53-byte record per security), the data files
// F<n>.DAT (a header record and fixed-length records of MBF singles), and
// the field-description files F<n>.DOP. Offsets and widths are the files'
// own; encode and decode touch only the bytes of their record.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "io/codecs.h"
#include "io/coding.h"
#include "io/format_driver.h"
#include "io/text.h"

namespace io::metastock {

constexpr const char* kMasterName = "MASTER";

// --- MASTER -------------------------------------------------------------
constexpr int kMasterRecordSize = 53;
constexpr int kMaxSecurities = 255;  // the file number is one byte

// Header record (record 0).
constexpr int kHeaderCountOffset = 0;    // int16: securities after the header
constexpr int kHeaderHighestOffset = 2;  // int16: highest file number used

// Security records (1 .. count).
constexpr int kFileNumberOffset = 0;  // uint8: n of F<n>.DAT
constexpr int kFileTypeOffset = 1;    // int16: 101 in the records peers write
constexpr int16_t kFileType = 101;
constexpr int kRecordLengthOffset = 3;  // uint8: 4 x field count
constexpr int kFieldCountOffset = 4;    // uint8: 5 or 7 (others from other software)
constexpr int kNameOffset = 7;
constexpr int kNameSize = 16;
constexpr int kFirstDateOffset = 25;  // MBF single
constexpr int kLastDateOffset = 29;   // MBF single
constexpr int kPeriodOffset = 33;
constexpr int kSymbolOffset = 36;
constexpr int kSymbolSize = 14;
constexpr int kSymbolShortEnd = 44;  // bytes 44..49 blank for symbols of up to 8
constexpr int kSymbolEndOffset = 50;  // a blank in the records peers write
constexpr int kFlagOffset = 51;
// When the symbol field is blank, the listing names the security after
// this many leading bytes of its name.
constexpr int kNameAsSymbolSize = 14;

using MasterBytes = std::array<uint8_t, kMasterRecordSize>;

struct MasterHeader {
  int16_t count = 0;
  int16_t highest = 0;
};
inline MasterHeader DecodeMasterHeader(const uint8_t* p) {
  return MasterHeader{DecodeInt16(p + kHeaderCountOffset), DecodeInt16(p + kHeaderHighestOffset)};
}
// Only the two counters change; bytes 4..52 stay as they were.
inline void EncodeMasterHeader(const MasterHeader& h, uint8_t* p) {
  EncodeInt16(p + kHeaderCountOffset, h.count);
  EncodeInt16(p + kHeaderHighestOffset, h.highest);
}

// A security record as the program holds it: every byte as read, with the
// two dates decoded (they change while the security is open).
struct MasterRecord {
  MasterBytes bytes{};
  float firstDate = 0;
  float lastDate = 0;

  uint8_t fileNumber() const { return bytes[kFileNumberOffset]; }
  uint8_t recordLength() const { return bytes[kRecordLengthOffset]; }
  uint8_t fieldCount() const { return bytes[kFieldCountOffset]; }
  char period() const { return static_cast<char>(bytes[kPeriodOffset]); }
  uint8_t flag() const { return bytes[kFlagOffset]; }
  bool nameStartsWithZero() const { return bytes[kNameOffset] == 0; }
};

inline MasterRecord DecodeMasterRecord(const uint8_t* p) {
  MasterRecord r;
  std::memcpy(r.bytes.data(), p, kMasterRecordSize);  // a byte loop here costs every listing
  r.firstDate = MbfToIeee({p[kFirstDateOffset], p[kFirstDateOffset + 1], p[kFirstDateOffset + 2],
                           p[kFirstDateOffset + 3]});
  r.lastDate = MbfToIeee({p[kLastDateOffset], p[kLastDateOffset + 1], p[kLastDateOffset + 2],
                          p[kLastDateOffset + 3]});
  return r;
}

// The record's bytes with its dates in MBF. Every other byte is written as
// it was read, so what other software keeps there survives an update.
inline MasterBytes EncodeMasterRecord(const MasterRecord& r) {
  MasterBytes out = r.bytes;
  MbfBytes first = IeeeToMbf(r.firstDate);
  MbfBytes last = IeeeToMbf(r.lastDate);
  for (int i = 0; i < 4; ++i) {
    out[kFirstDateOffset + i] = first[i];
    out[kLastDateOffset + i] = last[i];
  }
  return out;
}

// A record for a new security: zeros, the file type 101 and the blank of
// byte 50 that peers' records hold, blank-padded name and symbol, the
// period in upper case, the flag and the field count.
MasterRecord NewMasterRecord(const SecurityEntry& e, uint8_t fileNumber);

// The symbol the listing and the search see: the symbol field, or, when
// that is blank, the first 14 bytes of the name.
std::string RecordSymbol(const MasterRecord& r);
std::string RecordName(const MasterRecord& r);

// --- F<n>.DAT -----------------------------------------------------------
constexpr int kMaxFields = 7;
constexpr int kMaxRecordLength = 4 * kMaxFields;
constexpr int kDataCountOffset = 2;  // int16 in the header: records + 1

using DataBytes = std::array<uint8_t, kMaxRecordLength>;

// One data record of `fields` MBF singles (the first 4 x fields bytes of
// the buffer) from and to QuoteRecord order. Five fields: date, high, low,
// close, volume. Six (written by other software): date, open, high, low,
// close, volume. Seven: date, open, high, low, close, volume, open
// interest. Fewer than five: the first fields in QuoteRecord order.
void DecodeDataRecord(const uint8_t* p, int fields, QuoteRecord& r);
// The volume of a record, as DecodeDataRecord would give it.
float DataRecordVolume(const uint8_t* p, int fields);
void EncodeDataRecord(const QuoteRecord& r, int fields, uint8_t* p);
// True when EncodeDataRecord of what DecodeDataRecord reads from the
// record's `fields` numbers gives its bytes back: a sound file's records
// all do, so a verification need not encode them to know it. Zero in any
// form other than four zero bytes, and +0 in the exponent-two form, do not.
bool DataRecordRoundTrips(const uint8_t* p, int fields);
// The verification's pass over `count` whole records of `fields` numbers
// (five, six or seven) at p, coming after the `scan.records` records the
// scan passed so far (see RecordScan): each that passes is counted in
// scan.records, its date becomes scan.lastDate (and scan.firstDate for the
// first), and the figures take in those before scan.figuresBefore. False
// at the first record that does not pass.
bool ScanDataRecords(const uint8_t* p, int32_t count, int fields, RecordScan& scan);

// --- F<n>.DOP -----------------------------------------------------------
// One CR LF line per field for five and seven fields; empty otherwise.
std::string DopText(int fields);

std::string DataFileName(int fileNumber);  // "F12.DAT"
std::string DopFileName(int fileNumber);   // "F12.DOP"

}  // namespace io::metastock
