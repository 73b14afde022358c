/*
 * Remembers scan regions by kind and works out which regions a scan's hits lie in. Each operation
 * goes through kinds_.with on its own, so a get followed by a put is two separate steps.
 */
#include "reader/memory_scans/anchor_store.h"

#include <algorithm>

namespace qm::reader {
std::vector<ScanRegion> ScanAnchors::get(std::string_view kind) const {
  return kinds_.with([&](const auto& kinds) {
    auto it = kinds.find(kind);
    return it == kinds.end() ? std::vector<ScanRegion>{} : it->second;
  });
}

void ScanAnchors::put(std::string_view kind, std::vector<ScanRegion> regions) {
  kinds_.with([&](auto& kinds) { kinds.insert_or_assign(std::string(kind), std::move(regions)); });
}

void ScanAnchors::clear() {
  kinds_.with([](auto& kinds) { kinds.clear(); });
}

std::vector<ScanRegion> anchor_regions_of(std::span<const ScanRegion> regions, std::span<const std::uint64_t> addresses) {
  std::vector<ScanRegion> out;
  for (std::uint64_t address : addresses) {
    auto it = std::find_if(regions.begin(), regions.end(), [&](const ScanRegion& r) { return r.contains(address); });
    // Two hits in one region add it once; an address outside them all adds nothing.
    if (it != regions.end() && std::find(out.begin(), out.end(), *it) == out.end()) out.push_back(*it);
  }
  return out;
}

}  // namespace qm::reader
