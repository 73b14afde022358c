/*
 * Keeps one mutex-guarded map from scan kind to regions for the whole process, and separately
 * reduces a list of addresses to the regions that hold them.
 */
#include "reader/scan/anchor_store.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace qm::reader {
namespace {

struct AnchorStore {
  std::mutex mutex;
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, std::vector<ScanRegion>, std::less<>> kinds;
};

AnchorStore& anchors() {
  static AnchorStore store;
  return store;
}

}  // namespace

std::vector<ScanRegion> scan_anchor_get(std::string_view kind) {
  AnchorStore& store = anchors();
  std::lock_guard lock(store.mutex);
  auto it = store.kinds.find(kind);
  // Copied while the lock is held, so the caller's list is unaffected by a later put or clear.
  return it == store.kinds.end() ? std::vector<ScanRegion>{} : it->second;
}

void scan_anchor_put(std::string_view kind, std::vector<ScanRegion> regions) {
  AnchorStore& store = anchors();
  std::lock_guard lock(store.mutex);
  store.kinds.insert_or_assign(std::string(kind), std::move(regions));
}

void scan_anchors_clear() {
  AnchorStore& store = anchors();
  std::lock_guard lock(store.mutex);
  store.kinds.clear();
}

std::vector<ScanRegion> anchor_regions_of(std::span<const ScanRegion> regions, std::span<const std::uint64_t> addresses) {
  std::vector<ScanRegion> out;
  for (std::uint64_t address : addresses) {
    auto it = std::find_if(regions.begin(), regions.end(), [&](const ScanRegion& r) { return r.contains(address); });
    // An address outside every region is dropped, and two addresses in one region add it once.
    if (it != regions.end() && std::find(out.begin(), out.end(), *it) == out.end()) out.push_back(*it);
  }
  return out;
}

}  // namespace qm::reader
