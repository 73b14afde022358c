#pragma once
// One command call from the interface: its name, its payload, the window it
// came from and the one-shot answer channel back to the page.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "util/json.h"

namespace qm::shell {

class AppHandle;

using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<Json, Bytes>;

// Answers an invocation exactly once, from any thread; later answers are
// ignored. An invocation dropped unanswered is rejected by the shell.
class Resolver {
 public:
  using Deliver = std::function<void(bool ok, Json value)>;
  explicit Resolver(Deliver deliver);
  Resolver(Resolver&&) noexcept = default;
  Resolver& operator=(Resolver&&) noexcept = default;
  ~Resolver();

  void resolve(Json value);
  void reject(Json value);
  bool answered() const;

 private:
  struct State {
    Deliver deliver;
    std::atomic<bool> answered{false};
  };
  void answer(bool ok, Json value);
  std::shared_ptr<State> state_;
};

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
