#pragma once
// Every command and event of the program as the interface files list them,
// read off the registrations (and the rows of the commands whose
// registration does not declare them yet), in the order of their names.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_rows.h"
#include "commands/event_rows.h"

namespace qm::commands {

struct ListedCommand {
  std::string name;
  std::string_view owner;
  Declared declared;
  Mode mode;
  std::vector<StateSpec> states;
  const std::vector<ArgSpec>* args;
  const CommandEntry* entry;  // its body
};

// Fails when a row names no body in `table`.
Result<std::vector<ListedCommand>> command_listing(const CommandTable& table);

// The events `table`'s registrations declared, with `listed` (events still
// listed by hand), by name.
std::vector<EventRow> event_listing(const CommandTable& table, std::span<const EventRow> listed);

}  // namespace qm::commands
