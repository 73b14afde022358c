#pragma once
// Managed state of the quests: the current quest document behind a lock.
// Every run starts from the initial document; nothing of it is persisted,
// and it changes only when a refresh or a claim stores a new one.
#include "util/json.h"
#include "util/locked.h"

namespace qm::quests {

// {"quests": [], "claimable": 0, "activeCount": 0}: the document before the
// first refresh, and the stand-in wherever no document can be had.
Json quests_initial_state();

struct QuestManager {
  Locked<Json> document{quests_initial_state()};
};

// A deep copy of the held document, taken under the lock.
Json quests_state_snapshot(QuestManager& manager);

}  // namespace qm::quests
