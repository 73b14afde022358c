#include "matches/match_work.h"

#include "reader/core/reader_scans.h"
#include "reader/reader.h"

namespace qm::matches {

MatchWork match_work(const shell::AppHandle& app) {
  std::shared_ptr<MatchTracking> tracking = app.state<MatchTracking>();
  if (!tracking) {
    static MatchTracking* process = new MatchTracking();
    // Shares no ownership: the process's own state is never destroyed.
    tracking = std::shared_ptr<MatchTracking>(std::shared_ptr<void>(), process);
  }
  reader::ScanMemoryNow scans_now;
  if (auto reader = app.state<reader::GameReader>()) scans_now = [reader] { return reader->scan_memory(); };
  return MatchWork{app.state<store::AppStore>(), std::move(tracking), std::move(scans_now),
                   shell::EventSender(app, kMatchStatusEvent), shell::EventSender(app, kMatchEnrichedEvent)};
}

std::shared_ptr<reader::ScanMemory> MatchWork::scans() const { return reader::scan_memory_or_unattached(scans_now); }

}  // namespace qm::matches
