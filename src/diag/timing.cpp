/*
 * Collects start-up phase durations and per-name span statistics in one process-wide object, and
 * turns them into log lines and estimates. Phases are appended in call order and joined into one
 * text by the start-up report. Spans go through timing_span_record, which updates a histogram that
 * span_p95_ms later reads from a copy. Phases and spans have a mutex each, readers get copies, and
 * log lines are sent after the lock is released.
 */
#include "diag/timing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "diag/log.h"
#include "diag/session_identity.h"

namespace qm::diag {
namespace {

constexpr std::string_view kTarget = QM_TARGET("diag::timing");

struct Registries {
  std::mutex phase_mutex;
  std::vector<StartupPhase> phases;
  std::mutex span_mutex;
  std::map<std::string, SpanStats, std::less<>> spans;
};

// Built on the first call, which the language makes thread-safe, so no caller depends on static
// initialisation order.
Registries& registries() {
  static Registries value;
  return value;
}

// A negative duration becomes 0 instead of wrapping to a huge unsigned number; fractions are cut
// off, so 1.9 ms gives 1.
std::uint64_t to_ms(Duration d) {
  auto count = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::uint64_t to_us(Duration d) {
  auto count = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

}  // namespace

// Finds the first bound not below the value, so bounds are inclusive: 100 goes to bucket 0, 101 to
// bucket 1, and 60000001 to bucket 18, the open last one.
std::size_t span_bucket_index(std::uint64_t micros) {
  return static_cast<std::size_t>(
      std::lower_bound(kSpanBucketBounds.begin(), kSpanBucketBounds.end(), micros) - kSpanBucketBounds.begin());
}

void timing_record_phase(const std::string& name, Duration duration) {
  std::lock_guard lock(registries().phase_mutex);
  registries().phases.push_back({name, to_ms(duration)});
}

std::vector<StartupPhase> timing_phases() {
  std::lock_guard lock(registries().phase_mutex);
  return registries().phases;
}

std::string timing_steps_text(const std::vector<StartupPhase>& phases) {
  std::string steps;
  for (const StartupPhase& phase : phases) {
    if (!steps.empty()) steps.push_back(' ');
    steps += fmt::format("{}={}", phase.name, phase.ms);
  }
  return steps;
}

void timing_startup_report() {
  std::string steps = timing_steps_text(timing_phases());
  std::uint64_t now = unix_ms_now();
  std::uint64_t start = process_start_ms();
  // A wall clock set back since the start gives 0, not a wrapped difference.
  std::uint64_t total_ms = start == 0 ? now : (now > start ? now - start : 0);
  bool first_run = first_run_flag_set() && first_run_flag();
  log::emit(log::Level::Info, kTarget, "startup.timeline",
            {log::F("total_ms", total_ms), log::F("first_run", first_run), log::F("steps", steps)});
}

void timing_span_record(const std::string& name, Duration budget, Duration elapsed) {
  // Compared at full precision: 10.4 ms against a budget of 10 ms is over, although both are
  // logged as 10. A span exactly on budget is not over.
  bool over = elapsed > budget;
  std::uint64_t micros = to_us(elapsed);
  {
    std::lock_guard lock(registries().span_mutex);
    auto it = registries().spans.find(name);
    if (it == registries().spans.end()) it = registries().spans.emplace(name, SpanStats{}).first;
    SpanStats& stats = it->second;
    stats.count += 1;
    // The sum stops at the largest value instead of wrapping round to a small one.
    stats.total_us = micros > std::numeric_limits<std::uint64_t>::max() - stats.total_us
                         ? std::numeric_limits<std::uint64_t>::max()
                         : stats.total_us + micros;
    stats.max_us = std::max(stats.max_us, micros);
    if (over) stats.over_budget += 1;
    stats.buckets[span_bucket_index(micros)] += 1;
  }
  // The lock is already released here, so writing the log line does not hold up other threads'
  // spans.
  if (over) {
    log::emit(log::Level::Warn, kTarget, "budget.exceeded",
              {log::F("path", name), log::F("took_ms", to_ms(elapsed)), log::F("budget_ms", to_ms(budget))});
  } else if (log::enabled(log::Level::Debug)) {
    log::emit(log::Level::Debug, kTarget, "timed", {log::F("path", name), log::F("took_ms", to_ms(elapsed))});
  }
}

Duration timing_span(const std::string& name, Duration budget, MonoTime start) {
  Duration elapsed = mono_now() - start;
  timing_span_record(name, budget, elapsed);
  return elapsed;
}

std::map<std::string, SpanStats> timing_span_stats() {
  std::lock_guard lock(registries().span_mutex);
  return {registries().spans.begin(), registries().spans.end()};
}

}  // namespace qm::diag

namespace qm::diag {

std::optional<SpanStats> timing_span_stats_of(const std::string& name) {
  std::lock_guard lock(registries().span_mutex);
  auto it = registries().spans.find(name);
  if (it == registries().spans.end()) return std::nullopt;
  return it->second;
}

std::uint64_t span_p95_ms(const SpanStats& stats) {
  if (stats.count == 0 || stats.buckets.empty()) return 0;
  std::uint64_t max_ms = stats.max_us / 1000;
  // The rank to reach, rounded up: of 10 spans, 9.5 becomes the 10th.
  auto target = static_cast<std::uint64_t>(std::ceil(static_cast<double>(stats.count) * 0.95));
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < stats.buckets.size(); ++i) {
    sum += stats.buckets[i];
    if (sum < target) continue;
    if (i >= kSpanBucketBounds.size()) return max_ms;
    // Ten spans of 1200 us all fall under the 2500 bound, which gives 2 ms; the longest span is 1
    // ms, so the result is 1.
    return std::min(kSpanBucketBounds[i] / 1000, max_ms);
  }
  return max_ms;
}

}  // namespace qm::diag
