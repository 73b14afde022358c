#pragma once
// The vitals sampler: the "diag-vitals" engine task. It samples this
// process's memory and CPU every 1 or 5 seconds (10 while no game runs and
// nothing records, once its first three minutes are over), keeps four hours of samples,
// warns when fixed thresholds are crossed, logs a summary and sends the
// `vitals` event every 300 s, and drives the main-thread watchdog, the engine
// stall check and the session-marker refresh.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diag/diag_host.h"
#include "diag/log.h"
#include "util/event.h"
#include "util/record_codec.h"
#include "util/repeating_task.h"
#include "util/time.h"

namespace qm::diag {

struct VitalsSample {
  std::uint64_t ts = 0;
  std::uint64_t rss_mb = 0;
  float cpu_pct = 0;
  bool attached = false;
  bool recording = false;
};

// {"ts":..,"rssMb":..,"cpuPct":..,"attached":..,"recording":..}: the
// `vitals` event's payload, and the support bundle's stored line.
const record::Codec& codec_for(record::Tag<VitalsSample>);
inline constexpr Event<VitalsSample> kVitalsEvent{"vitals"};
std::string vitals_sample_to_json(const VitalsSample& sample);

std::optional<VitalsSample> vitals_ring_latest();
std::vector<VitalsSample> vitals_ring_snapshot();
// Appends under the ring's lock, then drops samples more than four hours
// older than this one and keeps at most 20000.
void vitals_ring_append(const VitalsSample& sample);

void vitals_set_attached(bool attached);
void vitals_set_recording(bool recording);
bool vitals_recording();

// What one pass reads of this process: nothing when it is not in the table.
struct SelfReading {
  std::uint64_t rss_bytes = 0;
  double cpu_pct_of_one_cpu = 0;  // since the previous reading
};

struct HeavyScan {
  std::uint64_t children_rss_mb = 0;
  std::uint64_t free_gb = 0;
};

// The system figures a pass needs; the thread reads the real system, tests
// hand in their own.
struct VitalsSources {
  std::function<std::optional<SelfReading>()> read_self;
  std::function<HeavyScan()> heavy_scan;
  unsigned cpu_count = 1;
};

VitalsSources vitals_system_sources();

// The sampler's state across passes. The clock is diag_clock().
class VitalsSampler {
 public:
  VitalsSampler(DiagHost host, VitalsSources sources);

  // One pass with the cost the sample took; returns the sleep before the next.
  std::chrono::seconds pass(std::optional<SelfReading> reading, std::uint64_t sample_us);
  // Reads the sources, measures the cost and runs one pass.
  std::chrono::seconds pass();

  bool slow() const { return slow_; }
  std::optional<std::uint64_t> baseline_mb() const { return baseline_mb_; }

 private:
  // Logs WARN "vitals.breach" unless the metric breached less than 900 s ago.
  void breach(const std::string& metric, std::vector<log::Field> fields);
  void summary(const VitalsSample& sample, std::uint64_t uptime_ms, std::uint64_t sample_us);

  DiagHost host_;
  VitalsSources sources_;
  unsigned cpu_count_;
  MonoTime summary_timer_;
  MonoTime marker_timer_;
  std::optional<MonoTime> heavy_timer_;
  std::map<std::string, MonoTime> breaches_;
  std::uint32_t costly_ = 0;
  std::uint32_t high_cpu_ = 0;
  bool slow_ = false;
  std::optional<std::uint64_t> baseline_mb_;
  double rss_peak_ = 0;
  std::uint64_t rss_peak_at_ = 0;
  double cpu_peak_ = 0;
  std::uint64_t cpu_peak_at_ = 0;
  HeavyScan heavy_;
};

// The sampler's passes, each choosing the pause before the next: the
// "diag-vitals" engine task (engine_task_start). A pass takes microseconds,
// so it runs on the scheduler's thread.
RepeatingTask::PacedPass vitals_passes(DiagHost host);

}  // namespace qm::diag
