#pragma once
// Managed state of the quests: the current quest document behind a lock.
#include <memory>
#include <mutex>

#include "util/json.h"

namespace qm::quests {

inline Json quests_initial_state() { return Json::object(); }

struct QuestManager {
  std::mutex mutex;
  Json document = quests_initial_state();
};

}  // namespace qm::quests
