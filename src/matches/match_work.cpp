/*
 * Resolves the scan memory anew at each call instead of keeping one.
 */
#include "matches/match_work.h"

#include "reader/core/reader_scans.h"
#include "reader/reader.h"

namespace qm::matches {

std::shared_ptr<reader::ScanMemory> MatchWork::scans() const { return reader::scan_memory_or_unattached(scans_now); }

}  // namespace qm::matches
