#pragma once
// Start-up phases and timed spans. Both registries are process-wide, start
// empty and only grow.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/time.h"

namespace qm::diag {

using Duration = std::chrono::nanoseconds;

struct StartupPhase {
  std::string name;
  std::uint64_t ms = 0;
};

inline constexpr std::array<std::uint64_t, 18> kSpanBucketBounds = {
    100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000,
    250000, 500000, 1000000, 2500000, 5000000, 10000000, 30000000, 60000000};

struct SpanStats {
  std::uint64_t count = 0;
  std::uint64_t total_us = 0;
  std::uint64_t max_us = 0;
  std::uint64_t over_budget = 0;
  std::array<std::uint64_t, 19> buckets{};
};

// Index of the bucket that holds a duration of `micros`.
std::size_t span_bucket_index(std::uint64_t micros);

void timing_record_phase(const std::string& name, Duration duration);
std::vector<StartupPhase> timing_phases();

// Logs INFO "startup.timeline" with total_ms, first_run and steps.
void timing_startup_report();
// The "steps" text: "name=ms name=ms ...".
std::string timing_steps_text(const std::vector<StartupPhase>& phases);

// Closes a span started at `start`; returns the elapsed time.
Duration timing_span(const std::string& name, Duration budget, MonoTime start);
// Same, with the elapsed time given (tests, and callers that measured it).
void timing_span_record(const std::string& name, Duration budget, Duration elapsed);

std::map<std::string, SpanStats> timing_span_stats();
// The statistics of one span name, or nothing before its first span.
std::optional<SpanStats> timing_span_stats_of(const std::string& name);

// The 95th percentile in whole ms estimated from the histogram: the upper
// bound of the bucket where 95 % of the spans are reached, never above the
// longest span (which also stands in for the open last bucket).
std::uint64_t span_p95_ms(const SpanStats& stats);

// Runs `build` and records its time as the phase "window_build".
template <typename F>
auto timing_mark_window_build(F&& build) {
  MonoTime start = mono_now();
  auto result = build();
  timing_record_phase("window_build", mono_now() - start);
  return result;
}

}  // namespace qm::diag
