#pragma once
// One command call from the interface: its name, its payload, the window it
// came from and the one-shot answer channel back to the page.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/json.h"

namespace qm::shell {

class AppHandle;

using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<Json, Bytes>;

// Answers an invocation exactly once, from any thread; later answers are
// ignored. An invocation dropped unanswered is rejected by the shell. The
// answer travels as JSON text: a typed reply as its codec wrote it, a tree
// written here.
class Resolver {
 public:
  using Deliver = std::function<void(bool ok, std::string json_text)>;
  // `command` names the call in the text that refuses a reply too deep to
  // write.
  explicit Resolver(Deliver deliver, std::string command = {});
  Resolver(Resolver&&) noexcept = default;
  Resolver& operator=(Resolver&&) noexcept = default;
  ~Resolver();

  // A tree nested deeper than the bridge can carry rejects with
  // undeliverable_reply_text instead.
  void resolve(const Json& value);
  void reject(const Json& value);
  // JSON text the program wrote itself.
  void resolve_text(std::string json_text);
  bool answered() const;

 private:
  struct State {
    Deliver deliver;
    std::string command;
    std::atomic<bool> answered{false};
  };
  void answer(bool ok, const Json& value);
  void answer_text(bool ok, std::string json_text);
  std::shared_ptr<State> state_;
};

// "the reply of command {} could not be delivered: it is nested deeper than 512 levels"
std::string undeliverable_reply_text(std::string_view command);

struct CallingWindow {
  std::string label;
  std::uint64_t build_id = 0;
  // The page is content the program serves itself (the app scheme).
  bool local = false;
};

struct Invocation {
  std::string command;
  Payload payload;
  // The message as the page sent it, when it came from a page: its parse
  // keeps one of two equal keys, and a command that refuses them reads the
  // text again.
  std::shared_ptr<const std::string> message_text;
  CallingWindow window;
  std::shared_ptr<Resolver> resolver;
};

// The program's command handler: false when the name matches no command
// (the shell then answers "Command {} not found").
using InvokeHandler = std::function<bool(const AppHandle&, Invocation&)>;

}  // namespace qm::shell
