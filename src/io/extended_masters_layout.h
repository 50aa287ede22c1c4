// Byte layouts of the two master files that today's charting programs keep
// beside MASTER: EMASTER (192-byte records, the same securities as MASTER
// with long names and IEEE dates) and XMASTER (150-byte records, the
// securities past the first 255, whose prices are in F<n>.MWD files laid
// out like F<n>.DAT). Little-endian.
//
// A record is held as every byte read plus its decoded fields; encoding
// writes the fields over those bytes, so a record decoded and encoded
// again gives back every byte, the text other writers leave after a
// name's zero byte included. A new record starts from zero bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace io::metastock {

// --- EMASTER --------------------------------------------------------------
constexpr const char* kEmasterName = "EMASTER";
constexpr int kEmasterRecordSize = 192;
constexpr int kEmHeaderCountOffset = 0;    // uint8: securities
constexpr int kEmHeaderHighestOffset = 2;  // uint8: highest file number

constexpr int kEmVersionOffset = 0;  // 2 bytes, zero or "66"
constexpr int kEmVersionSize = 2;
constexpr int kEmFileNumberOffset = 2;  // uint8
constexpr int kEmFieldCountOffset = 6;  // uint8
constexpr int kEmBitsetOffset = 7;      // uint8
constexpr int kEmFlagOffset = 9;        // ' ' or '*'
constexpr int kEmSymbolOffset = 11;
constexpr int kEmSymbolSize = 14;
constexpr int kEmNameOffset = 32;
constexpr int kEmNameSize = 16;
constexpr int kEmPeriodOffset = 60;
constexpr int kEmFrameOffset = 62;       // uint16, minutes
constexpr int kEmFirstDateOffset = 64;   // IEEE single, YYYMMDD
constexpr int kEmFirstTimeOffset = 68;   // IEEE single
constexpr int kEmLastDateOffset = 72;    // IEEE single, YYYMMDD
constexpr int kEmLastTimeOffset = 76;    // IEEE single
constexpr int kEmFirstFullOffset = 126;  // int32 YYYYMMDD
constexpr int kEmLongNameOffset = 139;
constexpr int kEmLongNameSize = 52;

using EmasterBytes = std::array<uint8_t, kEmasterRecordSize>;

struct EmasterHeader {
  uint8_t count = 0;
  uint8_t highest = 0;
};
EmasterHeader DecodeEmasterHeader(const uint8_t* p);
// Only the two counters change; the other header bytes stay as they were.
void EncodeEmasterHeader(const EmasterHeader& h, uint8_t* p);

struct EmasterRecord {
  EmasterBytes bytes{};
  uint8_t fileNumber = 0;
  uint8_t fieldCount = 0;
  uint8_t bitset = 0;
  uint8_t flag = 0;
  std::string symbol;  // as stored, up to its zero byte
  std::string name;
  char period = 0;
  uint16_t frame = 0;
  float firstDate = 0, firstTime = 0, lastDate = 0, lastTime = 0;
  int32_t firstDateFull = 0;
  std::string longName;
};
EmasterRecord DecodeEmasterRecord(const uint8_t* p);
EmasterBytes EncodeEmasterRecord(const EmasterRecord& r);

// --- XMASTER --------------------------------------------------------------
constexpr const char* kXmasterName = "XMASTER";
constexpr int kXmasterRecordSize = 150;
constexpr int kXmMarkerOffset = 0;
constexpr int kXmMarkerSize = 4;
constexpr uint8_t kXmMarker[kXmMarkerSize] = {0x5D, 0xFE, 0x58, 0x4D};
constexpr int kXmHeaderCountOffset = 10;        // uint16
constexpr int kXmHeaderCountAgainOffset = 14;   // uint16, equal to the first
constexpr int kXmHeaderNextOffset = 18;         // uint16: next free file number
constexpr int kXmFirstFileNumber = 256;         // the first F<n>.MWD

constexpr int kXmKindOffset = 0;  // always 1
constexpr uint8_t kXmRecordKind = 1;
constexpr int kXmSymbolOffset = 1;
constexpr int kXmSymbolSize = 14;  // byte 15 is zero
constexpr int kXmNameOffset = 16;
constexpr int kXmNameSize = 45;
constexpr int kXmPeriodOffset = 62;
constexpr int kXmFrameOffset = 63;       // uint16, minutes
constexpr int kXmFileNumberOffset = 65;  // uint16: n of F<n>.MWD
constexpr int kXmBitsetOffset = 70;
constexpr int kXmCollectionOffset = 104;  // int32 YYYYMMDD
constexpr int kXmFirstDateOffset = 108;   // int32 YYYYMMDD
constexpr int kXmFirstTimeOffset = 112;
constexpr int kXmLastDateOffset = 116;    // int32 YYYYMMDD
constexpr int kXmLastTimeOffset = 120;

using XmasterBytes = std::array<uint8_t, kXmasterRecordSize>;

struct XmasterHeader {
  bool marker = false;  // the four marker bytes are there
  uint16_t count = 0;
  uint16_t countAgain = 0;
  uint16_t next = 0;
};
XmasterHeader DecodeXmasterHeader(const uint8_t* p);
// Writes the counters (both counts = count) and the next number; the
// marker and every other byte stay as they were.
void EncodeXmasterHeader(const XmasterHeader& h, uint8_t* p);
// The header of a new XMASTER: the marker, no securities, F256.MWD next.
XmasterBytes NewXmasterHeader();

struct XmasterRecord {
  XmasterBytes bytes{};
  uint8_t kind = 0;
  std::string symbol;
  std::string name;
  char period = 0;
  uint16_t frame = 0;
  uint16_t fileNumber = 0;
  uint8_t bitset = 0;
  int32_t collectionDate = 0;
  int32_t firstDate = 0;
  int32_t firstTime = 0;
  int32_t lastDate = 0;
  int32_t lastTime = 0;
};
XmasterRecord DecodeXmasterRecord(const uint8_t* p);
XmasterBytes EncodeXmasterRecord(const XmasterRecord& r);

// --- shared ---------------------------------------------------------------
// The field bitset of a price file of `fields` values (date, high, low,
// close, volume, then open and open interest): 31, 63, 127.
uint8_t FieldBitset(int fields);
// The field count of a bitset whose set bits are the lowest ones (the
// layouts F<n>.DAT and F<n>.MWD can hold); 0 for any other bitset.
int FieldCountOfBitset(uint8_t bitset);

// Date value (YYYMMDD) to the full-year YYYYMMDD of the extended files,
// and back; 0 stays 0.
int32_t FullYearDate(float dateValue);
float DateValueOfFullYear(int32_t yyyymmdd);

std::string MwdFileName(int fileNumber);  // "F300.MWD"

}  // namespace io::metastock
