#pragma once
// The per-match enrichment record "match_{id}.enrich.json": the match's
// salts, its banned heroes and which pieces of its bundle are present.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "reader/memory_scans/salts_record.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::reader {

// Salts all null, bans null, every completeness flag false.
Json enrich_record_default();

// The record as stored (any JSON value), else the default. Never writes.
Json enrich_record_load(std::uint64_t match_id);

// Sets `bans` (null for none) and writes the record; the completeness flags
// wait for the next match_bundle_state.
Result<void> enrich_record_set_bans(std::uint64_t match_id, std::optional<std::span<const std::uint32_t>> bans);

// Six keys in a fixed order, all null unless the record's result is 1.
Json salts_json(const std::optional<SaltsRecord>& salts, std::uint64_t match_id);

// Where the replay service keeps the match's metadata file: plain HTTP on the
// cluster's replay host (replay_host_pattern).
std::string meta_url(std::uint32_t cluster, std::uint64_t match_id, std::uint32_t metadata_salt);

Result<void> salts_enrich_write(std::uint64_t match_id, const Json& salts);

// Recomputes `complete` and `bundle_ready` from the cache files, writes the
// record (also when nothing changed) and returns {paths_present, bans,
// complete}.
Result<Json> match_bundle_state(std::uint64_t match_id);

}  // namespace qm::reader
