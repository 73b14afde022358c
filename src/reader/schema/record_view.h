#pragma once
// Values inside a block of game memory read in one piece: an array of
// records, a whole entity chunk. Little-endian as they lie, unaligned.
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace qm::reader {

class RecordView {
 public:
  explicit RecordView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Whether `size` bytes at `offset` lie inside the block.
  bool holds(std::size_t offset, std::size_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }

  // The value at `offset`; the caller has made sure the block holds it.
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  T at(std::size_t offset) const {
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace qm::reader
