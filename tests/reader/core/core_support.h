#pragma once
// What the reader core's tests share: process listings narrowed to the fake
// games a test started (other test binaries run fake games at the same
// time, and the reader must never be pointed at theirs), and the fake game
// of the attach scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "fake_game/fake_game.h"
#include "platform/proc_info.h"

namespace qm::reader::test {

// The system's listing of these processes, in the order given.
inline std::vector<platform::ProcessInfo> listing_of(std::vector<std::uint32_t> pids) {
  const auto table = platform::process_list();
  std::vector<platform::ProcessInfo> listed;
  for (std::uint32_t pid : pids) {
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.pid == pid; });
    if (it != table.end()) listed.push_back(*it);
  }
  return listed;
}

inline std::uint32_t pid_of(const fake_game::FakeGame& game) { return static_cast<std::uint32_t>(game.pid()); }

}  // namespace qm::reader::test

// Starts a fake game into `var`; the test fails when it cannot start.
#define QM_START_GAME(var, ...)                                                          \
  auto var##_started = ::qm::fake_game::FakeGame::start(__VA_ARGS__);                            \
  ASSERT_TRUE(var##_started) << var##_started.error();                                           \
  ::qm::fake_game::FakeGame var = std::move(*var##_started)
