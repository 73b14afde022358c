#include "reader/metadata/cache_index.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "reader/metadata/cache_files.h"
#include "reader/metadata/enrich_record.h"
#include "util/text.h"

namespace qm::reader {

std::uint64_t match_index_key(const Json& entry) {
  if (!entry.is_object()) return 0;
  auto text = json_string(entry, "match_id");
  if (!text) return 0;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (!all_digits(digits)) return 0;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

void match_index_sort(std::vector<Json>& entries) {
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

std::vector<Json> cache_index_load() {
  auto stored = metadata_cache_read(kCacheIndexFile);
  if (!stored || !stored->is_array()) return {};
  return stored->get<std::vector<Json>>();
}

Result<void> cache_index_put(std::uint64_t match_id, Json entry) {
  auto lock = metadata_cache_lock();
  std::vector<Json> entries;
  for (Json& kept : cache_index_load())
    if (index_entry_is_other_match(match_id, kept)) entries.push_back(std::move(kept));
  entries.push_back(std::move(entry));
  match_index_sort(entries);
  return metadata_cache_write_json(kCacheIndexFile, Json(std::move(entries)));
}

Result<void> cache_index_update(std::uint64_t match_id) {
  auto lock = metadata_cache_lock();
  const Json state = TRY(match_bundle_state(match_id));
  const Json record = enrich_record_load(match_id);
  auto stored = metadata_cache_read(kCacheIndexFile);
  if (!stored || !stored->is_array()) return Ok();
  const std::string id = std::to_string(match_id);
  for (Json& entry : *stored) {
    if (!entry.is_object() || json_string(entry, "match_id") != id) continue;
    entry["salts"] = record.is_object() ? json_member_or_null(record, "salts") : Json(nullptr);
    for (const char* key : {"paths_present", "bans", "complete"}) entry[key] = state[key];
    return metadata_cache_write_json(kCacheIndexFile, *stored);
  }
  return Ok();
}

}  // namespace qm::reader
