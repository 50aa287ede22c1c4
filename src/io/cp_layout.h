// Byte layout of a CP security file "<SYMBOL>.PRO": 26-byte records in
// date order, no header; record k at byte 26k. The day is stored as the
// day number minus kCpDayBase; the values are IEEE singles.
#pragma once

#include <array>
#include <cstdint>

#include "io/codecs.h"
#include "io/coding.h"
#include "io/format_driver.h"

namespace io::cp {

constexpr const char* kExtension = ".PRO";
constexpr const char* kListPattern = "*.PRO";

constexpr int kRecordSize = 26;
constexpr int kDayOffset = 0;  // int16: day number - 30316
constexpr int kOpenOffset = 2;
constexpr int kHighOffset = 6;
constexpr int kLowOffset = 10;
constexpr int kCloseOffset = 14;
constexpr int kVolumeOffset = 18;
constexpr int kOpenInterestOffset = 22;
constexpr int kFieldCount = 7;

using RecordBytes = std::array<uint8_t, kRecordSize>;

inline int16_t DecodeStoredDay(const uint8_t* p) { return DecodeInt16(p + kDayOffset); }

inline void DecodeRecord(const uint8_t* p, QuoteRecord& r) {
  r.date = DayToDateValue(static_cast<uint16_t>(DecodeStoredDay(p)), kCpDayBase);
  r.open = DecodeFloat(p + kOpenOffset);
  r.high = DecodeFloat(p + kHighOffset);
  r.low = DecodeFloat(p + kLowOffset);
  r.close = DecodeFloat(p + kCloseOffset);
  r.volume = DecodeFloat(p + kVolumeOffset);
  r.openInterest = DecodeFloat(p + kOpenInterestOffset);
}

inline void EncodeRecord(const QuoteRecord& r, uint8_t* p) {
  EncodeInt16(p + kDayOffset, static_cast<int16_t>(DateValueToDay(r.date, kCpDayBase)));
  EncodeFloat(p + kOpenOffset, r.open);
  EncodeFloat(p + kHighOffset, r.high);
  EncodeFloat(p + kLowOffset, r.low);
  EncodeFloat(p + kCloseOffset, r.close);
  EncodeFloat(p + kVolumeOffset, r.volume);
  EncodeFloat(p + kOpenInterestOffset, r.openInterest);
}

}  // namespace io::cp
