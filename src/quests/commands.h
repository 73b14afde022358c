#pragma once
// The three quest commands: `quests_get_state` copies the held document,
// `quests_refresh` fetches a new one and `quest_claim` claims one quest.
#include "commands/dispatcher.h"
#include "quests/quests.h"

namespace qm::quests {

// What the quest calls work with, taken from the managed state.
QuestsContext quests_context(const shell::AppHandle& app);

void register_quest_commands(commands::CommandTable& table);

}  // namespace qm::quests
