/*
 * Translates the reader's live snapshots into presence inputs and keeps the manager's last input
 * and party size up to date. On a tick the party size is advanced first, because the input built
 * next contains it; the input is then stored for discord_apply and sent to the worker. With no
 * game an empty input is sent but not stored, so forgetting the old one is left to presence_reset.
 */
#include "discord/poller_presence.h"

#include <algorithm>

#include "util/text.h"

namespace qm::discord {

namespace {

constexpr std::string_view kInProgress = "GameInProgress";

// A plain cast would turn a score of -1 into 4294967295, so negative scores become 0.
std::uint32_t score_value(std::int32_t score) { return score < 0 ? 0U : static_cast<std::uint32_t>(score); }

}  // namespace

const reader::LivePlayer* local_player(const reader::LiveSnapshot& snapshot) {
  for (const auto& player : snapshot.players) {
    if (player.is_local) return &player;
  }
  return nullptr;
}

std::uint32_t party_size_next(const reader::LiveSnapshot& snapshot, std::uint32_t party_size) {
  const auto& state = snapshot.match_state;
  if (state.game_phase == kInProgress && !mode_is_meaningful(state.game_mode)) {
    // A player with a Steam id counts as a human. Three of them give 3, and an empty roster still
    // gives 1; that 3 is then carried while in_match stays true.
    auto humans = std::count_if(snapshot.players.begin(), snapshot.players.end(),
                                [](const reader::LivePlayer& player) { return !player.steam_id.empty(); });
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(humans));
  }
  return snapshot.in_match ? party_size : 1;
}

PresenceInput presence_input_from_snapshot(const reader::LiveSnapshot& snapshot,
                                           const std::optional<PresenceHero>& hero, std::uint32_t party_size) {
  const auto& state = snapshot.match_state;
  const reader::LivePlayer* local = local_player(snapshot);
  PresenceInput input;
  input.game_phase = state.game_phase;
  input.game_mode = state.game_mode;
  input.match_mode = state.match_mode;
  input.in_match = snapshot.in_match;
  if (state.clock) {
    input.has_clock = true;
    input.clock_secs = *state.clock;
  }
  if (state.brawl_score) {
    // Without a local player the scores are read as if from team 2. For a local player on team 3,
    // a team 2 score of 1 and a team 3 score of 2 give own 2 and other 1.
    bool team3 = local != nullptr && local->team == 3;
    input.has_brawl_score = true;
    input.brawl_score_own = score_value(team3 ? state.brawl_score->team3 : state.brawl_score->team2);
    input.brawl_score_other = score_value(team3 ? state.brawl_score->team2 : state.brawl_score->team3);
  }
  if (local != nullptr) input.hero_name = local->hero_name;
  if (hero) {
    input.hero_image = hero_image_url(hero->images);
    std::string_view line = trim(hero->hideout_rich_presence);
    if (!line.empty()) input.hideout_text = std::string(line);
  }
  input.in_party = snapshot.in_match || state.game_phase == kInProgress;
  input.team_size = trim(state.game_mode) == "StreetBrawl" ? 4 : 6;
  // A party of 5 counted in the hideout shows as 4 of 4 in Street Brawl.
  input.party_count = std::min(input.team_size, party_size);
  return input;
}

void presence_on_tick(store::AppStore* store, DiscordManager& manager, const reader::LiveSnapshot& snapshot,
                      const std::optional<PresenceHero>& hero) {
  // The old size is read and the new one written under one lock, so a reset from another thread
  // cannot fall between the two.
  std::uint32_t party_size = manager.party_size.with([&](std::uint32_t& size) {
    size = party_size_next(snapshot, size);
    return size;
  });
  PresenceInput input = presence_input_from_snapshot(snapshot, hero, party_size);
  manager.last_input.put(input);
  discord_send(manager, presence_update_build(store, input, true));
}

void presence_on_no_game(store::AppStore* store, DiscordManager& manager) {
  discord_send(manager, presence_update_build(store, PresenceInput{}, false));
}

void presence_reset(DiscordManager& manager) {
  manager.last_input.put(std::nullopt);
  manager.party_size.put(1);
}

}  // namespace qm::discord
