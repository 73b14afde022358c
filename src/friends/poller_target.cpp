/*
 * Turns the session poller's passes into messages for the friends worker, asking for the active
 * user last.
 */
#include "friends/poller_target.h"

#include "util/mode_label.h"

namespace qm::friends {

void friends_offer_target(FriendsManager& manager, const TargetPass& pass,
                          const std::function<std::optional<std::uint32_t>()>& active_user) {
  if (!manager.active) return;
  // Both must hold: a game in progress without a valid mode label does not stop the offer.
  const bool real_match = pass.game_phase == "GameInProgress" && mode_label_is_valid(pass.match_mode);
  if (real_match || pass.post_game_in_flight) return;
  const std::optional<std::uint32_t> account = active_user ? active_user() : std::nullopt;
  // Account 0 counts as no account.
  if (!account || *account == 0) return;
  (void)manager.commands.send(GameTarget{.pid = pass.pid, .account_id = *account, .process_handle = 0});
}

void friends_target_lost(FriendsManager& manager) { (void)manager.commands.send(TargetLost{}); }

}  // namespace qm::friends
