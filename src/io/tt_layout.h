// Byte layout of a TT security file "<SYMBOL>.TT<period>": a 16-byte
// header holding the file's price code, then 16-byte records in date
// order; record k at byte 16 + 16k. Prices are scaled 16-bit integers under
// the price code, volume and open interest 24-bit counts, the day a day
// number (base 0).
#pragma once

#include <array>
#include <cstdint>

#include "io/codecs.h"
#include "io/coding.h"
#include "io/format_driver.h"

namespace io::tt {

constexpr const char* kDailyExtension = ".TTD";
constexpr const char* kListPattern = "*.TT?";

constexpr int kHeaderSize = 16;
constexpr int kPriceCodeOffset = 0;  // int16
constexpr int kMarkerOffset = 7;     // 0xA5 in files the program creates
constexpr uint8_t kMarker = 0xA5;
constexpr int16_t kNewFilePriceCode = 2;  // hundredths

constexpr int kRecordSize = 16;
constexpr int kDayOffset = 0;  // uint16 day number
constexpr int kOpenOffset = 2;
constexpr int kHighOffset = 4;
constexpr int kLowOffset = 6;
constexpr int kCloseOffset = 8;
constexpr int kVolumeOffset = 10;        // 3 bytes
constexpr int kOpenInterestOffset = 13;  // 3 bytes
constexpr int kFieldCount = 7;

using HeaderBytes = std::array<uint8_t, kHeaderSize>;
using RecordBytes = std::array<uint8_t, kRecordSize>;

inline HeaderBytes NewHeader() {
  HeaderBytes h{};
  EncodeInt16(h.data() + kPriceCodeOffset, kNewFilePriceCode);
  h[kMarkerOffset] = kMarker;
  return h;
}
inline int16_t DecodePriceCode(const uint8_t* header) { return DecodeInt16(header + kPriceCodeOffset); }

inline void DecodeRecord(const uint8_t* p, int16_t code, QuoteRecord& r) {
  r.date = DayToDateValue(DecodeUint16(p + kDayOffset), 0);
  r.open = static_cast<float>(TtPriceDecode(code, DecodeUint16(p + kOpenOffset)));
  r.high = static_cast<float>(TtPriceDecode(code, DecodeUint16(p + kHighOffset)));
  r.low = static_cast<float>(TtPriceDecode(code, DecodeUint16(p + kLowOffset)));
  r.close = static_cast<float>(TtPriceDecode(code, DecodeUint16(p + kCloseOffset)));
  r.volume = Count24Decode(p + kVolumeOffset);
  r.openInterest = Count24Decode(p + kOpenInterestOffset);
}

inline void EncodeRecord(const QuoteRecord& r, int16_t code, uint8_t* p) {
  EncodeUint16(p + kDayOffset, DateValueToDay(r.date, 0));
  EncodeUint16(p + kOpenOffset, TtPriceEncode(code, r.open));
  EncodeUint16(p + kHighOffset, TtPriceEncode(code, r.high));
  EncodeUint16(p + kLowOffset, TtPriceEncode(code, r.low));
  EncodeUint16(p + kCloseOffset, TtPriceEncode(code, r.close));
  Count24Encode(r.volume, p + kVolumeOffset);
  Count24Encode(r.openInterest, p + kOpenInterestOffset);
}

}  // namespace io::tt
