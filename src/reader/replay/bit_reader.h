#pragma once
// Reads the bit-packed network messages inside a demo packet: bits least
// significant first within a byte, bytes in order. A read past the end stops
// there; the bits it could not take are 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm::reader {

class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}

  std::size_t bits_left() const { return bits_ - pos_; }

  // Up to 32 bits, least significant first.
  std::uint32_t read_bits(unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count && pos_ < bits_;) {
      const unsigned in_byte = pos_ & 7;
      const unsigned take = std::min<unsigned>({8 - in_byte, count - i, static_cast<unsigned>(bits_ - pos_)});
      const std::uint32_t bits = (data_[pos_ >> 3] >> in_byte) & ((1u << take) - 1);
      value |= bits << i;
      pos_ += take;
      i += take;
    }
    return value;
  }

  // The message type: six bits whose top two say how many more follow.
  std::uint32_t read_ubitvar() {
    const std::uint32_t v = read_bits(6);
    switch ((v >> 4) & 3) {
      case 1: return (v & 15) | (read_bits(4) << 4);
      case 2: return (v & 15) | (read_bits(8) << 4);
      case 3: return (v & 15) | (read_bits(28) << 4);
      default: return v;
    }
  }

  // A varint of at most five bytes, each the next eight bits; bits past the
  // 32nd are dropped.
  std::uint32_t read_varint32() {
    std::uint32_t value = 0;
    for (unsigned shift = 0; shift < 35; shift += 7) {
      const std::uint32_t byte = read_bits(8);
      value |= shift < 28 ? (byte & 0x7F) << shift : byte << shift;
      if ((byte & 0x80) == 0) break;
    }
    return value;
  }

  // The next `size` bytes (not necessarily byte-aligned in the data).
  void read_bytes(std::vector<std::uint8_t>& out, std::size_t size) {
    out.resize(size);
    if ((pos_ & 7) == 0 && pos_ / 8 + size <= bits_ / 8) {
      std::copy(data_ + pos_ / 8, data_ + pos_ / 8 + size, out.begin());
      pos_ += size * 8;
      return;
    }
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(read_bits(8));
  }

  void skip_bits(std::size_t count) { pos_ = count > bits_left() ? bits_ : pos_ + count; }

 private:
  const std::uint8_t* data_;
  std::size_t bits_;
  std::size_t pos_ = 0;
};

}  // namespace qm::reader
