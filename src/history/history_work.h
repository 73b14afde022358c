#pragma once
// What the "history" worker works with, handed over when it starts: the
// database (none: nothing is harvested), its manager (none: nothing is
// mirrored into it), the attached game's scan memory (asked for at each
// harvest: every attach starts a memory of its own; none: the scan memory
// of no game) and the progress event.
#include <memory>

#include "history/progress.h"
#include "reader/core/reader_scans.h"
#include "shell_interface/event_sender.h"

namespace qm::store {
class AppStore;
}

namespace qm::history {

struct HistoryManager;

struct HistoryWork {
  std::shared_ptr<store::AppStore> store;
  std::shared_ptr<HistoryManager> manager;
  reader::ScanMemoryNow scans_now;
  shell::EventSender<HistoryProgress> progress_event;
};

}  // namespace qm::history
