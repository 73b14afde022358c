/*
 * Keeps the fixed list of commands described by rows and ties it to the command table.
 * install_placeholders fills the rows that have no body with ones that check their state and
 * arguments and then reject, while check_against_rows stops the program when registrations and
 * rows disagree. Lookups and placeholders keep pointers or references to the rows, which live in
 * one static vector that is never changed after it is built.
 */
#include "commands/command_rows.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "commands/owners.h"

namespace qm::commands {
namespace {

using namespace owners;

// Rows that wait on the game reader, the disk or a store lock a worker may
// hold through a long transaction run as Mode::Blocking; every row that
// waits on the backend or a public service (the interface's bridge, the
// sign-in check, quests, the match-data, replay and game-assets services,
// the update host) runs as Mode::Network, so a slow server never holds the
// pool the local commands need.
const std::vector<CommandRow>& rows() {
  static const std::vector<CommandRow> table = {
    {"app_mode", kCommandDispatcher, Declared::Inline, Mode::Inline, {}, {}},
    {"frontend_ready", kCommandDispatcher, Declared::Inline, Mode::Inline, {}, {}},
  };
  return table;
}

// Ends the process, as a table that disagrees with its rows is an error in the program and not in
// a call.
[[noreturn]] void refuse(const std::string& text) {
  std::fprintf(stderr, "command table: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string_view mode_name(Mode mode) {
  switch (mode) {
    case Mode::Sync: return "sync";
    case Mode::Inline: return "inline";
    case Mode::Async: return "async";
    case Mode::Blocking: return "blocking";
    case Mode::Network: return "network";
  }
  return "sync";
}

// The decoded value is thrown away; only whether the decoding succeeds matters here.
template <typename T>
Result<void> decode_as(const CommandContext& c, const ArgSpec& arg) {
  if (arg.optional) TRY(c.opt<T>(arg.key));
  else TRY(c.arg<T>(arg.key));
  return Ok();
}

// Objects belong to their owner's decoder; here only their shape is held.
Result<void> decode_object(const CommandContext& c, const ArgSpec& arg, bool array) {
  std::optional<Json> value;
  if (arg.optional) value = TRY(c.opt<Json>(arg.key));
  else value = TRY(c.arg<Json>(arg.key));
  // Empty only for an optional argument that was not given, which leaves no shape to check.
  if (!value) return Ok();
  auto refuse_shape = [&](const Json& v) { return Err(c.invalid_args_text(arg.key, invalid_type(v, "a map"))); };
  if (!array) {
    if (!value->is_object()) return refuse_shape(*value);
    return Ok();
  }
  if (!value->is_array()) return Err(c.invalid_args_text(arg.key, invalid_type(*value, "a sequence")));
  // Each element must be an object: [{}, 3] is refused because of the 3, while an empty array
  // passes.
  for (const Json& element : *value)
    if (!element.is_object()) return refuse_shape(element);
  return Ok();
}

// Picks the C++ type whose decoder has the rules of the listed kind, so a placeholder refuses what
// a real body of that kind would.
Result<void> decode_arg(const CommandContext& c, const ArgSpec& arg) {
  switch (arg.type) {
    case ArgType::String: return decode_as<std::string>(c, arg);
    case ArgType::Bool: return decode_as<bool>(c, arg);
    case ArgType::Number: return decode_as<double>(c, arg);
    case ArgType::I32: return decode_as<std::int32_t>(c, arg);
    case ArgType::I64: return decode_as<std::int64_t>(c, arg);
    case ArgType::U32: return decode_as<std::uint32_t>(c, arg);
    case ArgType::U64: return decode_as<std::uint64_t>(c, arg);
    case ArgType::Any: return decode_as<Json>(c, arg);
    case ArgType::StringArray: return decode_as<std::vector<std::string>>(c, arg);
    case ArgType::I64Array: return decode_as<std::vector<std::int64_t>>(c, arg);
    case ArgType::Object: return decode_object(c, arg, false);
    case ArgType::ObjectArray: return decode_object(c, arg, true);
  }
  return Ok();
}

}  // namespace

std::span<const CommandRow> command_rows() { return rows(); }

const CommandRow* find_row(std::string_view name) {
  // Built once on first use. The keys are views of the rows' names, and if a name were listed
  // twice the first row would win, because emplace keeps the entry already there.
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandRow*> map;
    for (const CommandRow& row : rows()) map.emplace(row.name, &row);
    return map;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

std::string_view declared_name(Declared declared) {
  switch (declared) {
    case Declared::Sync: return "sync";
    case Declared::Async: return "async";
    case Declared::Inline: return "inline";
  }
  return "sync";
}

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::String: return "string";
    case ArgType::Bool: return "boolean";
    case ArgType::Number: return "number";
    case ArgType::I32: return "i32";
    case ArgType::I64: return "i64";
    case ArgType::U32: return "u32";
    case ArgType::U64: return "u64";
    case ArgType::Any: return "any";
    case ArgType::Object: return "object";
    case ArgType::StringArray: return "string[]";
    case ArgType::I64Array: return "i64[]";
    case ArgType::ObjectArray: return "object[]";
  }
  return "any";
}

// The returned reference belongs to the table's entry or to the row, so it must not be kept longer
// than the table.
const std::vector<ArgSpec>& args_of(const CommandTable& table, const CommandRow& row) {
  const CommandEntry* entry = table.find(row.name);
  return entry && entry->is_typed() ? entry->args : row.args;
}

std::vector<std::string_view> row_state_params(std::string_view command) {
  std::vector<std::string_view> params;
  if (const CommandRow* row = find_row(command))
    for (const StateSpec& state : row->states) params.push_back(state.param);
  return params;
}

// State is checked before arguments, so a call that lacks both is told of the state. An empty
// probe counts every object as missing, and a row without states never asks it. The first failure
// is the one returned.
Result<void> decode_row(const CommandRow& row, const CommandContext& context, const StateProbe& probe) {
  for (const StateSpec& state : row.states)
    if (!probe || !probe(context.app(), state.type)) return Err(context.state_missing_text(state.param));
  for (const ArgSpec& arg : row.args) TRY(decode_arg(context, arg));
  return Ok();
}

void install_placeholders(CommandTable& table, StateProbe probe) {
  auto shared_probe = std::make_shared<StateProbe>(std::move(probe));
  for (const CommandRow& row : rows()) {
    // Names already registered are left alone, so the real bodies must be in the table first;
    // declaring one of these names afterwards would stop the program as a double registration.
    if (table.find(row.name)) continue;
    // Holding the row by reference is sound because the rows are static. The probe is shared, so
    // the placeholders do not each carry a copy.
    table.add(std::string(row.name), row.mode, [&row, shared_probe](CommandContext& c) -> Result<Json> {
      TRY(decode_row(row, c, *shared_probe));
      return Err(fmt::format("not available yet: {}", row.owner));
    });
  }
}

// Checks each registered name one way or the other: a declared command must have no row, and an
// undeclared one needs a row with the same mode. An alias is looked up under its own name but with
// its target's entry, so an alias of an undeclared command needs a row of its own. Rows without a
// registration are not reported here.
void check_against_rows(const CommandTable& table) {
  for (const std::string& name : table.names()) {
    const CommandRow* row = find_row(name);
    const CommandEntry* entry = table.find(name);
    // The declaration already says what a row would, and two descriptions of one command could
    // drift apart.
    if (entry->declaration) {
      if (row) refuse(fmt::format("'{}' is declared by its registration and by a row", name));
      continue;
    }
    if (!row) refuse(fmt::format("'{}' is registered but is no command of the table", name));
    if (entry->mode != row->mode)
      refuse(fmt::format("'{}' is registered as {} but its row runs as {}", name, mode_name(entry->mode),
                         mode_name(row->mode)));
  }
}

}  // namespace qm::commands
