#pragma once
// The steps that keep other workers told of the game: the live match
// report, and the in-game history harvest's target with the account it is
// for. The presence, party finder and friends steps go through the host's
// slots (poller_host.h).
#include <cstdint>
#include <optional>

#include "reader/roster/live_snapshot.h"
#include "livepush/live_snapshot.h"
#include "poller/poller_host.h"

namespace qm::history {
struct HistoryManager;
}
namespace qm::livepush {
struct LivePushManager;
}
namespace qm::store {
class AppStore;
}

namespace qm::poller {

// Whether the player is idle enough for background work on the game's
// memory: outside a running match (or in the hideout, a running phase with
// no real match mode, the mode compared lower-cased but untrimmed) and with
// no post-game worker in flight.
bool pass_idle(const reader::LiveSnapshot& snapshot);

// The live report's view of the tick.
livepush::LiveSnapshot livepush_view(const reader::LiveSnapshot& snapshot);

// The live report step: the report published, refreshed or withdrawn;
// nothing without live reports.
void live_report_step(livepush::LivePushManager* live_push, const reader::LiveSnapshot& snapshot);

// The account the history harvest reads for: the local player's Steam id,
// else Steam's ActiveUser, else the signed-in account of `store` (none
// without a store); none when no source names an account in 1..2^32-1.
std::optional<std::uint32_t> history_target_account(store::AppStore* store, const reader::LiveSnapshot& snapshot);

// Sends the history worker its target for this pass; nothing without a
// worker. `game` holds the pid and the module base.
void history_target_step(history::HistoryManager* manager, store::AppStore* store,
                         const reader::LiveSnapshot& snapshot, const GameIdentity& game);

}  // namespace qm::poller
