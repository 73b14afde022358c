#include "poller/poller.h"

#include <chrono>
#include <thread>

namespace qm::poller {
using namespace std::chrono_literals;

namespace {
// Between passes while no game is attached.
constexpr auto kDetachedInterval = 2s;
}  // namespace

void engine_thread_main(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader) {
  poller_loop(std::move(app), std::move(reader));
}

void poller_loop(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader) {
  for (;;) std::this_thread::sleep_for(kDetachedInterval);
}

void in_game_history_watch(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader) {}

}  // namespace qm::poller
