#include "quests/commands.h"

#include <string>

#include "quests/manager.h"
#include "quests/quests.h"

namespace qm::quests {

using commands::CommandContext;

void register_quest_commands(commands::CommandTable& table) {
  table.sync("quests_get_state", [](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<QuestManager>("manager"));
    return quests_state_snapshot(*manager);
  });
  table.blocking("quests_refresh", [](CommandContext& c) -> Result<Json> { return quests_fetch(c.app()); });
  table.blocking("quest_claim", [](CommandContext& c) -> Result<Json> {
    std::string quest_id = TRY(c.arg<std::string>("questId"));
    return quest_claim(c.app(), quest_id);
  });
}

}  // namespace qm::quests
