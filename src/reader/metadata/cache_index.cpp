/*
 * Keeps the index as one JSON array that is read whole, changed in memory and written back whole.
 * A put drops the match's old entries, appends the new one and sorts again; an update edits the
 * first matching entry where it stands and leaves the order alone. Both hold the cache lock from
 * load to store. The plain load takes no lock itself, so a caller that means to write the entries
 * back has to hold it.
 */
#include "reader/metadata/cache_index.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "reader/metadata/cache_files.h"
#include "reader/metadata/enrich_record.h"
#include "reader/memory_scans/match_info.h"
#include "util/text.h"

namespace qm::reader {

std::uint64_t match_index_key(const Json& entry) {
  if (!entry.is_object()) return 0;
  auto text = json_string(entry, "match_id");
  if (!text) return 0;
  std::string_view digits = *text;
  // from_chars accepts no plus sign, so the one allowed here is taken off first.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (!all_digits(digits)) return 0;
  std::uint64_t value = 0;
  // A run of digits can still exceed 64 bits; from_chars then reports out of range and the key is
  // 0, which sorts the entry to the end.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

void match_index_sort(std::vector<Json>& entries) {
  // Each key is parsed once, not in every comparison. Keys 5, 0, 9, 5 come out as 9, 5, 5, 0, with
  // the two fives in their old order.
  std::vector<std::pair<std::uint64_t, Json>> keyed;
  keyed.reserve(entries.size());
  for (Json& entry : entries) keyed.emplace_back(match_index_key(entry), std::move(entry));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].second);
}

bool index_entry_is_other_match(std::uint64_t match_id, const Json& entry) {
  if (!entry.is_object()) return true;
  auto text = json_string(entry, "match_id");
  return !text || *text != std::to_string(match_id);
}

Json resident_index_entry(MemoryRead& memory, std::uint64_t match_info, std::uint64_t match_id, Json players, Json salts,
                          const Result<Json>& state) {
  constexpr std::uint64_t kGameModeOffset = 300;
  auto u32_at = [&](std::uint64_t offset) { return memory.read_u32(match_info + offset).value_or(0); };
  auto i32_at = [&](std::uint64_t offset) { return memory.read_i32(match_info + offset).value_or(0); };
  auto from_state = [&](const char* key) {
    return state && state->is_object() ? json_member_or_null(*state, key) : Json(nullptr);
  };
  // Keys are written to the file in the order they are assigned here.
  Json entry = Json::object();
  entry["match_id"] = std::to_string(match_id);
  entry["duration_s"] = u32_at(kMatchInfoDuration);
  entry["winning_team"] = i32_at(kMatchInfoWinningTeam);
  entry["game_mode"] = i32_at(kGameModeOffset);
  entry["players"] = std::move(players);
  entry["salts"] = std::move(salts);
  entry["paths_present"] = from_state("paths_present");
  entry["bans"] = from_state("bans");
  entry["complete"] = from_state("complete");
  return entry;
}

std::vector<Json> cache_index_load() {
  auto stored = metadata_cache_read(kCacheIndexFile);
  if (!stored || !stored->is_array()) return {};
  return stored->get<std::vector<Json>>();
}

Result<void> cache_index_put(std::uint64_t match_id, Json entry) {
  auto lock = metadata_cache_lock();
  std::vector<Json> entries;
  // An entry without a readable match id counts as another match's and is kept.
  for (Json& kept : cache_index_load())
    if (index_entry_is_other_match(match_id, kept)) entries.push_back(std::move(kept));
  entries.push_back(std::move(entry));
  match_index_sort(entries);
  return metadata_cache_write_json(kCacheIndexFile, Json(std::move(entries)));
}

Result<void> cache_index_update(std::uint64_t match_id) {
  auto lock = metadata_cache_lock();
  // Runs before the load below because it rewrites the enrich record, replacing one that is no
  // object. If it fails, the index stays untouched.
  const Json state = TRY(match_bundle_state(match_id));
  const Json record = enrich_record_load(match_id);
  auto stored = metadata_cache_read(kCacheIndexFile);
  if (!stored || !stored->is_array()) return Ok();
  const std::string id = std::to_string(match_id);
  for (Json& entry : *stored) {
    if (!entry.is_object() || json_string(entry, "match_id") != id) continue;
    entry["salts"] = record.is_object() ? json_member_or_null(record, "salts") : Json(nullptr);
    // match_bundle_state sets all three keys in each state it returns, so these lookups find them.
    for (const char* key : {"paths_present", "bans", "complete"}) entry[key] = state[key];
    return metadata_cache_write_json(kCacheIndexFile, *stored);
  }
  return Ok();
}

}  // namespace qm::reader
