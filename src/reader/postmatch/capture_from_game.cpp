#include "reader/postmatch/capture_from_game.h"

#include "reader/metadata/metadata_capture.h"
#include "reader/postmatch/salts_anchor.h"

namespace qm::reader {

Json metadata_capture_from_game(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id) {
  const CaptureContext context{scan_gate(), salts_cache_anchor(), capture_scans_live()};
  return metadata_capture(context, pid, client_base, match_id);
}

}  // namespace qm::reader
