#pragma once
// An array of the game read as one block, taken apart element by element.
// Where the block cannot be read, each element is read on its own when it
// is asked for, so that an unreadable element costs only itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "reader/memory/memory_read.h"
#include "reader/schema/record_view.h"

namespace qm::reader {

class ElementArray {
 public:
  // The bytes [first, end) of each of `count` elements `stride` bytes
  // apart from `base`: the block runs from the first element's `first` to
  // the last one's `end`.
  ElementArray(MemoryRead& memory, std::uint64_t base, std::size_t count, std::size_t stride, std::size_t first,
               std::size_t end);

  // The value at `offset` of element `index` (first <= offset and
  // offset + sizeof(T) <= end); none when it cannot be read.
  template <typename T>
  std::optional<T> get(std::size_t index, std::size_t offset) {
    if (block_) return RecordView(*block_).at<T>(index * stride_ + offset - first_);
    std::uint8_t bytes[sizeof(T)];
    if (!memory_.read_into(base_ + index * stride_ + offset, bytes)) return std::nullopt;
    return RecordView(bytes).at<T>(0);
  }

 private:
  MemoryRead& memory_;
  std::uint64_t base_;
  std::size_t stride_;
  std::size_t first_;
  std::optional<std::vector<std::uint8_t>> block_;
};

}  // namespace qm::reader
