#include "reader/fieldtables/repeated_ptrs.h"

namespace qm::reader {

// The container: the element count at +8 (32 bits), the element block's
// address at +16. The block starts with an 8-byte header, then one address
// per element.
std::vector<std::uint64_t> proto_repeated_ptrs_read(MemoryRead& memory, std::uint64_t container) {
  std::vector<std::uint64_t> elements;
  auto count = memory.read_u32(container + 8);
  if (!count || *count == 0 || !memory.count_within(caps::kRepeatedElements, *count)) return elements;
  auto block = memory.read_u64(container + 16);
  if (!block || *block == 0) return elements;
  elements.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto element = memory.read_u64(*block + 8 + 8ull * i);
    if (!element || *element == 0) break;
    elements.push_back(*element);
  }
  return elements;
}

}  // namespace qm::reader
