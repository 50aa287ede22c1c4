// Little-endian fixed-width fields in byte buffers. Every binary layout of
// the data files is read and written through these, one field at a time,
// so neither the host's byte order nor a struct's padding ever reaches a
// file. Callers pass a pointer to the field's first byte; nothing beyond
// the field's width is touched.
#pragma once

#include <cstdint>
#include <cstring>

namespace io {

inline void EncodeUint16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t DecodeUint16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void EncodeInt16(uint8_t* p, int16_t v) { EncodeUint16(p, static_cast<uint16_t>(v)); }
inline int16_t DecodeInt16(const uint8_t* p) { return static_cast<int16_t>(DecodeUint16(p)); }

inline void EncodeUint32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t DecodeUint32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void EncodeInt32(uint8_t* p, int32_t v) { EncodeUint32(p, static_cast<uint32_t>(v)); }
inline int32_t DecodeInt32(const uint8_t* p) { return static_cast<int32_t>(DecodeUint32(p)); }

// The bit pattern of an IEEE single, and back.
inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
inline void EncodeFloat(uint8_t* p, float v) { EncodeUint32(p, FloatBits(v)); }
inline float DecodeFloat(const uint8_t* p) { return BitsFloat(DecodeUint32(p)); }

}  // namespace io
