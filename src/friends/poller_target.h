#pragma once
// What the session poller tells the friends worker: a game target on each
// pass while the panel is open and no real match is played, and the loss
// of the game at a detach.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "friends/manager.h"

namespace qm::friends {

struct TargetPass {
  std::uint32_t pid = 0;
  std::string_view game_phase;
  std::string_view match_mode;
  // Whether the poller's post-game work for the last match still runs.
  bool post_game_in_flight = false;
};

// Sends a GameTarget when the panel is open, no real match is played, no
// post-game work runs and `active_user` (read only then) names an account.
// A failed send is ignored.
void friends_offer_target(FriendsManager& manager, const TargetPass& pass,
                          const std::function<std::optional<std::uint32_t>()>& active_user);

// Sends TargetLost; a failed send is ignored.
void friends_target_lost(FriendsManager& manager);

}  // namespace qm::friends
