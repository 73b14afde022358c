#include "reader/core/game_target.h"

#include "reader/core/reader_core.h"
#include "reader/roster/live_snapshot.h"
#include "util/mode_label.h"

namespace qm::reader {

std::optional<GameTarget> game_target_get(GameReader& reader) { return reader.with_reader(game_target_locked); }

std::optional<GameTarget> game_target_locked(const ReaderCore& reader) {
  if (!reader.attachment) return std::nullopt;
  return GameTarget{reader.attachment->pid, reader.attachment->client_module.base};
}

std::optional<AttachedGame> attached_game_get(GameReader& reader) {
  return reader.with_reader([](const ReaderCore& state) -> std::optional<AttachedGame> {
    auto target = game_target_locked(state);
    if (!target) return std::nullopt;
    return AttachedGame{*target, state.attachment->last_snapshot};
  });
}

bool roster_shows_match_in_progress(const LiveSnapshot* roster) {
  if (roster == nullptr) return false;
  const MatchState& state = roster->match_state;
  return state.game_phase == "GameInProgress" && !state.match_id.empty() && state.match_id != "0" &&
         mode_label_is_valid(state.game_mode) && mode_label_is_valid(state.match_mode);
}

}  // namespace qm::reader
