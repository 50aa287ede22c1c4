// Byte layouts of the symbol index: "QRVSYM1.IX" (a 10-byte header, then
// 11-byte entries in the order symbols were added) and "QRVSYM1.DB"
// (44-byte symbol records, record k at byte (k - 1) * 44). Little-endian,
// IEEE singles.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "io/coding.h"
#include "io/text.h"

namespace io {

// One symbol's record of QRVSYM1.DB: where its security is and the
// statistics the update run keeps from day to day.
struct SymbolRecord {
  std::array<uint8_t, 9> symbol{};  // the symbol field, as stored
  uint8_t directory = 0;           // directory slot of the run, 0 = first
  int32_t locator = 0;             // the security's locator (OpenSecurity hint)
  int16_t recordsAtUpdate = 0;     // the security's lastRecord after its last update
  int16_t averageCount = 0;        // days summed in volumeTotal
  float volumeTotal = 0;
  float highestHigh = 0;
  float highestHighDate = 0;
  float lowestLow = 0;
  float lowestLowDate = 0;
  float priceChange = 0;            // percent
  std::array<uint8_t, 2> reserved{};
};

}  // namespace io

namespace io::symindex {

constexpr const char* kIndexFileName = "QRVSYM1.IX";
constexpr const char* kRecordFileName = "QRVSYM1.DB";

// Symbol field of entries and records: the characters, a zero byte, then
// blanks to 9 bytes, so at most 8 characters.
constexpr int kSymbolFieldSize = 9;
constexpr size_t kMaxIndexedSymbol = kSymbolFieldSize - 1;

// QRVSYM1.IX header.
constexpr int kIndexHeaderSize = 10;
constexpr int kCountOffset = 0;     // int16: number of entries
constexpr int kReservedOffset = 2;  // 8 bytes kept as read
constexpr int kReservedSize = 8;

// QRVSYM1.IX entry.
constexpr int kEntrySize = 11;
constexpr int kEntrySymbolOffset = 0;
constexpr int kEntryRecordOffset = 9;  // int16: record number in QRVSYM1.DB, from 1

// QRVSYM1.DB record.
constexpr int kRecordSize = 44;
constexpr int kRecSymbolOffset = 0;
constexpr int kRecDirectoryOffset = 9;         // uint8
constexpr int kRecLocatorOffset = 10;          // int32
constexpr int kRecRecordsAtUpdateOffset = 14;  // int16
constexpr int kRecAverageCountOffset = 16;     // int16
constexpr int kRecVolumeTotalOffset = 18;      // float
constexpr int kRecHighestHighOffset = 22;
constexpr int kRecHighestHighDateOffset = 26;
constexpr int kRecLowestLowOffset = 30;
constexpr int kRecLowestLowDateOffset = 34;
constexpr int kRecPriceChangeOffset = 38;
constexpr int kRecReservedOffset = 42;  // 2 bytes, zero
constexpr float kNoLowestLow = 9999999.0f;

using SymbolField = std::array<uint8_t, kSymbolFieldSize>;

// The field for a symbol: blanks, then the symbol (cut to 8 characters)
// and its terminating zero.
inline SymbolField MakeSymbolField(const char* symbol) {
  SymbolField f;
  f.fill(' ');
  size_t n = symbol ? ::strnlen(symbol, kMaxIndexedSymbol) : 0;
  for (size_t i = 0; i < n; ++i) f[i] = static_cast<uint8_t>(symbol[i]);
  f[n] = 0;
  return f;
}

// The text of a field: up to its first zero byte (all 9 bytes when it has
// none).
inline std::string SymbolFieldText(const uint8_t* p) { return TerminatedText(p, kSymbolFieldSize); }

struct IndexHeader {
  int16_t count = 0;
  std::array<uint8_t, kReservedSize> reserved{};
};
inline IndexHeader DecodeIndexHeader(const uint8_t* p) {
  IndexHeader h;
  h.count = DecodeInt16(p + kCountOffset);
  for (int i = 0; i < kReservedSize; ++i) h.reserved[i] = p[kReservedOffset + i];
  return h;
}
inline void EncodeIndexHeader(const IndexHeader& h, uint8_t* p) {
  EncodeInt16(p + kCountOffset, h.count);
  for (int i = 0; i < kReservedSize; ++i) p[kReservedOffset + i] = h.reserved[i];
}

struct IndexEntry {
  SymbolField symbol{};
  int16_t record = 0;
};
inline IndexEntry DecodeIndexEntry(const uint8_t* p) {
  IndexEntry e;
  for (int i = 0; i < kSymbolFieldSize; ++i) e.symbol[i] = p[kEntrySymbolOffset + i];
  e.record = DecodeInt16(p + kEntryRecordOffset);
  return e;
}
inline void EncodeIndexEntry(const IndexEntry& e, uint8_t* p) {
  for (int i = 0; i < kSymbolFieldSize; ++i) p[kEntrySymbolOffset + i] = e.symbol[i];
  EncodeInt16(p + kEntryRecordOffset, e.record);
}

using RecordBytes = std::array<uint8_t, kRecordSize>;

inline SymbolRecord DecodeSymbolRecord(const uint8_t* p) {
  SymbolRecord r;
  for (int i = 0; i < kSymbolFieldSize; ++i) r.symbol[i] = p[kRecSymbolOffset + i];
  r.directory = p[kRecDirectoryOffset];
  r.locator = DecodeInt32(p + kRecLocatorOffset);
  r.recordsAtUpdate = DecodeInt16(p + kRecRecordsAtUpdateOffset);
  r.averageCount = DecodeInt16(p + kRecAverageCountOffset);
  r.volumeTotal = DecodeFloat(p + kRecVolumeTotalOffset);
  r.highestHigh = DecodeFloat(p + kRecHighestHighOffset);
  r.highestHighDate = DecodeFloat(p + kRecHighestHighDateOffset);
  r.lowestLow = DecodeFloat(p + kRecLowestLowOffset);
  r.lowestLowDate = DecodeFloat(p + kRecLowestLowDateOffset);
  r.priceChange = DecodeFloat(p + kRecPriceChangeOffset);
  r.reserved[0] = p[kRecReservedOffset];
  r.reserved[1] = p[kRecReservedOffset + 1];
  return r;
}

inline RecordBytes EncodeSymbolRecord(const SymbolRecord& r) {
  RecordBytes b{};
  uint8_t* p = b.data();
  for (int i = 0; i < kSymbolFieldSize; ++i) p[kRecSymbolOffset + i] = r.symbol[i];
  p[kRecDirectoryOffset] = r.directory;
  EncodeInt32(p + kRecLocatorOffset, r.locator);
  EncodeInt16(p + kRecRecordsAtUpdateOffset, r.recordsAtUpdate);
  EncodeInt16(p + kRecAverageCountOffset, r.averageCount);
  EncodeFloat(p + kRecVolumeTotalOffset, r.volumeTotal);
  EncodeFloat(p + kRecHighestHighOffset, r.highestHigh);
  EncodeFloat(p + kRecHighestHighDateOffset, r.highestHighDate);
  EncodeFloat(p + kRecLowestLowOffset, r.lowestLow);
  EncodeFloat(p + kRecLowestLowDateOffset, r.lowestLowDate);
  EncodeFloat(p + kRecPriceChangeOffset, r.priceChange);
  p[kRecReservedOffset] = r.reserved[0];
  p[kRecReservedOffset + 1] = r.reserved[1];
  return b;
}

}  // namespace io::symindex
