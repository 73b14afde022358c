/*
 * Carries one answer from a command back to its caller. Trees are checked for depth and written as
 * text, ready text goes straight on, and both meet in answer_text, where an atomic flag lets one
 * answer through. Destroying an unanswered resolver sends a rejection.
 */
#include "shell_interface/invocation.h"

#include <fmt/format.h>

#include "util/json_depth.h"

namespace qm::shell {

Resolver::Resolver(Deliver deliver, std::string command) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
  state_->command = std::move(command);
}

Resolver::~Resolver() {
  // A moved-from resolver has a null state and sends nothing.
  if (state_ && !state_->answered.load()) answer(false, "command dropped without an answer");
}

void Resolver::resolve(const Json& value) { answer(true, value); }
void Resolver::reject(const Json& value) { answer(false, value); }
void Resolver::resolve_text(std::string json_text) { answer_text(true, std::move(json_text)); }
bool Resolver::answered() const { return state_ && state_->answered.load(); }

// Writing a tree recurses once a level, and the page could not read one this
// deep back either.
void Resolver::answer(bool ok, const Json& value) {
  if (!state_ || state_->answered.load()) return;
  if (json_depth_exceeds(value)) {
    answer_text(false, json_dump(Json(undeliverable_reply_text(state_->command))));
    return;
  }
  answer_text(ok, json_dump(value));
}

void Resolver::answer_text(bool ok, std::string json_text) {
  // The exchange settles a race between threads: the one that reads false delivers, the others
  // return.
  if (!state_ || state_->answered.exchange(true)) return;
  if (state_->deliver) state_->deliver(ok, std::move(json_text));
}

std::string undeliverable_reply_text(std::string_view command) {
  return fmt::format("the reply of command {} could not be delivered: it is {}", command, json_too_deep_text());
}

}  // namespace qm::shell
