/*
 * Measures this process's memory and CPU, stores each sample in a shared ring, and derives
 * warnings, summaries and events from them. vitals_passes keeps one VitalsSampler alive; each pass
 * reads the sources, appends the sample, checks the thresholds and returns the pause before the
 * next. The sampler's own members have no lock, so its passes must not overlap. The ring and the
 * attached and recording flags live in the shared diagnostic state, where other code sets and
 * reads them. The summary runs from within a pass and shares the per-metric warning limit.
 */
#include "diag/vitals.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>

#include "diag/diag_clock.h"
#include "diag/diag_state.h"
#include "diag/engine.h"
#include "diag/main_thread_watch.h"
#include "diag/session_identity.h"
#include "diag/session_marker.h"
#include "diag/text_format.h"
#include "diag/timing.h"
#include "platform/proc_info.h"
#include "util/record_table.h"
#include "util/repeating_task.h"

namespace qm::diag {
namespace {

constexpr std::string_view kTarget = QM_TARGET("diag::vitals");
constexpr std::uint64_t kRingWindowMs = 14'400'000;
// At the fastest cadence of one sample a second, four hours make 14400 samples, so the age limit
// normally acts first; this one bounds the ring when timestamps do not advance.
constexpr std::size_t kRingMaxSamples = 20'000;
constexpr auto kSummaryEvery = std::chrono::seconds(300);
constexpr auto kMarkerEvery = std::chrono::seconds(30);
constexpr auto kBreachWindow = std::chrono::seconds(900);
constexpr std::uint64_t kBaselineAfterMs = 600'000;
constexpr std::uint64_t kGrowthMb = 300;
constexpr std::uint64_t kRssMb = 600;
constexpr float kCpuPct = 25.0f;
constexpr std::uint32_t kCpuSamples = 3;
constexpr std::uint64_t kTickP95Ms = 250;
constexpr std::uint64_t kFreeGb = 2;
constexpr std::uint64_t kCostlyUs = 5000;
constexpr std::uint32_t kCostlyInARow = 5;
constexpr std::uint64_t kSlowNextUs = 2000;
constexpr std::uint64_t kFastCadenceUptimeMs = 180'000;
constexpr auto kIdleCadence = std::chrono::seconds(10);

VitalsState& ring() { return diag_state().vitals; }

std::string one_decimal(double value) { return fmt::format("{:.1f}", value); }

log::Field number_text(std::string name, std::string text) { return log::Field{std::move(name), std::move(text), false}; }

}  // namespace

// The same five keys are written out in vitals_sample_to_json, so a renamed key must change in
// both places.
const record::Codec& codec_for(record::Tag<VitalsSample>) {
  static const record::RecordCodec codec("VitalsSample", {record::required<&VitalsSample::ts>("ts"),
                                                          record::required<&VitalsSample::rss_mb>("rssMb"),
                                                          record::required<&VitalsSample::cpu_pct>("cpuPct"),
                                                          record::required<&VitalsSample::attached>("attached"),
                                                          record::required<&VitalsSample::recording>("recording")});
  return codec;
}

std::string vitals_sample_to_json(const VitalsSample& s) {
  // Doubled braces are literal ones to the formatter. float_shortest keeps the CPU figure valid
  // JSON, since it turns a value that is not finite into null.
  return fmt::format(R"({{"ts":{},"rssMb":{},"cpuPct":{},"attached":{},"recording":{}}})", s.ts, s.rss_mb,
                     float_shortest(s.cpu_pct), s.attached, s.recording);
}

std::optional<VitalsSample> vitals_ring_latest() {
  return ring().samples.with([](const std::deque<VitalsSample>& samples) -> std::optional<VitalsSample> {
    if (samples.empty()) return std::nullopt;
    return samples.back();
  });
}

std::vector<VitalsSample> vitals_ring_snapshot() {
  return ring().samples.with(
      [](const std::deque<VitalsSample>& samples) { return std::vector<VitalsSample>(samples.begin(), samples.end()); });
}

void vitals_ring_append(const VitalsSample& sample) {
  ring().samples.with([&](std::deque<VitalsSample>& samples) {
    samples.push_back(sample);
    // The comparison keeps the subtraction from wrapping for small timestamps. A sample with ts 0
    // therefore drops nothing by age, and is itself dropped once it is at the front and a normally
    // dated sample arrives.
    std::uint64_t cutoff = sample.ts > kRingWindowMs ? sample.ts - kRingWindowMs : 0;
    while (!samples.empty() && samples.front().ts < cutoff) samples.pop_front();
    while (samples.size() > kRingMaxSamples) samples.pop_front();
  });
}

void vitals_set_attached(bool attached) { ring().attached.store(attached); }
void vitals_set_recording(bool recording) { ring().recording.store(recording); }
bool vitals_recording() { return ring().recording.load(); }

VitalsSources vitals_system_sources() {
  struct CpuMeter {
    std::optional<std::chrono::nanoseconds> last_cpu;
    MonoTime last_wall{};
  };
  // Held by shared pointer so that copies of the read_self function go on from the same previous
  // reading.
  auto meter = std::make_shared<CpuMeter>();
  VitalsSources sources;
  sources.cpu_count = platform::logical_cpu_count();
  sources.read_self = [meter]() -> std::optional<SelfReading> {
    auto info = platform::process_info(platform::current_pid());
    if (!info) return std::nullopt;
    MonoTime now = mono_now();
    SelfReading reading{info->rss_bytes, 0.0};
    // CPU use is the CPU time spent between two readings over the wall time between them: 0.5 s in
    // 1 s is 50, and two fully busy threads give 200. The first reading has nothing to compare
    // with and reports 0.
    if (meter->last_cpu) {
      double wall = std::chrono::duration<double>(now - meter->last_wall).count();
      double cpu = std::chrono::duration<double>(info->cpu_time - *meter->last_cpu).count();
      if (wall > 0 && cpu > 0) reading.cpu_pct_of_one_cpu = cpu / wall * 100.0;
    }
    meter->last_cpu = info->cpu_time;
    meter->last_wall = now;
    return reading;
  };
  sources.heavy_scan = [] {
    HeavyScan scan;
    // Only processes we started (web content, ffmpeg, ...) count as ours;
    // a similar name elsewhere on the machine is somebody else's.
    scan.children_rss_mb = platform::descendants_rss_mb(platform::process_list(), platform::current_pid());
    // Keeps the largest free figure among the listed disks, not their sum; the shift by 30 rounds
    // down to whole GiB.
    for (const platform::DiskInfo& disk : platform::disk_list())
      scan.free_gb = std::max<std::uint64_t>(scan.free_gb, disk.available_bytes >> 30);
    return scan;
  };
  return sources;
}

VitalsSampler::VitalsSampler(DiagHost host, VitalsSources sources)
    : host_(std::move(host)), sources_(std::move(sources)) {
  // A count of 0 would make the CPU share in pass a division by zero.
  cpu_count_ = sources_.cpu_count == 0 ? 1 : sources_.cpu_count;
  // Both timers start now, so the first summary and the first marker refresh come one full
  // interval after construction.
  summary_timer_ = diag_clock().mono();
  marker_timer_ = summary_timer_;
}

void VitalsSampler::breach(const std::string& metric, std::vector<log::Field> fields) {
  MonoTime now = diag_clock().mono();
  auto it = breaches_.find(metric);
  if (it != breaches_.end() &&
      std::chrono::duration_cast<std::chrono::seconds>(now - it->second) < kBreachWindow)
    return;
  // The time is stored only when a warning is logged, so a lasting breach is repeated: breaches at
  // 0, 600 and 900 s log at 0 and 900. Each metric has its own time.
  breaches_[metric] = now;
  fields.insert(fields.begin(), log::F("metric", metric));
  log::emit(log::Level::Warn, kTarget, "vitals.breach", std::move(fields));
}

std::chrono::seconds VitalsSampler::pass() {
  MonoTime start = mono_now();
  std::optional<SelfReading> reading = sources_.read_self ? sources_.read_self() : std::nullopt;
  // Only the reading of the source is timed; the work of the pass itself does not count towards
  // the slow cadence.
  auto cost = std::chrono::duration_cast<std::chrono::microseconds>(mono_now() - start).count();
  return pass(reading, cost < 0 ? 0 : static_cast<std::uint64_t>(cost));
}

std::chrono::seconds VitalsSampler::pass(std::optional<SelfReading> reading, std::uint64_t sample_us) {
  // Without a reading the sample stays at zero and still goes through the pass, so the watchdog
  // step and the marker refresh keep running.
  VitalsSample sample;
  if (reading) {
    sample.ts = diag_clock().unix_ms();
    sample.rss_mb = reading->rss_bytes >> 20;
    // Converts from percent of one CPU to percent of the whole machine: 200 on 8 CPUs becomes 25.
    // The next line rounds to two decimals.
    double pct = std::clamp(reading->cpu_pct_of_one_cpu / static_cast<double>(cpu_count_), 0.0, 100.0);
    sample.cpu_pct = static_cast<float>(std::round(pct * 100.0) / 100.0);
    sample.attached = ring().attached.load();
    sample.recording = ring().recording.load();
  }

  // One cheap sample sets the count back to 0, so only five costly ones in a row switch to the
  // slow cadence. Nothing sets slow_ back, so the warning comes once per sampler.
  costly_ = sample_us > kCostlyUs ? costly_ + 1 : 0;
  if (costly_ >= kCostlyInARow && !slow_) {
    slow_ = true;
    log::emit(log::Level::Warn, kTarget,
              "vitals sampling is consistently too expensive on this box; dropping to the slow cadence for this "
              "session",
              {log::F("sample_us", sample_us), log::F("consecutive", costly_)});
  }

  main_thread_watch_step(host_);

  // The comma keeps value and time under the one condition. The strict comparison keeps the time
  // of the first sample that reached the peak, and updating before the summary lets the current
  // sample count.
  if (static_cast<double>(sample.rss_mb) > rss_peak_) rss_peak_ = static_cast<double>(sample.rss_mb), rss_peak_at_ = sample.ts;
  if (sample.cpu_pct > cpu_peak_) cpu_peak_ = sample.cpu_pct, cpu_peak_at_ = sample.ts;

  vitals_ring_append(sample);

  MonoTime now = diag_clock().mono();
  if (now - marker_timer_ >= kMarkerEvery) {
    // Set to now, not moved on by one interval, so a long stall is followed by a single write and
    // not by a series to catch up.
    marker_timer_ = now;
    session_marker_write();
  }

  std::uint64_t wall = diag_clock().unix_ms();
  std::uint64_t start_ms = process_start_ms();
  std::uint64_t uptime_ms = wall > start_ms ? wall - start_ms : 0;
  std::uint64_t uptime_min = uptime_ms / 60'000;

  // Taken once, on the first pass at ten minutes of uptime or later, so memory gained while
  // starting up is not counted as growth.
  if (!baseline_mb_ && uptime_ms >= kBaselineAfterMs) {
    baseline_mb_ = sample.rss_mb;
    log::emit(log::Level::Debug, kTarget, "vitals baseline captured", {log::F("baseline_mb", *baseline_mb_)});
  }
  if (baseline_mb_) {
    // Memory below the baseline counts as no growth. With a baseline of 250, a sample of 550 gives
    // 300, which already warns.
    std::uint64_t growth = sample.rss_mb > *baseline_mb_ ? sample.rss_mb - *baseline_mb_ : 0;
    if (growth >= kGrowthMb)
      breach("rss_growth", {log::F("value_mb", sample.rss_mb), log::F("baseline_mb", *baseline_mb_),
                            log::F("growth_mb", growth), log::F("uptime_min", uptime_min),
                            log::F("recording", sample.recording)});
  }
  if (sample.rss_mb >= kRssMb)
    breach("rss", {log::F("value_mb", sample.rss_mb), log::F("threshold_mb", kRssMb), log::F("uptime_min", uptime_min),
                   log::F("recording", sample.recording)});

  // Counts passes in a row; a single lower sample, or one taken while recording, starts it again
  // from 0. The count goes on past three, so the logged "samples" shows how long the load has
  // lasted.
  high_cpu_ = (sample.cpu_pct >= kCpuPct && !sample.recording) ? high_cpu_ + 1 : 0;
  // The threshold text is written out by hand and has to follow kCpuPct.
  if (high_cpu_ >= kCpuSamples)
    breach("cpu", {log::F("value_pct", one_decimal(sample.cpu_pct)), number_text("threshold_pct", "25.0"),
                   log::F("samples", high_cpu_), log::F("attached", sample.attached)});

  if (now - summary_timer_ >= kSummaryEvery) {
    summary_timer_ = now;
    summary(sample, uptime_ms, sample_us);
  }

  const bool busy = uptime_ms < kFastCadenceUptimeMs || sample.attached || sample.recording;
  // With no game and no recording nothing the samples watch changes fast: an
  // idle program is sampled (and its main thread pinged) every 10 s, under
  // the watchdog's 15 s, so an answered ping is never taken for a late one.
  if (!busy) return kIdleCadence;
  // A single sample above 2000 us only lengthens the next pause, while slow_ does so for good. The
  // idle pause is chosen first, so neither shortens it.
  if (slow_ || sample_us > kSlowNextUs) return std::chrono::seconds(5);
  return std::chrono::seconds(1);
}

void VitalsSampler::summary(const VitalsSample& sample, std::uint64_t uptime_ms, std::uint64_t sample_us) {
  MonoTime now = diag_clock().mono();
  // The timer is empty before the first summary, which therefore scans at once; a summary that
  // comes too early for a new scan reuses the last figures.
  if (!heavy_timer_ || now - *heavy_timer_ >= kSummaryEvery) {
    heavy_timer_ = now;
    if (sources_.heavy_scan) heavy_ = sources_.heavy_scan();
  }
  std::uint64_t tick_p95 = 0;
  // Before the first "tick_live" span the figure stays 0 and cannot warn. The histogram covers the
  // whole run, not just the time since the last summary.
  if (auto stats = timing_span_stats_of("tick_live")) tick_p95 = span_p95_ms(*stats);
  if (tick_p95 >= kTickP95Ms)
    breach("tick_p95", {log::F("value_ms", tick_p95), log::F("threshold_ms", kTickP95Ms)});
  if (heavy_.free_gb > 0 && heavy_.free_gb < kFreeGb)
    breach("free_disk", {log::F("value_gb", heavy_.free_gb), log::F("threshold_gb", kFreeGb)});

  log::emit(log::Level::Info, kTarget, "vitals",
            {log::F("rss_mb", sample.rss_mb), log::F("rss_peak_mb", static_cast<std::uint64_t>(rss_peak_)),
             log::F("rss_peak_at", utc_display(rss_peak_at_)), log::F("cpu_pct", one_decimal(sample.cpu_pct)),
             log::F("cpu_peak_pct", one_decimal(cpu_peak_)), log::F("cpu_peak_at", utc_display(cpu_peak_at_)),
             log::F("children_rss_mb", heavy_.children_rss_mb), log::F("free_gb", heavy_.free_gb),
             log::F("attached", sample.attached), log::F("recording", sample.recording),
             log::F("tick_p95_ms", tick_p95), log::F("uptime_min", uptime_ms / 60'000),
             log::F("sampler_us", sample_us)});

  // Peaks cover the time since the previous summary, so they start over once they are logged.
  cpu_peak_ = 0;
  cpu_peak_at_ = 0;
  engine_watchdog_check();
  // Each callback is tested before it is called, because calling an empty std::function throws.
  if (host_.has_webview_window && host_.has_webview_window() && host_.emit) {
    // A reading that is no number has no JSON text: that sample is not sent.
    if (std::isfinite(sample.cpu_pct)) host_.emit(kVitalsEvent.name, record::interface_text(sample));
  }
  rss_peak_ = 0;
  rss_peak_at_ = 0;
}

RepeatingTask::PacedPass vitals_passes(DiagHost host) {
  // Copies of the returned pass share this sampler, so peaks, timers and the baseline carry over
  // from one pass to the next.
  auto sampler = std::make_shared<VitalsSampler>(std::move(host), vitals_system_sources());
  return [sampler] { return std::optional<RepeatingTask::Pause>(sampler->pass()); };
}

}  // namespace qm::diag
