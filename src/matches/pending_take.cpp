/*
 * Takes a JSON record left under a settings key, checks whether it belongs to the match being
 * finalized, and hands its payload to the caller. Both public takes run the same routine and
 * differ only in the key, log target, wording and extractor they pass. A matching record stays in
 * place; the caller gives the result to the commit after storing the match, and that empties the
 * key. A record that does not parse or match is emptied during the take.
 */
#include "matches/pending_take.h"

#include <limits>

#include "store/settings.h"

namespace qm::matches {
namespace {

struct PendingKind {
  std::string_view key;
  std::string_view target;
  std::string_view noun;  // "hero swaps" or "hero builds"
  std::optional<Json> (*take)(const Json& record);
};

std::optional<Json> swaps_of(const Json& record) {
  const Json* swaps = json_member(record, "swaps");
  if (!swaps || !swaps->is_array()) return std::nullopt;
  return *swaps;
}

std::optional<Json> builds_of(const Json& record) {
  const Json* players = json_member(record, "players");
  if (!players || !players->is_array()) return std::nullopt;
  return Json{{"matchMode", json_member_or_null(record, "matchMode")}, {"players", *players}};
}

constexpr PendingKind kSwaps{kHeroSwapsPendingKey, kHeroSwapsTarget, "hero swaps", swaps_of};
constexpr PendingKind kBuilds{kHeroBuildsPendingKey, kHeroBuildsTarget, "hero builds", builds_of};

// A missing, non-integer or too large time reads as 0, the year 1970, so such a record counts as
// far too old.
std::int64_t written_at(const Json& record) {
  const Json* at = json_member(record, "at");
  if (!at || !at->is_number_integer()) return 0;
  if (at->is_number_unsigned() &&
      at->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return 0;
  return at->get<std::int64_t>();
}

// An id text decides alone, however old the record is. Without one, age decides: a record written
// at 1,000,000 ms still belongs at 11,800,000 and no longer at 11,800,001.
bool belongs_to(const Json& record, const std::string& match_id, const Clock& clock) {
  if (const Json* id = json_member(record, "matchId"); id && id->is_string()) return id->get<std::string>() == match_id;
  const std::int64_t now = static_cast<std::int64_t>(clock.unix_ms());
  return now - written_at(record) <= kPendingOwnershipMs;
}

void drop(store::AppStore& store, std::string_view key) { (void)store::settings_set(store, key, ""); }

PendingTake take_pending(const PendingKind& kind, store::AppStore& store, std::uint64_t match_id, const Clock& clock) {
  PendingTake take{.key = kind.key};
  auto text = store::settings_get(store, kind.key);
  if (!text || text->empty()) return take;
  auto record = json_parse(*text);
  if (!record) {
    drop(store, kind.key);
    log::warn(kind.target, "{}: unreadable pending record dropped: {}", kind.noun, record.error());
    return take;
  }
  const std::string id = std::to_string(match_id);
  if (!record->is_object() || !belongs_to(*record, id, clock)) {
    drop(store, kind.key);
    log::info(kind.target, "{}: pending record did not belong to match {}; dropped", kind.noun, id);
    return take;
  }
  // Set whether or not the extractor finds its array: a record that belongs but has no usable
  // payload gives no value, yet the commit still clears it.
  take.belongs = true;
  take.value = kind.take(*record);
  return take;
}

}  // namespace

PendingTake hero_swaps_take_pending(store::AppStore& store, std::uint64_t match_id, const Clock& clock) {
  return take_pending(kSwaps, store, match_id, clock);
}

PendingTake hero_builds_take_pending(store::AppStore& store, std::uint64_t match_id, const Clock& clock) {
  return take_pending(kBuilds, store, match_id, clock);
}

void pending_commit(store::AppStore& store, const PendingTake& take) {
  if (take.belongs) drop(store, take.key);
}

}  // namespace qm::matches
