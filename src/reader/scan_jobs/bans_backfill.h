#pragma once
// The hero bans of one match filled in on request: the replay searched for
// its ban phase with the salts an earlier scan stored, the result kept in
// the match's enrich record and index entry. Reads no game memory.
#include <cstdint>
#include <functional>

#include "reader/replay/replay_bans.h"
#include "util/json.h"

namespace qm::reader {

// The replay search: cluster, match id, replay salt.
using BanSearch = std::function<BanScan(std::uint32_t cluster, std::uint64_t match_id, std::uint32_t replay_salt)>;

// {attempted, bans, note}, always: "salts not resolved yet", the search's
// error text, "replay has no ban phase" or "bans found". Blocking (one
// replay download).
Json bans_backfill_job(std::uint64_t match_id, const BanSearch& search = stream_extract_bans);

}  // namespace qm::reader
