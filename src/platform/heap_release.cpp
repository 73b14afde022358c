/*
 * Trims malloc's free memory, then adds mmapped bytes to arena bytes in use.
 */
#include "platform/heap_release.h"

#include <malloc.h>

namespace qm::platform {

std::size_t heap_release() {
  ::malloc_trim(0);
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace qm::platform
