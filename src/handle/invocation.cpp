/*
 * Delivers at most one answer per shared state, and a rejection when the resolver is destroyed
 * unanswered.
 */
#include "handle/invocation.h"

namespace qm::shell {

Resolver::Resolver(Deliver deliver) : state_(std::make_shared<State>()) { state_->deliver = std::move(deliver); }

Resolver::~Resolver() {
  if (state_ && !state_->answered.load()) answer(false, "command dropped without an answer");
}

void Resolver::resolve(Json value) { answer(true, std::move(value)); }
void Resolver::reject(Json value) { answer(false, std::move(value)); }
bool Resolver::answered() const { return state_ && state_->answered.load(); }

void Resolver::answer(bool ok, Json value) {
  // The exchange tests and sets the flag in one step, so of two simultaneous answers only one is
  // delivered.
  if (!state_ || state_->answered.exchange(true)) return;
  if (state_->deliver) state_->deliver(ok, std::move(value));
}

}  // namespace qm::shell
