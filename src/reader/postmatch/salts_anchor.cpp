/*
 * Holds one atomic word, starting at 0, shared by all callers.
 */
#include "reader/postmatch/salts_anchor.h"

namespace qm::reader {

std::atomic<std::uint64_t>& salts_cache_anchor() {
  static std::atomic<std::uint64_t> anchor{0};
  return anchor;
}

}  // namespace qm::reader
