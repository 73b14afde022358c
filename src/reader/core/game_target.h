#pragma once
// What the on-demand commands copy from the reader before they start a job:
// the attached game's process id and client module base, and whether the
// last roster read saw a match being played. The jobs work with the copies
// and open the game themselves; no job holds the reader lock.
#include <cstdint>
#include <memory>
#include <optional>

#include "reader/reader.h"

namespace qm::reader {

struct GameTarget {
  std::uint32_t pid = 0;
  std::uint64_t client_base = 0;
  bool operator==(const GameTarget&) const = default;
};

// Locks the reader; the target while attached, nothing otherwise.
std::optional<GameTarget> game_target_get(GameReader& reader);

// The target and the live document the last tick kept for it, taken in
// one hold of the lock so that both describe the same attachment.
struct AttachedGame {
  GameTarget target;
  std::shared_ptr<const LiveSnapshot> roster;  // null before a tick kept one
};
// Locks the reader; nothing while detached.
std::optional<AttachedGame> attached_game_get(GameReader& reader);

// A match is being played when the roster read shows "GameInProgress", a
// match id that is neither empty nor "0", and a game mode and a match mode
// that are both real labels. No roster read yet is no match.
bool roster_shows_match_in_progress(const LiveSnapshot* roster);

}  // namespace qm::reader
