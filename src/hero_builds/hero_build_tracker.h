#pragma once
// The hero builds of a running match. For every player the tracker keeps
// the builds in the order first seen, each with the match clock of that
// moment, and rewrites the setting "hero_builds_pending" whenever a
// timeline grows, so the match's end finds the whole record there.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reader/roster/live_snapshot.h"
#include "matches/pending_take.h"
#include "util/json.h"
#include "util/locked.h"
#include "util/time.h"

namespace qm::store {
class AppStore;
}

namespace qm::hero_builds {

using matches::kHeroBuildsPendingKey;
using matches::kHeroBuildsTarget;
inline constexpr std::size_t kTimelineCap = 32;

struct PlayerBuild {
  std::optional<std::uint64_t> account_id;  // tried again on every pass until known
  std::vector<std::pair<std::uint32_t, float>> timeline;  // (build id, clock in seconds)
  std::int32_t slot = 0;
  std::int32_t team = 0;
  std::int32_t hero_id = 0;
};

struct HeroBuildRecord {
  bool tracking = false;
  std::string match_id;
  std::string match_mode;
  std::unordered_map<std::string, PlayerBuild> players;  // Steam id text -> record
};

struct HeroBuildTracker {
  Locked<HeroBuildRecord> record;
};

// Running ("GameInProgress") with a recordable mode: both modes named, the
// match mode ranked, unranked or placement, and no brawl or sandbox.
bool trackable_mode(const reader::LiveSnapshot& snapshot);

// One poller pass; a timeline that grew rewrites the setting in `store`
// (nowhere without one). Takes the lock.
void hero_builds_step(HeroBuildTracker& tracker, store::AppStore* store, const Clock& clock,
                      const reader::LiveSnapshot& snapshot);

// Empties the players map; `tracker` is under the tracker's lock.
void live_match_map_clear(HeroBuildRecord& tracker);

// The game went away: recording stops; the setting stays. Takes the lock.
void hero_builds_reset(HeroBuildTracker& tracker);

// The objects of the players with a build, one at a time: each call hands
// out the next player whose timeline is not empty, nothing at the end.
class PlayersBuildChanges {
 public:
  explicit PlayersBuildChanges(const HeroBuildRecord& tracker) : it_(tracker.players.begin()), end_(tracker.players.end()) {}
  std::optional<Json> next();

 private:
  std::unordered_map<std::string, PlayerBuild>::const_iterator it_, end_;
};
inline PlayersBuildChanges players_build_changes(const HeroBuildRecord& tracker) { return PlayersBuildChanges(tracker); }

// The pending record's text: {"matchId","at","matchMode","players"}, the
// players by slot; clocks as the shortest float64 text (0 as 0.0).
std::string hero_builds_record_text(const HeroBuildRecord& tracker, std::uint64_t at_ms);

}  // namespace qm::hero_builds
