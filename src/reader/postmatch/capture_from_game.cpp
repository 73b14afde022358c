/*
 * Ties the metadata capture and the backfill pass to the scans of the running game, handing both
 * the caller's scan memory so that what one call learns there is at hand for the next.
 */
#include "reader/postmatch/capture_from_game.h"

#include "reader/memory_scans/scan_memory.h"
#include "reader/metadata/metadata_capture.h"
#include "reader/postmatch/backfill_pass.h"

namespace qm::reader {

Json metadata_capture_from_game(const std::shared_ptr<ScanMemory>& scans, std::uint32_t pid,
                                std::uint64_t client_base, std::uint64_t match_id) {
  // The context is built from `*scans`, so the pointer must not be null.
  const CaptureContext context{scan_gate(), *scans, capture_scans_live(scans)};
  return metadata_capture(context, pid, client_base, match_id);
}

MetadataCapture metadata_capture_over(std::shared_ptr<ScanMemory> scans) {
  // The closure owns a share of the scan memory, which therefore lives as long as any copy of the
  // returned function.
  return [scans = std::move(scans)](std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id) {
    return metadata_capture_from_game(scans, pid, client_base, match_id);
  };
}

Json postmatch_backfill_from_game(std::shared_ptr<ScanMemory> scans, std::uint32_t pid, std::uint64_t client_base,
                                  std::uint64_t match_id) {
  return postmatch_backfill_pass(pid, client_base, match_id, backfill_ops_real(std::move(scans)));
}

}  // namespace qm::reader
