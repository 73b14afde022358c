#pragma once
// What the desktop listing tests share: waiting for a state that another
// process or the window manager brings about.
#include <chrono>
#include <thread>

namespace qm::platform::testing {

// Polls `pred` until it holds or `limit` has passed.
template <typename Pred>
bool within(std::chrono::seconds limit, Pred pred) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace qm::platform::testing
