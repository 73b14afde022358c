#pragma once
// Whether a row array found in the game's memory lists the matches of the
// account the harvest runs for: judged from what the program already knows
// of the account's matches (its own match-end rows, its match records and
// the matches the product backend holds), and, when that is too little,
// from the public match-data service's stored history of the account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/history_queries.h"
#include "util/json.h"
#include "util/time.h"

namespace qm::store {
class AppStore;
}

namespace qm::history {

using store::InGameHistoryRow;

struct HeroScore {
  std::uint32_t hero_id = 0;
  std::uint32_t kills = 0;
  std::uint32_t deaths = 0;
  std::uint32_t assists = 0;
  friend bool operator==(const HeroScore&, const HeroScore&) = default;
};

using AnchorMap = std::unordered_map<std::uint64_t, HeroScore>;

struct KnownMatches {
  AnchorMap played;
  std::unordered_set<std::uint64_t> backend_ids;
};

enum class Verdict { Ours, NotOurs, Undecided };
struct AttributionVerdict {
  Verdict verdict = Verdict::Undecided;
  std::string_view reason;  // empty for Undecided
};

inline constexpr std::size_t kBackendIdsNeeded = 10;
inline constexpr std::size_t kBootstrapEntriesMax = 500;
inline constexpr Millis kBootstrapRetryAfter{600'000};

// Never fails: a source that cannot be read gives nothing.
KnownMatches history_known_matches(store::AppStore& store, std::uint32_t account);

AttributionVerdict history_attribute_rows(const std::vector<InGameHistoryRow>& rows, const KnownMatches& known);

// The account's stored matches at the public match-data service, asked for
// at most once per account while the program runs, and not again within
// ten minutes of a failure.
struct BootstrapCache {
  std::optional<std::pair<std::uint32_t, AnchorMap>> anchors;
  std::optional<MonoTime> failed_at;
};

std::optional<AnchorMap> history_bootstrap_fetch(BootstrapCache& cache, std::uint32_t account, const Clock& clock);

// The anchors of a reply of the service: its first 500 elements that carry a
// match id and the four scores as integers; a later element of one match
// replaces an earlier one.
AnchorMap bootstrap_anchors(const Json& reply);

}  // namespace qm::history
