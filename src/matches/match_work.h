#pragma once
// What the work on matches below the command bodies uses, in place of the
// whole application handle: the store (empty before it opens, and then the
// work leaves the records alone), the tracking state of the run, the
// reader's scan memory whose metadata cache it reads (asked for at each use:
// every attach starts a memory of its own, and a sweep outlives many), and
// the two events it sends. A copy is cheap and keeps the store alive, so a
// thread or a pool task takes one by value. It is made where the objects are
// wired (the start-up, a command body) and handed to the work when the work
// is made.
#include <memory>

#include "matches/enriched_event.h"
#include "matches/match_status.h"
#include "matches/tracking.h"
#include "reader/core/reader_scans.h"
#include "shell_interface/event_sender.h"
#include "store/app_store.h"

namespace qm::matches {

struct MatchWork {
  std::shared_ptr<store::AppStore> store;
  std::shared_ptr<MatchTracking> tracking_state;
  reader::ScanMemoryNow scans_now;
  shell::EventSender<MatchStatusChange> status;
  shell::EventSender<MatchEnriched> enriched;

  MatchTracking& tracking() const { return *tracking_state; }
  // The attached game's scan memory (a memory of its own when nothing
  // provides one).
  std::shared_ptr<reader::ScanMemory> scans() const;
};

}  // namespace qm::matches
