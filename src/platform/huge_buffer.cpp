#include "platform/huge_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace qm::platform {
namespace {

constexpr std::size_t kHugePage = 2u << 20;

}  // namespace

void HugeBufferFree::operator()(std::uint8_t* bytes) const { std::free(bytes); }

HugeBuffer huge_buffer_allocate(std::size_t size) {
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  auto* bytes = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded));
  // Only advice: a refusal leaves the buffer in ordinary pages.
  if (bytes != nullptr) (void)::madvise(bytes, rounded, MADV_HUGEPAGE);
  return HugeBuffer(bytes);
}

}  // namespace qm::platform
