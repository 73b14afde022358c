#include "capture/triggers/kind_run.h"

#include "capture/triggers/triggers_log.h"

namespace qm::capture {
namespace {

constexpr double kRunGap = 2;  // seconds between two events of one run, at most
constexpr std::uint32_t kRunArming = 8;

}  // namespace

bool kind_run_allows(KindRuns& runs, std::string_view kind, double t) {
  auto it = runs.find(kind);
  if (it == runs.end()) it = runs.emplace(std::string(kind), KindRun{}).first;
  KindRun& run = it->second;
  // A time that is not a number breaks the run rather than joining it, so
  // one bad clock cannot keep a kind suppressed for the rest of the match.
  if (!(t - run.last_time <= kRunGap))
    run.count = 1;
  else if (run.count < std::numeric_limits<std::uint32_t>::max())
    ++run.count;
  run.last_time = t;
  if (run.count <= kRunArming) return true;
  if (run.count == kRunArming + 1)
    log::warn(kTriggersTarget,
              "auto-capture: {} '{}' events in a row within {}s of each other — stat-counter anomaly (post-game "
              "scoreboard?); suppressing clip arming until the run breaks",
              run.count, kind, kRunGap);
  return false;
}

}  // namespace qm::capture
