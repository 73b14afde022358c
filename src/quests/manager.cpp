#include "quests/manager.h"

namespace qm::quests {

Json quests_initial_state() {
  Json document = Json::object();
  document["quests"] = Json::array();
  document["claimable"] = 0;
  document["activeCount"] = 0;
  return document;
}

Json quests_state_snapshot(QuestManager& manager) {
  return manager.document.get();
}

}  // namespace qm::quests
