#pragma once
// The same-kind run guard: one event kind firing again and again within a
// couple of seconds (the post-game scoreboard replaying counters) stops
// arming clips for that kind until the run breaks.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>

namespace qm::capture {

struct KindRun {
  double last_time = -std::numeric_limits<double>::infinity();  // latest event of the kind
  std::uint32_t count = 0;                                       // events in the current run
  bool operator==(const KindRun&) const = default;
};

using KindRuns = std::map<std::string, KindRun, std::less<>>;

// Counts the event at t into its kind's run; true while the run is short
// enough to arm (eight events), with one WARN when it grows past that.
bool kind_run_allows(KindRuns& runs, std::string_view kind, double t);

}  // namespace qm::capture
