/*
 * Resolves one match's salts under the scan gate and copies the three values callers need out of
 * the scan's record. A busy gate and a match without a record both come back as nothing, so
 * callers cannot tell them apart.
 */
#include "reader/scan_jobs/salts_resolve.h"

#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/salts_scans.h"
#include "reader/memory_scans/scan_gate.h"

namespace qm::reader {

std::optional<ResolvedSalts> salts_resolve_scan(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base,
                                                std::uint64_t match_id) {
  // The guard leaves the gate on every way out, an exception's too.
  std::optional<ScanGuard> guard = scan_gate_try_enter("resolve-salts");
  if (!guard) return std::nullopt;
  const std::optional<SaltsRecord> record = region_scan_salts_resolve(scans, pid, client_base, match_id);
  if (!record) return std::nullopt;
  return ResolvedSalts{record->cluster, record->metadata_salt, record->replay_salt};
}

}  // namespace qm::reader
