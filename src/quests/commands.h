#pragma once
// The three quest commands: `quests_get_state` copies the held document,
// `quests_refresh` fetches a new one and `quest_claim` claims one quest.
#include "commands/dispatcher.h"

namespace qm::quests {

void register_quest_commands(commands::CommandTable& table);

}  // namespace qm::quests
