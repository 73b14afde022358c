/*
 * Holds the registered commands and carries each call from its name to its answer. Registration
 * checks names, modes and argument types and aborts on a mistake, so a call can rely on what it
 * finds. invoke_dispatch looks up the entry and runs it on the calling thread or through a lane of
 * a pool; run_and_answer then resolves or rejects the call exactly once. The table must be filled
 * before calls arrive, as nothing here locks it.
 */
#include "commands/dispatcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/command_lanes.h"
#include "commands/object_argument.h"
#include "diag/log.h"
#include "shell_interface/arg_errors.h"
#include "util/json_depth.h"
#include "util/record_table.h"
#include "util/thread.h"

namespace qm::commands {

CommandContext::CommandContext(shell::AppHandle app, shell::Invocation& invocation)
    : app_(std::move(app)), invocation_(invocation) {}

std::string CommandContext::state_missing_text(std::string_view param) const {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
      param, invocation_.command);
}

std::string CommandContext::invalid_args_text(std::string_view key, std::string_view reason) const {
  return shell::invalid_args_text(invocation_.command, key, reason);
}

// Returns a pointer into the payload, valid as long as the invocation keeps it. A null pointer
// means that an optional key is absent; a JSON null that was sent comes back as a value.
Result<const Json*> CommandContext::lookup(std::string_view key, bool required) const {
  // A bytes payload has no keys, so even an optional argument fails here.
  if (std::holds_alternative<shell::Bytes>(invocation_.payload)) {
    return Err(invalid_args_text(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                         invocation_.command, key)));
  }
  const Json& payload = std::get<Json>(invocation_.payload);
  const Json* value = json_member(payload, key);
  if (!value && required)
    return Err(invalid_args_text(key, fmt::format("command {} missing required key {}", invocation_.command, key)));
  return value;
}

namespace {

constexpr std::string_view kCommandsTarget = QM_TARGET("commands");

// Each argument is held to the bridge's nesting limit before it is read,
// so the decoder's own limit is never the one that speaks.
constexpr record::ReadLimits kArgumentLimits{.max_depth = kJsonMaxDepth + 1};

// A bad registration is a fault of the program itself, found at start-up.
[[noreturn]] void refuse_registration(const std::string& text) {
  std::fprintf(stderr, "command table: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

// The length has to be within the limit because it picks the bucket in `by_length_`. Aliases pass
// through here too, so they share one set of names with the commands.
void check_name(const CommandTable& table, std::string_view name) {
  if (name.empty()) refuse_registration("a command needs a name");
  if (name.size() > CommandTable::kMaxNameLength)
    refuse_registration(fmt::format("the name '{}' is longer than {} bytes", name, CommandTable::kMaxNameLength));
  if (table.find(name)) refuse_registration(fmt::format("the name '{}' is registered twice", name));
}

}  // namespace

Result<void> CommandContext::decode_args(const record::Codec& codec, void* record) const {
  // The cast is unchecked at this point; arg_specs has already stopped the program at registration
  // if the codec was no record.
  const auto& table = static_cast<const record::RecordCodec&>(codec);
  for (const record::Field& field : table.fields()) {
    const Json* value = TRY(lookup(field.key, field.required));
    // An optional field that is absent or null keeps the value the record was made with. A null
    // for a required field goes on to the field's codec, which decides whether it takes one.
    if (!value || (value->is_null() && !field.required)) continue;
    if (json_depth_exceeds(*value)) return Err(invalid_args_text(field.key, json_too_deep_text()));
    // Writes straight into the record, so after a failure the earlier fields are already filled
    // and the record must not be used.
    auto read = record::read_into(field.codec(), field.member(record), *value, kArgumentLimits);
    if (!read) return Err(invalid_args_text(field.key, read.error()));
  }
  return Ok();
}

namespace {

// The kind the table gives an argument of this codec.
std::optional<ArgType> arg_type_of(const record::Codec& codec) {
  // Asked before the shape, so an object argument is listed as an object whatever its shape says.
  if (is_object_argument(codec)) return ArgType::Object;
  const record::Shape shape = codec.shape();
  switch (shape.kind) {
    case record::Shape::Kind::string:
    case record::Shape::Kind::enumeration: return ArgType::String;
    case record::Shape::Kind::boolean: return ArgType::Bool;
    case record::Shape::Kind::number: return ArgType::Number;
    case record::Shape::Kind::integer:
      if (shape.name == "i32") return ArgType::I32;
      if (shape.name == "i64") return ArgType::I64;
      if (shape.name == "u32") return ArgType::U32;
      if (shape.name == "u64") return ArgType::U64;
      // Only these four widths have a word in the table; an integer of another name makes
      // arg_specs refuse the registration.
      return std::nullopt;
    case record::Shape::Kind::json: return ArgType::Any;
    case record::Shape::Kind::null: return std::nullopt;
    case record::Shape::Kind::record:
    case record::Shape::Kind::map: return ArgType::Object;
    // Only the inner kind is given; whether the argument may be left out comes from the field's
    // `required` flag.
    case record::Shape::Kind::optional: return arg_type_of(*shape.inner);
    case record::Shape::Kind::list: {
      // The element's kind picks the array kind, so a list of enumerations is listed as string[].
      // Lists of booleans or of lists have no word and give nothing.
      auto element = arg_type_of(*shape.inner);
      if (element == ArgType::String) return ArgType::StringArray;
      if (element == ArgType::I64) return ArgType::I64Array;
      if (element == ArgType::Object) return ArgType::ObjectArray;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// No codec means no typed arguments and an empty list. This runs at registration, so an argument
// that cannot be listed stops the program at start-up and not at its first call.
std::vector<ArgSpec> arg_specs(std::string_view command, const record::Codec* codec) {
  std::vector<ArgSpec> specs;
  if (!codec) return specs;
  const auto* table = dynamic_cast<const record::RecordCodec*>(codec);
  if (!table) refuse_registration(fmt::format("the arguments of '{}' are no record", command));
  for (const record::Field& field : table->fields()) {
    auto type = arg_type_of(field.codec());
    if (!type)
      refuse_registration(fmt::format("the argument `{}` of '{}' has a type the command table cannot name", field.key,
                                      command));
    specs.push_back({field.key, *type, !field.required});
  }
  return specs;
}

}  // namespace

void CommandTable::declare(std::string name, Mode mode, CommandDeclaration declaration,
                           std::vector<std::string_view> params, TypedCommand typed) {
  // Only a sync or inline command moves to the blocking pool; an async one
  // stays async, or runs on the network workers when it waits on a server.
  const bool declared_async = declaration.declared == Declared::Async;
  // Declared async with Mode::Blocking is refused, and so is declared sync with Mode::Async, while
  // Mode::Network passes for either.
  if (declared_async ? mode != Mode::Async && mode != Mode::Network : mode == Mode::Async)
    refuse_registration(fmt::format("'{}' is declared {} but runs as another kind", name,
                                    declared_async ? "async" : "sync or inline"));
  // Without names each managed object is called "state" in the rejection text; a body that takes
  // none keeps the list empty.
  if (params.empty()) params.assign(typed.states, "state");
  if (params.size() != typed.states)
    refuse_registration(fmt::format("'{}' names {} managed objects but its body takes {}", name, params.size(),
                                    typed.states));
  // Types and names are paired by position, so `params` must follow the order of the body's
  // parameters.
  for (std::size_t i = 0; i < params.size(); ++i) declaration.states.push_back({typed.state_types[i], params[i]});
  add_entry(std::move(name), mode, {}, std::move(typed), std::move(declaration), std::move(params));
}

void CommandTable::add_entry(std::string name, Mode mode, CommandBody body, TypedCommand typed,
                             std::optional<CommandDeclaration> declaration, std::vector<std::string_view> state_params) {
  check_name(*this, name);
  // Read from `typed` before the next statement moves it into the entry.
  std::vector<ArgSpec> args = arg_specs(name, typed.args);
  // Shared ownership lets an alias hold the same entry as its target.
  auto entry = std::make_shared<CommandEntry>(CommandEntry{name, mode, std::move(body), std::move(typed),
                                                           std::move(args), std::move(declaration),
                                                           std::move(state_params)});
  by_length_[name.size()].emplace_back(name, std::move(entry));
}

// The target must be registered first. The alias gets its own name in the table but the target's
// entry, whose `name` stays that of the target.
void CommandTable::alias(std::string alias, std::string_view target) {
  check_name(*this, alias);
  if (!find(target)) refuse_registration(fmt::format("the alias '{}' names no command '{}'", alias, target));
  for (auto& [name, slot] : by_length_[target.size()]) {
    if (name == target) {
      // When both names have the same length this appends to the bucket being walked and may move
      // its elements, so the loop has to be left at once.
      by_length_[alias.size()].emplace_back(std::move(alias), slot);
      return;
    }
  }
}

// Names are filed by length, so "get_status" is compared only with other names of 10 bytes, and
// memcmp never reads past either one. The length check also keeps the index inside the buckets.
const CommandEntry* CommandTable::find(std::string_view name) const {
  if (name.empty() || name.size() > kMaxNameLength) return nullptr;
  for (const auto& [candidate, entry] : by_length_[name.size()])
    if (std::memcmp(candidate.data(), name.data(), name.size()) == 0) return entry.get();
  return nullptr;
}

// The name is not checked against the table, and a second limit for the same name replaces the
// first.
void CommandTable::limit_message_bytes(std::string name, std::size_t bytes) {
  message_limits_[std::move(name)] = bytes;
}

void CommandTable::limit_message_bytes_for_key(std::string name, std::string key, std::size_t bytes) {
  key_message_limits_[{std::move(name), std::move(key)}] = bytes;
}

// A limit set for the key wins over the command's own, whether it is larger or smaller. Without a
// match for the key the command's limit applies, and an empty result means that none was set.
std::optional<std::size_t> CommandTable::message_bytes_limit(std::string_view name,
                                                             std::optional<std::string_view> key) const {
  if (key) {
    auto keyed = key_message_limits_.find(std::pair<std::string, std::string>(name, *key));
    if (keyed != key_message_limits_.end()) return keyed->second;
  }
  auto limit = message_limits_.find(name);
  if (limit == message_limits_.end()) return std::nullopt;
  return limit->second;
}

void CommandTable::run_in_order(std::string name, std::string lane) {
  // The prefix keeps these lanes apart from the commands' own, which live in the same map of
  // CommandLanes. A lane named like a command would otherwise share its queue, and each post would
  // switch the one-at-a-time flag.
  ordered_lanes_[std::move(name)] = "in order: " + lane;
}

std::optional<std::string_view> CommandTable::ordered_lane(std::string_view name) const {
  auto lane = ordered_lanes_.find(name);
  if (lane == ordered_lanes_.end()) return std::nullopt;
  return lane->second;
}

// Shortest names first, and in order of registration within one length; aliases are included.
// Callers that need alphabetical order must sort.
std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& bucket : by_length_)
    for (const auto& [name, entry] : bucket) out.push_back(name);
  return out;
}

std::size_t CommandTable::size() const {
  std::size_t count = 0;
  for (const auto& bucket : by_length_) count += bucket.size();
  return count;
}

namespace {

void answer_typed(const CommandEntry& entry, CommandContext& context, shell::Invocation& invocation) {
  // A placeholder, as the result needs a value before the body runs; it is not read if the body
  // does not return.
  Result<std::string> text = Err("command failed");
  bool returned = run_catching_panic([&] { text = entry.typed.run(context, entry.state_params); });
  if (!returned) invocation.resolver->reject(fmt::format("command {} failed unexpectedly", invocation.command));
  else if (text) invocation.resolver->resolve_text(std::move(*text));
  else invocation.resolver->reject(Json(std::move(text.error())));
}

void answer_tree(const CommandEntry& entry, CommandContext& context, shell::Invocation& invocation) {
  Result<Json> result = Err("command failed");
  // Keeps a body that throws from taking down the thread and leaving the call unanswered: the
  // caller gets a general rejection instead.
  bool returned = run_catching_panic([&] { result = entry.body(context); });
  if (!returned) {
    invocation.resolver->reject(fmt::format("command {} failed unexpectedly", invocation.command));
    return;
  }
  if (!result) {
    invocation.resolver->reject(Json(std::move(result.error())));
    return;
  }
  // Writing a tree this deep would take the thread's stack, and the page
  // could not read it back: the call is answered with the reason instead.
  if (json_depth_exceeds(*result)) {
    log::warn(kCommandsTarget, "the reply of {} is {}; answered with an error", invocation.command,
              json_too_deep_text());
    invocation.resolver->reject(Json(shell::undeliverable_reply_text(invocation.command)));
    return;
  }
  invocation.resolver->resolve_text(json_dump(*result));
}

}  // namespace

void run_and_answer(const CommandEntry& entry, const shell::AppHandle& app, shell::Invocation& invocation) {
  CommandContext context(app, invocation);
  // A typed body hands back finished JSON text; the other kind returns a tree, which still has to
  // be checked for depth and written out.
  if (entry.is_typed()) answer_typed(entry, context, invocation);
  else answer_tree(entry, context, invocation);
}

// Returns false, with the invocation untouched, when no command has the name. True means the call
// was taken, not that it succeeded: a pool command is answered later, on another thread.
bool invoke_dispatch(const CommandTable& table, const shell::AppHandle& app, shell::Invocation& invocation) {
  const CommandEntry* found = table.find(invocation.command);
  if (!found) return false;
  // The name is compared first, so other commands never reach first_status_call.
  if (invocation.command == "get_status" && table.first_status_call())
    log::info(kCommandsTarget, "frontend IPC alive (first get_status)");
  if (!runs_on_pool(found->mode)) {
    run_and_answer(*found, app, invocation);
    return true;
  }
  // The entry outlives the task: the table lives for the whole process.
  auto moved = std::make_shared<shell::Invocation>(std::move(invocation));
  // From here on `invocation` has been moved from, so the entry's name is used and not the call's.
  CommandLanes& lanes = found->mode == Mode::Network ? network_lanes() : command_lanes();
  // The task holds the invocation through a shared pointer, which keeps it alive until the answer
  // is given and lets std::function copy the task.
  auto task = [found, app, moved] { run_and_answer(*found, app, *moved); };
  // Uses the entry's name, so calls through an alias wait in the same lane as calls of its target
  // and follow the same ordering.
  if (auto ordered = table.ordered_lane(found->name)) lanes.post_in_order(*ordered, std::move(task));
  else lanes.post(found->name, std::move(task));
  return true;
}

}  // namespace qm::commands
