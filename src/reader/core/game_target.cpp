/*
 * Copies what a job needs while the reader is held, and judges a roster from its own fields alone,
 * without the reader.
 */
#include "reader/core/game_target.h"

#include "reader/core/reader_core.h"
#include "reader/roster/live_snapshot.h"
#include "util/mode_label.h"

namespace qm::reader {

namespace {

GameTarget target_of(const Attached& game) { return {game.pid, game.client_module.base}; }

}  // namespace

std::optional<GameTarget> game_target_get(GameReader& reader) { return reader.with_game(target_of); }

std::optional<AttachedGame> attached_game_get(GameReader& reader) {
  // The copied shared_ptr keeps the document alive after the attachment drops its own.
  return reader.with_game([](const Attached& game) { return AttachedGame{target_of(game), game.last_snapshot}; });
}

bool roster_shows_match_in_progress(const LiveSnapshot* roster) {
  if (roster == nullptr) return false;
  const MatchState& state = roster->match_state;
  // All of these must hold: "GameInProgress" with match id "0" is still no match.
  return state.game_phase == "GameInProgress" && !state.match_id.empty() && state.match_id != "0" &&
         mode_label_is_valid(state.game_mode) && mode_label_is_valid(state.match_mode);
}

}  // namespace qm::reader
