#include "platform/heap_release.h"

#include <malloc.h>

namespace qm::platform {
namespace {

// The allocator's own starting values: a block this large or larger is
// mapped on its own and unmapped when freed; an arena's free end this large
// is given back.
constexpr int kMappedBlockBytes = 128 * 1024;
constexpr int kKeptFreeEndBytes = 128 * 1024;

}  // namespace

void heap_thresholds_keep() {
  // Setting either value by hand ends the allocator's raising of both.
  ::mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
  ::mallopt(M_TRIM_THRESHOLD, kKeptFreeEndBytes);
}

std::size_t heap_release() {
  ::malloc_trim(0);
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace qm::platform
