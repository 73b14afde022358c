#pragma once
// The developer console's commands over the game reader: the memory
// explorer, the live dumps and the schema search. Each holds the reader's
// lock for its whole read of game memory, so all of them run off the main
// thread.
#include "commands/dispatcher.h"

namespace qm::reader {

// list_entities, inspect_entity, inspect_node, read_array, read_raw,
// dump_modifiers, dump_tracked_stats, search_schema.
void register_console_commands(commands::CommandTable& table);

}  // namespace qm::reader
