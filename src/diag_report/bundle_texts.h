#pragma once
// The two plain-text reports of the support bundle: "01-summary.txt" (this
// session at a glance) and "07-system/system.txt" (the machine).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diag/flight_recorder.h"
#include "diag/session_marker.h"
#include "diag/timing.h"
#include "diag/vitals.h"
#include "platform/proc_info.h"

namespace qm::store {
class AppStore;
}

namespace qm::diag {

// Everything the summary reads, gathered at one moment.
struct SummaryInputs {
  std::uint64_t now_ms = 0;
  bool crash = false;
  bool store_available = false;
  std::optional<std::string> session_id;
  std::uint64_t process_start_ms = 0;
  bool first_run = false;
  std::optional<PrevSession> previous;
  std::optional<VitalsSample> latest_vitals;
  std::map<std::string, SpanStats> spans;
  std::vector<FlightRecord> flight;
};

struct SystemInputs {
  std::string os_version;  // empty: unknown
  std::string kernel;
  unsigned cores = 0;
  platform::MemoryInfo memory;
  std::vector<platform::DiskInfo> disks;
  bool game_running = false;
};

std::string bundle_summary_text(const SummaryInputs& in);
std::string bundle_system_text(const SystemInputs& in);

// The inputs as the running program has them now.
SummaryInputs bundle_summary_inputs(store::AppStore* store, bool crash);
SystemInputs bundle_system_inputs();

}  // namespace qm::diag
