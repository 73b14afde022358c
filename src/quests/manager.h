#pragma once
// Managed state of the quests: the current quest document behind a lock.
// Every run starts from the initial document; nothing of it is persisted,
// and it changes only when a refresh or a claim stores a new one.
#include "quests/quest_state.h"
#include "util/locked.h"

namespace qm::quests {

// {"quests": [], "claimable": 0, "activeCount": 0}: the document before the
// first refresh, and the stand-in wherever no document can be had.
QuestState quests_initial_state();

struct QuestManager {
  Locked<QuestState> document{quests_initial_state()};
};

// A copy of the held document, taken under the lock.
QuestState quests_state_snapshot(QuestManager& manager);

}  // namespace qm::quests
