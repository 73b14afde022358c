#pragma once
// The one entry point for the interface's named commands: exact name match
// (by length, then bytes), managed-state lookup and argument decoding with
// fixed rejection texts, then the body on the main thread or on the pool.
// A typed body (commands/typed_body.h) has all three done for it and its
// reply written by its codec; a body that answers a tree decodes its
// arguments itself through the context (the dispatcher's own tests hold
// such bodies; the program declares each of its commands with a typed body
// in its subsystem's registration, commands/subsystem.h).
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arg_spec.h"
#include "commands/args.h"
#include "commands/declaration.h"
#include "commands/event_rows.h"
#include "commands/typed_body.h"
#include "shell_interface/app_handle.h"
#include "shell_interface/invocation.h"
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
  Blocking,  // a sync command that may wait on the game, a scan or the
             // disk: same contract, but run on the pool so the window never
             // freezes
  Network,   // a command that waits on an outside server (the backend, a
             // public service): run on the network workers, so that a slow
             // server holds none of the pool the other commands need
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

  // Fills `record` (of the record type `codec` reads) from the payload, one
  // key at a time in the table's order: a missing required key, a wrong
  // type or a value out of range is refused with the text of `arg` and
  // `opt`, naming the first key that fails; a defaulted key that is missing
  // or null keeps the member's initial value.
  Result<void> decode_args(const record::Codec& codec, void* record) const;

 private:
  // The value under `key`, nullptr when absent and not required.
  Result<const Json*> lookup(std::string_view key, bool required) const;

  shell::AppHandle app_;
  shell::Invocation& invocation_;
};

// A body not yet typed: it decodes its own arguments and answers a tree.
using CommandBody = std::function<Result<Json>(CommandContext&)>;

struct CommandEntry {
  std::string name;
  Mode mode;
  CommandBody body;       // a body that answers a tree
  TypedCommand typed;     // a typed body (`typed.run` set)
  std::vector<ArgSpec> args;  // a typed body's arguments, read off its record
  // What its registration declared of it (commands/subsystem.h); none for
  // a body given to the table directly, which the listing refuses.
  std::optional<CommandDeclaration> declaration;
  // The names the "state not managed" text gives a typed body's managed objects.
  std::vector<std::string_view> state_params;
  bool is_typed() const { return static_cast<bool>(typed.run); }
};

// The most a message may hold that stores a document of the page's (a
// setting, a preference change, the clip editor's project): far above what
// the page writes, and little enough that reading one costs the main thread
// no more than a few milliseconds.
inline constexpr std::size_t kPageDocumentMessageBytesMax = 1024 * 1024;

class CommandTable {
 public:
  static constexpr std::size_t kMaxNameLength = 64;

  // Registers a body without a declaration, which the interface files
  // cannot list (commands/command_listing.h): the program declares its
  // commands through commands/subsystem.h. A name that is empty, longer
  // than kMaxNameLength or registered already stops the program at start-up
  // with the name, rather than run without the command or with one of two.
  // The body is a typed one (commands/typed_body.h) or one that answers a
  // tree (CommandBody).
  template <typename Body>
  void add(std::string name, Mode mode, Body body) {
    if constexpr (is_typed_body<Body>) add_entry(std::move(name), mode, {}, typed_command(std::move(body)));
    else add_entry(std::move(name), mode, CommandBody(std::move(body)), {});
  }
  template <typename Body>
  void sync(std::string name, Body body) {
    add(std::move(name), Mode::Sync, std::move(body));
  }
  template <typename Body>
  void async(std::string name, Body body) {
    add(std::move(name), Mode::Async, std::move(body));
  }
  template <typename Body>
  void blocking(std::string name, Body body) {
    add(std::move(name), Mode::Blocking, std::move(body));
  }
  template <typename Body>
  void network(std::string name, Body body) {
    add(std::move(name), Mode::Network, std::move(body));
  }
  template <typename Body>
  void inline_(std::string name, Body body) {
    add(std::move(name), Mode::Inline, std::move(body));
  }
  // Registers a typed body with its declaration: the owner and declared
  // word from `declaration`, the managed objects' types read off the body,
  // named in the rejection text by `params` (each "state" when empty). A
  // count of names other than the body's managed objects stops the program.
  void declare(std::string name, Mode mode, CommandDeclaration declaration, std::vector<std::string_view> params,
               TypedCommand typed);
  // An event the interface listens to, with the subsystem that sends it.
  void declare_event(EventRow event) { events_.push_back(event); }
  std::span<const EventRow> events() const { return events_; }

  // A second name for an existing command; a missing target or a bad or
  // taken name stops the program as add does.
  void alias(std::string alias, std::string_view target);

  const CommandEntry* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // The page's whole message for `name` may be at most `bytes` long: the
  // bridge refuses a longer one by its length, before it reads any of it.
  void limit_message_bytes(std::string name, std::size_t bytes);
  // A message for `name` whose arguments open with this "key" may be
  // `bytes` long instead.
  void limit_message_bytes_for_key(std::string name, std::string key, std::size_t bytes);
  std::optional<std::size_t> message_bytes_limit(std::string_view name,
                                                 std::optional<std::string_view> key = std::nullopt) const;

  // The calls of the named commands run one at a time, in the order they
  // came, in the lane `lane` they share: writes whose order is the user's
  // (a setting changed twice quickly keeps the second value).
  void run_in_order(std::string name, std::string lane);
  // The shared lane of `name`, nothing when its calls may overlap.
  std::optional<std::string_view> ordered_lane(std::string_view name) const;
  std::size_t size() const;

  // True exactly once per table: for the first `get_status`, which tells
  // the log the interface reached the program.
  bool first_status_call() const { return !status_seen_->exchange(true); }

 private:
  void add_entry(std::string name, Mode mode, CommandBody body, TypedCommand typed,
                 std::optional<CommandDeclaration> declaration = std::nullopt,
                 std::vector<std::string_view> state_params = {});

  std::vector<EventRow> events_;

  std::shared_ptr<std::atomic<bool>> status_seen_ = std::make_shared<std::atomic<bool>>(false);
  std::map<std::string, std::size_t, std::less<>> message_limits_;
  std::map<std::pair<std::string, std::string>, std::size_t, std::less<>> key_message_limits_;
  std::map<std::string, std::string, std::less<>> ordered_lanes_;
  std::array<std::vector<std::pair<std::string, std::shared_ptr<CommandEntry>>>, kMaxNameLength + 1> by_length_;
};

// Answers the invocation once with the body's result. The body's exceptions
// are turned into a rejection and reported as a panic.
void run_and_answer(const CommandEntry& entry, const shell::AppHandle& app, shell::Invocation& invocation);

// False when the name matches no command (the invocation is left unanswered
// for the shell to refuse).
bool invoke_dispatch(const CommandTable& table, const shell::AppHandle& app, shell::Invocation& invocation);

// ---- typed bodies -----------------------------------------------------------

namespace typed {

// The managed objects of `States`, looked up in order; the first one missing
// is refused naming its declared parameter.
template <typename... States, std::size_t... I>
Result<std::tuple<std::shared_ptr<States>...>> lookup_states(const CommandContext& c,
                                                             std::span<const std::string_view> params,
                                                             std::index_sequence<I...>) {
  std::tuple<std::shared_ptr<States>...> found;
  std::optional<std::string> missing;
  (void)params;
  (void)((missing.has_value() || (std::get<I>(found) = c.app().template state<States>()) ||
          (missing = c.state_missing_text(I < params.size() ? params[I] : std::string_view("state")), false)),
         ...);
  if (missing) return Err(std::move(*missing));
  return found;
}

template <typename Body, typename Params, std::size_t... I>
TypedCommand make_typed(Body body, std::index_sequence<I...>) {
  using Args = std::remove_cvref_t<std::tuple_element_t<1, Params>>;
  using Reply = typename ReplyOf<typename Signature<Body>::result>::type;
  static_assert(std::is_same_v<std::tuple_element_t<0, Params>, CommandContext&>,
                "a typed body takes the context first");
  TypedCommand command;
  command.states = sizeof...(I);
  command.state_types = {managed_type_name<typename StateParam<std::tuple_element_t<I + 2, Params>>::type>()...};
  if constexpr (!std::is_same_v<Args, NoArgs>) command.args = &record::codec_of<Args>();
  using Written = typename WrittenRecord<Reply>::type;
  if constexpr (!std::is_void_v<Written>) command.reply = &record::codec_of<Written>();
  else if constexpr (!std::is_void_v<Reply>) command.reply = &record::codec_of<Reply>();
  command.run = [body = std::move(body)](CommandContext& c,
                                         std::span<const std::string_view> params) -> Result<std::string> {
    auto looked_up = lookup_states<typename StateParam<std::tuple_element_t<I + 2, Params>>::type...>(
        c, params, std::index_sequence<I...>{});
    if (!looked_up) return Err(std::move(looked_up.error()));
    auto& states = *looked_up;
    Args args{};
    if constexpr (!std::is_same_v<Args, NoArgs>) TRY(c.decode_args(record::codec_of<Args>(), &args));
    if constexpr (std::is_void_v<Reply>) {
      TRY(body(c, args, StateParam<std::tuple_element_t<I + 2, Params>>::pass(std::get<I>(states))...));
      return std::string("null");
    } else {
      Reply reply = TRY(body(c, args, StateParam<std::tuple_element_t<I + 2, Params>>::pass(std::get<I>(states))...));
      if constexpr (!std::is_void_v<Written>) {
        return std::move(reply.text);
      } else {
        // A tree nested past the bridge's limit could not be written or read back.
        if constexpr (std::is_same_v<Reply, Json>)
          if (json_depth_exceeds(reply)) return Err(shell::undeliverable_reply_text(c.command()));
        return record::interface_text(reply);
      }
    }
  };
  return command;
}

}  // namespace typed

template <typename Body>
TypedCommand typed_command(Body body) {
  using Params = typename typed::Signature<Body>::params;
  static_assert(std::tuple_size_v<Params> >= 2, "a typed body takes the context and its argument record");
  return typed::make_typed<Body, Params>(std::move(body), std::make_index_sequence<std::tuple_size_v<Params> - 2>{});
}

}  // namespace qm::commands
