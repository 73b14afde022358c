#pragma once
// The poller leaves two records in the settings for the end of a match: the
// hero swaps of its lobby and the hero builds of its players. The match's
// finalize takes them into the played record. A record that belongs to the
// match is cleared only once the played record is stored, so a failed store
// loses nothing; a foreign or unreadable one is dropped at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "diag/log.h"
#include "store/app_store.h"
#include "util/json.h"
#include "util/time.h"

namespace qm::matches {

inline constexpr std::string_view kHeroSwapsPendingKey = "hero_swaps_pending";
inline constexpr std::string_view kHeroBuildsPendingKey = "hero_builds_pending";
inline constexpr std::string_view kHeroSwapsTarget = QM_TARGET("hero_swaps");
inline constexpr std::string_view kHeroBuildsTarget = QM_TARGET("hero_builds");

// A record with no `matchId` text belongs to the match finalized within
// three hours of its writing.
inline constexpr std::int64_t kPendingOwnershipMs = 10'800'000;

struct PendingTake {
  std::optional<Json> value;  // the swaps array, or {"matchMode","players"}
  std::string_view key;
  bool belongs = false;       // the setting still holds it until `pending_commit`
};

PendingTake hero_swaps_take_pending(store::AppStore& store, std::uint64_t match_id, const Clock& clock);
PendingTake hero_builds_take_pending(store::AppStore& store, std::uint64_t match_id, const Clock& clock);

// Empties the setting of a record that belonged to the stored match; a
// failed write is ignored (the next finalize drops it as foreign).
void pending_commit(store::AppStore& store, const PendingTake& take);

}  // namespace qm::matches
