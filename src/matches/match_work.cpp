#include "matches/match_work.h"

#include "reader/reader.h"

namespace qm::matches {

std::shared_ptr<reader::ScanMemory> MatchWork::scans() const {
  if (scans_now) {
    if (auto scans = scans_now()) return scans;
  }
  static const std::shared_ptr<reader::ScanMemory> unattached = std::make_shared<reader::ScanMemory>();
  return unattached;
}

}  // namespace qm::matches
