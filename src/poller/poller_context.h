#pragma once
// What the poller thread is given when it is made: the reader it follows,
// the slots of the features above it, the managed objects its steps use,
// a sender for each event it sends, and its clock and sleeper.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hero_builds/hero_build_tracker.h"
#include "hero_swaps/hero_swap_tracker.h"
#include "poller/match_ended_event.h"
#include "poller/pacing.h"
#include "poller/poller_host.h"
#include "poller/postmatch_worker.h"
#include "poller/reader_seam.h"
#include "reader/reader.h"
#include "shell_interface/event_sender.h"
#include "shell_interface/text_sender.h"
#include "util/time.h"

namespace qm::history {
struct HistoryManager;
}
namespace qm::livepush {
struct LivePushManager;
}
namespace qm::recorder {
class FieldLogRecorder;
}
namespace qm::store {
class AppStore;
}

namespace qm::poller {

// Starts the classification of one detach (see detach_classify.h) on the
// blocking pool.
using ClassifyStarter = std::function<void(std::uint32_t pid, std::string error)>;
void detach_classify_start(std::uint32_t pid, std::string error);

// Starts the post-game worker of a finished match (see postmatch_worker.h).
using PostmatchStarter = std::function<void(const PostmatchWork& work, std::uint32_t pid, std::uint64_t client_base,
                                            std::uint64_t match_id)>;

// What the passes tell the interface. The live document and the walk
// census are written once a tick by their own writers and go out as that
// text; the rest are records their senders write.
struct PollerEvents {
  shell::EventSender<reader::ReaderStatus> status;
  shell::TextSender live;
  shell::EventSender<reader::LiveEvent> live_event;
  shell::TextSender walk_report;
  shell::EventSender<MatchEnded> match_ended;
};

struct PollerContext {
  std::shared_ptr<PollerReader> reader;
  PollerHost host;
  PollerEvents events;
  // The managed objects the steps use. Without one, its step does nothing,
  // as in a program that does not manage it: the store (the launch
  // preference, the history's account, the hero trackers' pending records,
  // the live report's preference and sign-in), the history worker, the
  // live report and the field log.
  std::shared_ptr<store::AppStore> store;
  std::shared_ptr<history::HistoryManager> history;
  std::shared_ptr<livepush::LivePushManager> livepush;
  std::shared_ptr<recorder::FieldLogRecorder> field_log;
  // The match records, for the played record of a match that ended and its
  // post-game worker.
  PostmatchWork postmatch;
  const Clock* clock = &system_clock();
  Sleeper sleep = monotonic_sleep;
  ClassifyStarter classify = detach_classify_start;
  PostmatchStarter postmatch_spawn = postmatch_start;
  // The trackers: the program gives the app's managed hero-swap tracker,
  // which the live command reads too; the hero builds are the poller's own.
  std::shared_ptr<hero_swaps::HeroSwapTracker> hero_swaps = std::make_shared<hero_swaps::HeroSwapTracker>();
  std::shared_ptr<hero_builds::HeroBuildTracker> hero_builds = std::make_shared<hero_builds::HeroBuildTracker>();
};

}  // namespace qm::poller
