#include "poller/poller.h"

#include <chrono>
#include <thread>

#include "diag/engine.h"
#include "diag/vitals.h"

namespace qm::poller {
using namespace std::chrono_literals;

namespace {
// Between attach attempts while no game is attached.
constexpr auto kDetachedInterval = 2s;
constexpr auto kCadence = 15s;
}  // namespace

void engine_thread_main(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader) {
  poller_loop(std::move(app), std::move(reader));
}

void poller_loop(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader) {
  diag::engine_register("poller", kCadence);
  for (;;) {
    diag::engine_beat("poller");
    // No game reader can attach yet: every pass is a failed attach attempt.
    diag::vitals_set_attached(false);
    std::this_thread::sleep_for(kDetachedInterval);
  }
}

void in_game_history_watch(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader) {}

}  // namespace qm::poller
