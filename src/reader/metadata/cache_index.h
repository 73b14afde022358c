#pragma once
// The cache index "matches.json": one entry per cached match, newest match
// first.
#include <cstdint>
#include <vector>

#include "reader/memory/memory_read.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::reader {

// The entry's "match_id" text read as an unsigned decimal (one leading "+"
// allowed); 0 for anything else, a missing key or an entry that is no object.
std::uint64_t match_index_key(const Json& entry);

// Stable, by match_index_key, largest first: the one order of the index.
void match_index_sort(std::vector<Json>& entries);

// False exactly when `entry` is an object whose "match_id" is the text of
// `match_id`.
bool index_entry_is_other_match(std::uint64_t match_id, const Json& entry);

// The stored entries, or none when the file is missing or holds no array.
std::vector<Json> cache_index_load();

// The entry of a match resident in the game at `match_info`: its match id,
// duration_s, winning_team and game_mode read from the object (0 where a
// read fails), `players`, `salts`, and paths_present, bans and complete of
// the bundle `state` (null where it has none).
Json resident_index_entry(MemoryRead& memory, std::uint64_t match_info, std::uint64_t match_id, Json players, Json salts,
                          const Result<Json>& state);

// Puts `entry` in place of every entry of its match, then sorts and writes
// the index.
Result<void> cache_index_put(std::uint64_t match_id, Json entry);

// Refreshes salts, paths_present, bans and complete of the match's entry
// from its cache files (and rewrites its enrich record on the way). A match
// without an entry gets none; the entry keeps its place.
Result<void> cache_index_update(std::uint64_t match_id);

}  // namespace qm::reader
