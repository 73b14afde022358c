#include "quests/manager.h"

#include "util/record_table.h"

namespace qm::quests {

QuestState quests_initial_state() {
  // Its members in the order the page has always been given them.
  return MUST(record::read<QuestState>(record::JsonText{R"({"quests":[],"claimable":0,"activeCount":0})"}));
}

QuestState quests_state_snapshot(QuestManager& manager) { return manager.document.get(); }

}  // namespace qm::quests
