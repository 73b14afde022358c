#include "reader/roster/element_array.h"

namespace qm::reader {

ElementArray::ElementArray(MemoryRead& memory, std::uint64_t base, std::size_t count, std::size_t stride,
                           std::size_t first, std::size_t end)
    : memory_(memory), base_(base), stride_(stride), first_(first) {
  // A block larger than any read may be is not tried; its elements are
  // read one by one.
  if (count == 0 || end <= first || stride > kReadBytesMax || count > kReadBytesMax) return;
  const std::size_t size = (count - 1) * stride + (end - first);
  if (size > kReadBytesMax) return;
  if (auto block = memory.read_bytes(base + first, size)) block_ = std::move(*block);
}

}  // namespace qm::reader
