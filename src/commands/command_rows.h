#pragma once
// The declared list of every command the interface may send: its name, the
// subsystem that owns its behaviour, how it runs, the managed state it takes
// (with the parameter name the "state not managed" text names) and, for a
// body not yet typed, its argument keys in declaration order (a typed body's
// arguments are its argument record's table, and its row lists none). Bodies
// register only under a row and its mode; rows without a body answer
// through a placeholder.
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "commands/dispatcher.h"

namespace qm::commands {

// How the row is declared to the interface. A Sync or Inline row whose body
// may wait on the game, a scan or the disk at length runs as
// Mode::Blocking, and any row whose body waits on an outside server as
// Mode::Network; the declared mode stays as written.
enum class Declared { Sync, Async, Inline };

struct StateSpec {
  std::string_view type;   // the managed object's type name
  std::string_view param;  // the parameter name the rejection text names
};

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

// Stops the program when a registered name or mode has no row, and when a
// typed body takes another number of managed objects than its row names or
// its row still lists arguments of its own.
void check_against_rows(const CommandTable& table);

}  // namespace qm::commands
