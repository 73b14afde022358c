#include "reader/postmatch/capture_from_game.h"

#include "reader/metadata/metadata_capture.h"
#include "reader/postmatch/salts_anchor.h"
#include "reader/scan/match_info.h"
#include "reader/scan/salts_scans.h"

namespace qm::reader {
namespace {

ResidentMatch resident_match(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id) {
  MatchSaltsFound found = region_scan_salts_validated(pid, client_base, match_id);
  ResidentMatch resident{std::move(found.match_infos), std::nullopt, 0};
  if (found.salts) {
    resident.salts = found.salts->record;
    resident.salts_node = found.salts->node;
  }
  return resident;
}

}  // namespace

Json metadata_capture_from_game(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id) {
  const CaptureContext context{scan_gate(), salts_cache_anchor(),
                               CaptureScans{resident_match, region_scan_salts, players_summary_read}};
  return metadata_capture(context, pid, client_base, match_id);
}

}  // namespace qm::reader
