#include "commands/dispatcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/command_lanes.h"
#include "diag/log.h"
#include "handle/arg_errors.h"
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

Result<const Json*> CommandContext::lookup(std::string_view key, bool required) const {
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

// A bad registration is a fault of the program itself, found at start-up.
[[noreturn]] void refuse_registration(const std::string& text) {
  std::fprintf(stderr, "command table: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

void check_name(std::string_view name) {
  if (name.empty()) refuse_registration("a command needs a name");
  if (name.size() > CommandTable::kMaxNameLength)
    refuse_registration(fmt::format("the name '{}' is longer than {} bytes", name, CommandTable::kMaxNameLength));
}

}  // namespace

void CommandTable::add(std::string name, Mode mode, CommandBody body) {
  check_name(name);
  auto entry = std::make_shared<CommandEntry>(CommandEntry{name, mode, std::move(body)});
  auto& bucket = by_length_[name.size()];
  for (auto& [existing, slot] : bucket) {
    if (existing == name) {
      slot = entry;
      entries_.push_back(entry);
      return;
    }
  }
  bucket.emplace_back(name, entry);
  entries_.push_back(entry);
}

void CommandTable::alias(std::string alias, std::string_view target) {
  check_name(alias);
  if (!find(target)) refuse_registration(fmt::format("the alias '{}' names no command '{}'", alias, target));
  for (auto& [name, slot] : by_length_[target.size()]) {
    if (name == target) {
      by_length_[alias.size()].emplace_back(std::move(alias), slot);
      return;
    }
  }
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  if (name.empty() || name.size() > kMaxNameLength) return nullptr;
  for (const auto& [candidate, entry] : by_length_[name.size()])
    if (std::memcmp(candidate.data(), name.data(), name.size()) == 0) return entry.get();
  return nullptr;
}

void CommandTable::limit_message_bytes(std::string name, std::size_t bytes) {
  message_limits_[std::move(name)] = bytes;
}

std::optional<std::size_t> CommandTable::message_bytes_limit(std::string_view name) const {
  auto limit = message_limits_.find(name);
  if (limit == message_limits_.end()) return std::nullopt;
  return limit->second;
}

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

void run_and_answer(const CommandEntry& entry, const shell::AppHandle& app, shell::Invocation& invocation) {
  CommandContext context(app, invocation);
  Result<Json> result = Err("command failed");
  bool returned = run_catching_panic([&] { result = entry.body(context); });
  if (!returned) {
    invocation.resolver->reject(fmt::format("command {} failed unexpectedly", invocation.command));
    return;
  }
  if (result) invocation.resolver->resolve(std::move(*result));
  else invocation.resolver->reject(Json(std::move(result.error())));
}

bool invoke_dispatch(const CommandTable& table, const shell::AppHandle& app, shell::Invocation& invocation) {
  const CommandEntry* found = table.find(invocation.command);
  if (!found) return false;
  if (invocation.command == "get_status" && table.first_status_call())
    log::info(kCommandsTarget, "frontend IPC alive (first get_status)");
  if (!runs_on_pool(found->mode)) {
    run_and_answer(*found, app, invocation);
    return true;
  }
  // The entry outlives the task: the table lives for the whole process.
  auto moved = std::make_shared<shell::Invocation>(std::move(invocation));
  CommandLanes& lanes = found->mode == Mode::Network ? network_lanes() : command_lanes();
  lanes.post(found->name, [found, app, moved] { run_and_answer(*found, app, *moved); });
  return true;
}

}  // namespace qm::commands
