#pragma once
// What the "history" worker works with, handed over when it starts: the
// database (none: nothing is harvested), its manager (none: nothing is
// mirrored into it), the reader's scan memory and the progress event.
#include <memory>

#include "history/progress.h"
#include "reader/memory_scans/scan_memory.h"
#include "shell_interface/event_sender.h"

namespace qm::store {
class AppStore;
}

namespace qm::history {

struct HistoryManager;

struct HistoryWork {
  std::shared_ptr<store::AppStore> store;
  std::shared_ptr<HistoryManager> manager;
  std::shared_ptr<reader::ScanMemory> scans = std::make_shared<reader::ScanMemory>();
  shell::EventSender<HistoryProgress> progress_event;
};

}  // namespace qm::history
