/*
 * Encodes keys, varints, fixed-width and zigzag values for the object serializer.
 */
#pragma once
// Appending protobuf wire data to a growing buffer.
#include <cstdint>
#include <vector>

#include "reader/protoobj/wire.h"

namespace qm::reader {

inline void append_varint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  // A 64-bit value in groups of 7 bits takes at most 10 bytes.
  std::uint8_t bytes[10];
  out.insert(out.end(), bytes, put_varint(bytes, value));
}

inline void append_key(std::vector<std::uint8_t>& out, std::uint32_t number, WireType wire) {
  // Field 34 with wire type 2 gives 34 * 8 + 2 = 274.
  append_varint(out, (std::uint64_t{number} << 3) | static_cast<std::uint8_t>(wire));
}

inline void append_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::uint64_t zigzag32(std::int32_t value) {
  // The right shift spreads the sign over the word, so -2 becomes 3 and 1 becomes 2.
  return static_cast<std::uint32_t>((static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31));
}
inline std::uint64_t zigzag64(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
inline std::int64_t unzigzag(std::uint64_t value) {
  // An odd value flips every bit: 3 gives 1 ^ ~0 = -2.
  return static_cast<std::int64_t>((value >> 1) ^ (~(value & 1) + 1));
}

}  // namespace qm::reader
