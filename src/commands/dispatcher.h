#pragma once
// The one entry point for the interface's named commands: exact name match
// (by length, then bytes), managed-state lookup and argument decoding with
// fixed rejection texts, then the body on the main thread or on the pool.
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "handle/app_handle.h"
#include "handle/invocation.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::commands {

enum class Mode {
  Sync,      // on the main thread, before the dispatcher returns
  // Runs exactly as Sync does. The command table keeps the word for the few
  // sync arms written in the dispatcher itself rather than in a subsystem,
  // so a listing of the table reads as the table was written.
  Inline,
  Async,     // decoded and run on the worker pool; answers later
  Blocking,  // a sync command that may wait on the game, a scan, the disk or
             // the network: same contract, but run on the pool so the
             // window never freezes
  Network,   // an async command whose work is one request to an outside
             // server: run on the network workers, so that a slow server
             // holds none of the pool the other commands need
};

// True for the modes whose body runs off the main thread.
constexpr bool runs_on_pool(Mode mode) {
  return mode == Mode::Async || mode == Mode::Blocking || mode == Mode::Network;
}

class CommandContext {
 public:
  CommandContext(shell::AppHandle app, shell::Invocation& invocation);

  const shell::AppHandle& app() const { return app_; }
  const std::string& command() const { return invocation_.command; }
  const shell::CallingWindow& window() const { return invocation_.window; }
  const shell::Payload& payload() const { return invocation_.payload; }
  // The page's message text; null when the call came from elsewhere.
  const std::string* message_text() const { return invocation_.message_text.get(); }

  // A managed object, or the "state not managed" rejection naming `param`.
  template <typename T>
  Result<std::shared_ptr<T>> state(std::string_view param) const {
    if (auto object = app_.template state<T>()) return object;
    return Err(state_missing_text(param));
  }

  // A required argument, decoded by its camelCase key.
  template <typename T>
  Result<T> arg(std::string_view key) const {
    const Json* value = TRY(lookup(key, true));
    auto decoded = ArgDecoder<T>::decode(*value);
    if (!decoded) return Err(invalid_args_text(key, decoded.error()));
    return std::move(*decoded);
  }

  // An optional argument: a missing key or null is absent.
  template <typename T>
  Result<std::optional<T>> opt(std::string_view key) const {
    const Json* value = TRY(lookup(key, false));
    if (!value || value->is_null()) return std::optional<T>{};
    auto decoded = ArgDecoder<T>::decode(*value);
    if (!decoded) return Err(invalid_args_text(key, decoded.error()));
    return std::optional<T>(std::move(*decoded));
  }

  std::string state_missing_text(std::string_view param) const;
  std::string invalid_args_text(std::string_view key, std::string_view reason) const;

 private:
  // The value under `key`, nullptr when absent and not required.
  Result<const Json*> lookup(std::string_view key, bool required) const;

  shell::AppHandle app_;
  shell::Invocation& invocation_;
};

using CommandBody = std::function<Result<Json>(CommandContext&)>;

struct CommandEntry {
  std::string name;
  Mode mode;
  CommandBody body;
};

class CommandTable {
 public:
  static constexpr std::size_t kMaxNameLength = 64;

  // Later registrations of a name replace earlier ones, so a full body can
  // take the place of a placeholder. A name that is empty or longer than
  // kMaxNameLength can never be called: the program stops at start-up with
  // the name rather than run without the command.
  void add(std::string name, Mode mode, CommandBody body);
  void sync(std::string name, CommandBody body) { add(std::move(name), Mode::Sync, std::move(body)); }
  void async(std::string name, CommandBody body) { add(std::move(name), Mode::Async, std::move(body)); }
  void blocking(std::string name, CommandBody body) { add(std::move(name), Mode::Blocking, std::move(body)); }
  void network(std::string name, CommandBody body) { add(std::move(name), Mode::Network, std::move(body)); }
  void inline_(std::string name, CommandBody body) { add(std::move(name), Mode::Inline, std::move(body)); }
  // A second name for an existing command; a missing target or a bad name
  // stops the program as add does.
  void alias(std::string alias, std::string_view target);

  const CommandEntry* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // The page's whole message for `name` may be at most `bytes` long: the
  // bridge refuses a longer one by its length, before it reads any of it.
  void limit_message_bytes(std::string name, std::size_t bytes);
  std::optional<std::size_t> message_bytes_limit(std::string_view name) const;
  std::size_t size() const;

  // True exactly once per table: for the first `get_status`, which tells
  // the log the interface reached the program.
  bool first_status_call() const { return !status_seen_->exchange(true); }

 private:
  std::shared_ptr<std::atomic<bool>> status_seen_ = std::make_shared<std::atomic<bool>>(false);
  std::map<std::string, std::size_t, std::less<>> message_limits_;
  std::vector<std::shared_ptr<CommandEntry>> entries_;
  std::array<std::vector<std::pair<std::string, std::shared_ptr<CommandEntry>>>, kMaxNameLength + 1> by_length_;
};

// Answers the invocation once with the body's result. The body's exceptions
// are turned into a rejection and reported as a panic.
void run_and_answer(const CommandEntry& entry, const shell::AppHandle& app, shell::Invocation& invocation);

// False when the name matches no command (the invocation is left unanswered
// for the shell to refuse).
bool invoke_dispatch(const CommandTable& table, const shell::AppHandle& app, shell::Invocation& invocation);

}  // namespace qm::commands
