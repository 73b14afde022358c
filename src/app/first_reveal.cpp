/*
 * Holds start-up work in a locked queue and releases it on the main thread by timer, either a
 * pause after the reveal or at the latest wait.
 */
#include "app/first_reveal.h"

#include <utility>

#include "app/lifecycle.h"

namespace qm::app {
namespace {

// The application held weakly: a timer that outlives it (a test's) finds
// nothing left to start.
void reach_on_main_after(const shell::AppHandle& app, std::chrono::milliseconds delay) {
  std::weak_ptr<shell::AppHost> weak_host = app.host();
  (void)app.run_on_main_after(delay, [weak_host] {
    if (auto host = weak_host.lock()) app_lifecycle(shell::AppHandle(host)).after_reveal.reach();
  });
}

}  // namespace

void FirstRevealQueue::add(std::function<void()> work) {
  // Testing the flag and keeping the work under one lock leaves no gap in which reach could pass
  // and strand it.
  bool now = state_.with([&](State& state) {
    if (!state.reached) state.waiting.push_back(std::move(work));
    return state.reached;
  });
  if (now) work();
}

void FirstRevealQueue::reach() {
  auto waiting = state_.with([](State& state) {
    state.reached = true;
    return std::exchange(state.waiting, {});
  });
  // Runs outside the lock, so work may itself call add.
  for (auto& work : waiting) work();
}

bool FirstRevealQueue::reached() const {
  return state_.with([](const State& state) { return state.reached; });
}

void after_first_reveal(const shell::AppHandle& app, std::function<void()> work) {
  app_lifecycle(app).after_reveal.add(std::move(work));
  // Each piece arms its own timer, and the first to fire runs everything kept: work added 5 s
  // after another waits about 1 s.
  reach_on_main_after(app, kFirstRevealLatest);
}

void first_reveal_reached(const shell::AppHandle& app) {
  if (!app_lifecycle(app).after_reveal.reached()) reach_on_main_after(app, kAfterRevealPause);
}

}  // namespace qm::app
