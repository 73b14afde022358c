/*
 * Follows a running match pass by pass and keeps a build timeline per player. hero_builds_step
 * takes the lock, then either hands the snapshot to record_pass or, once the phase is no longer
 * GameInProgress, ends the recording. record_pass opens a recording, merges the players into it
 * and persists when something changed. Ending or resetting clears only the memory; the stored
 * setting keeps its last text.
 */
#include "hero_builds/hero_build_tracker.h"

#include "store/app_store.h"
#include "store/settings.h"
#include "util/mode_label.h"
#include "util/steam_id.h"
#include "util/text.h"

namespace qm::hero_builds {
namespace {

bool usable_match_id(const std::string& id) { return !id.empty() && id != "0"; }

std::size_t changes_so_far(const HeroBuildRecord& tracker) {
  // The first entry is the build a player was first seen with, not a change: a timeline of 7, 9, 7
  // counts as two.
  std::size_t changes = 0;
  for (const auto& [steam_id, build] : tracker.players)
    if (!build.timeline.empty()) changes += build.timeline.size() - 1;
  return changes;
}

void begin_recording(HeroBuildRecord& tracker, const reader::LiveSnapshot& snapshot) {
  tracker.tracking = true;
  // The id starts empty even when the snapshot has one; record_pass fills it in once it is usable.
  tracker.match_id.clear();
  tracker.match_mode = snapshot.match_state.match_mode;
  live_match_map_clear(tracker);
  log::info(kHeroBuildsTarget, "hero builds: tracking match {} ({} / {})", snapshot.match_state.match_id,
            snapshot.match_state.match_mode, snapshot.match_state.game_mode);
}

// True when the player's timeline grew.
bool record_player(HeroBuildRecord& tracker, const reader::LivePlayer& player, float clock) {
  // The lookup creates the entry at first sight. Later passes overwrite a field only with a known
  // value, so a hero of 0, a team of 0 or a negative slot leaves the earlier one standing.
  PlayerBuild& build = tracker.players[player.steam_id];
  if (!build.account_id) {
    auto account = steam_account_id(player.steam_id);
    if (account && *account != 0) build.account_id = account;
  }
  if (player.hero_id != 0) build.hero_id = player.hero_id;
  if (player.slot >= 0) build.slot = player.slot;
  if (player.team != 0) build.team = player.team;
  // Only a build other than the last one is appended: ids 5, 5, 8, 5 leave 5, 8, 5. A full
  // timeline keeps its first 32 entries and drops later changes.
  const bool grows = build.timeline.empty() ||
                     (build.timeline.back().first != player.hero_build_id && build.timeline.size() < kTimelineCap);
  if (grows) build.timeline.emplace_back(player.hero_build_id, clock);
  return grows;
}

void persist(HeroBuildRecord& tracker, store::AppStore* store, const Clock& clock) {
  log::debug(kHeroBuildsTarget, "hero builds: {} player(s) with a build, {} change(s) so far", tracker.players.size(),
             changes_so_far(tracker));
  if (!store) return;
  // The whole record is written each time, so after a failed write the next successful one carries
  // everything.
  if (auto stored = store::settings_set(*store, kHeroBuildsPendingKey, hero_builds_record_text(tracker, clock.unix_ms()));
      !stored)
    log::warn(kHeroBuildsTarget, "hero builds: failed to persist the pending record: {}", stored.error());
}

void record_pass(HeroBuildRecord& tracker, store::AppStore* store, const Clock& clock,
                 const reader::LiveSnapshot& snapshot) {
  const std::string& id = snapshot.match_state.match_id;
  // Both ids must be usable for a restart. Going from "41" to "42" starts over, while "41" to "0"
  // does not, and a recording begun under "0" goes on when "41" arrives.
  if (tracker.tracking && usable_match_id(id) && !tracker.match_id.empty() && id != tracker.match_id)
    tracker.tracking = false;  // a new match began
  if (!tracker.tracking) begin_recording(tracker, snapshot);

  bool changed = false;
  if (usable_match_id(id) && id != tracker.match_id) {
    tracker.match_id = id;
    // A newly learned id is reason enough to persist, so the stored record gets it even when no
    // timeline grows in this pass.
    changed = true;
  }
  const std::optional<float>& game_clock = snapshot.match_state.clock;
  // A missing, negative or NaN clock fails the comparison and is recorded as 0.
  const float pass_clock = game_clock && *game_clock > 0 ? *game_clock : 0.0f;
  for (const reader::LivePlayer& player : snapshot.players) {
    // Skipping here also keeps a player without a build from getting an entry in the map.
    if (player.steam_id.empty() || player.hero_build_id == 0) continue;
    if (record_player(tracker, player, pass_clock)) changed = true;
  }
  if (changed) persist(tracker, store, clock);
}

}  // namespace

// Looks at the two mode labels alone; hero_builds_step tests the phase before it calls this.
bool trackable_mode(const reader::LiveSnapshot& snapshot) {
  const std::string& game_mode = snapshot.match_state.game_mode;
  const std::string& match_mode = snapshot.match_state.match_mode;
  if (!mode_label_is_valid(game_mode) || !mode_label_is_valid(match_mode)) return false;
  const std::string match = to_lower_ascii(match_mode);
  if (match != "newplayerplacement" && match != "unranked" && match != "ranked") return false;
  const std::string game = to_lower_ascii(game_mode);
  return game.find("brawl") == std::string::npos && game.find("sandbox") == std::string::npos;
}

void hero_builds_step(HeroBuildTracker& tracker, store::AppStore* store, const Clock& clock,
                      const reader::LiveSnapshot& snapshot) {
  tracker.record.with([&](HeroBuildRecord& record) {
    const bool running = snapshot.match_state.game_phase == "GameInProgress";
    if (running) {
      // A running match in another mode leaves the record as it is, its tracking flag included.
      if (trackable_mode(snapshot)) record_pass(record, store, clock, snapshot);
      return;
    }
    // The flag makes the end happen once: later passes outside a match return here.
    if (!record.tracking) return;
    log::info(kHeroBuildsTarget, "hero builds: match {} left GameInProgress (phase {}); {} player(s) recorded",
              record.match_id, snapshot.match_state.game_phase, record.players.size());
    record.tracking = false;
    live_match_map_clear(record);
  });
}

void live_match_map_clear(HeroBuildRecord& tracker) { tracker.players.clear(); }

void hero_builds_reset(HeroBuildTracker& tracker) {
  tracker.record.with([](HeroBuildRecord& record) {
    record.tracking = false;
    live_match_map_clear(record);
  });
}

}  // namespace qm::hero_builds
