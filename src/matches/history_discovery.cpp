#include "matches/history_discovery.h"

namespace qm::matches {

Json history_discovery_scan(const shell::AppHandle&, std::uint64_t, std::uint32_t) {
  return Json{{"error", "history discovery is not built yet"}};
}

}  // namespace qm::matches
