#pragma once
// What the poller thread is given: the application, the reader it follows,
// the slots of the features above it, and its clock and sleeper.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell_interface/app_handle.h"
#include "hero_builds/hero_build_tracker.h"
#include "hero_swaps/hero_swap_tracker.h"
#include "poller/pacing.h"
#include "poller/poller_host.h"
#include "poller/reader_seam.h"
#include "util/time.h"

namespace qm::livepush {
struct LivePushManager;
}

namespace qm::poller {

// Starts the classification of one detach (see detach_classify.h); the
// program's starts the thread "detach-classify" and never joins it.
using ClassifyStarter = std::function<void(std::uint32_t pid, std::string error)>;
void detach_classify_start(std::uint32_t pid, std::string error);

// Starts the post-game worker of a finished match (see postmatch_worker.h).
using PostmatchStarter =
    std::function<void(const shell::AppHandle& app, std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id)>;
void postmatch_start(const shell::AppHandle& app, std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id);

struct PollerContext {
  shell::AppHandle app;
  std::shared_ptr<PollerReader> reader;
  PollerHost host;
  const Clock* clock = &system_clock();
  Sleeper sleep = monotonic_sleep;
  ClassifyStarter classify = detach_classify_start;
  PostmatchStarter postmatch_spawn = postmatch_start;
  // The trackers: the program gives the app's managed hero-swap tracker,
  // which the live command reads too; the hero builds are the poller's own.
  std::shared_ptr<hero_swaps::HeroSwapTracker> hero_swaps = std::make_shared<hero_swaps::HeroSwapTracker>();
  std::shared_ptr<hero_builds::HeroBuildTracker> hero_builds = std::make_shared<hero_builds::HeroBuildTracker>();
  // The live reports, when the program makes them.
  std::shared_ptr<livepush::LivePushManager> live_push;
};

}  // namespace qm::poller
