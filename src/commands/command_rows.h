#pragma once
// The commands whose subsystem does not declare them in its registration yet
// (commands/subsystem.h): their name, the subsystem that owns their
// behaviour, how they run, the managed state they take (with the parameter
// name the "state not managed" text names) and, for a body not yet typed,
// the argument keys in declaration order (a typed body's arguments are its
// argument record's table, and its row lists none). Such a body registers
// only under a row and its mode; rows without a body answer through a
// placeholder. A subsystem that declares its commands has no rows here.
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "commands/declaration.h"
#include "commands/dispatcher.h"

namespace qm::commands {

struct CommandRow {
  std::string_view name;
  std::string_view owner;
  Declared declared;
  Mode mode;  // the mode its body registers and runs under
  std::vector<StateSpec> states;
  std::vector<ArgSpec> args;
};

// All rows, in the order the owners list them.
std::span<const CommandRow> command_rows();
const CommandRow* find_row(std::string_view name);

std::string_view declared_name(Declared declared);

// The row's arguments: read off the argument record of a typed body
// registered in `table`, else as the row lists them.
const std::vector<ArgSpec>& args_of(const CommandTable& table, const CommandRow& row);

// Whether the managed object named `type` is present; src/app knows the
// types, the dispatcher only their names.
using StateProbe = std::function<bool(const shell::AppHandle&, std::string_view type)>;

// Decodes what a body of `row` would: its state in order, then its
// arguments in order, with the dispatcher's rejection texts.
Result<void> decode_row(const CommandRow& row, const CommandContext& context, const StateProbe& probe);

// Registers a placeholder under every row that has no body yet. A
// placeholder decodes as the row's body would, then rejects with
// "not available yet: " and the owner's name.
void install_placeholders(CommandTable& table, StateProbe probe);

// The parameter names the row of `command` gives its managed objects; none
// for a name without a row.
std::vector<std::string_view> row_state_params(std::string_view command);

// Stops the program when a registered name or mode has no row, and when a
// typed body takes another number of managed objects than its row names or
// its row still lists arguments of its own.
void check_against_rows(const CommandTable& table);

}  // namespace qm::commands
