#pragma once
// Every command and event of the program as the interface files list them,
// read off the registrations, in the order of their names.
#include <string>
#include <string_view>
#include <vector>

#include "commands/arg_spec.h"
#include "commands/declaration.h"
#include "commands/dispatcher.h"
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

// Every command of `table`, an alias under its own name with its target's
// declaration. Fails when a command was registered without a declaration
// (a body given to the table directly, as the dispatcher's own tests do):
// the interface could not be told how to call it.
Result<std::vector<ListedCommand>> command_listing(const CommandTable& table);

// The events `table`'s registrations declared, by name.
std::vector<EventRow> event_listing(const CommandTable& table);

}  // namespace qm::commands
