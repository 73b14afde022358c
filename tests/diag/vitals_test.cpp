/*
 * Drives the vitals sampler by hand: a test moves the clock, feeds in a memory and processor
 * reading together with the cost of taking it, and looks at what comes out. A pass stores a sample
 * in the ring, checks the limits and returns the wait until the next pass; every five minutes it
 * also logs a summary and sends an event to the window. Breaches are read from captured log lines.
 * The ring, the span statistics and the attached and recording flags are reached through free
 * functions, so they are not tied to one sampler.
 */
#include "diag/main_thread_watch.h"
#include "diag/session_identity.h"
#include "diag/session_marker.h"
#include "diag/timing.h"
#include "diag/vitals.h"
#include "diag_test_support.h"

namespace qm::diag {
namespace {

namespace fs = std::filesystem;

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr std::uint64_t MiB = 1024 * 1024;

class Vitals : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session starts at the clock's present time, and uptime is counted from there.
    set_session_identity("00000000000000aa-00000000000000bb", clock.clock.unix_ms(), false);
    // Runs the task at once on the calling thread, so its effects are visible as soon as a pass
    // returns.
    host.post_to_main = [](std::function<void()> task) {
      task();
      return true;
    };
    host.has_webview_window = [this] { return window; };
    host.emit = [this](std::string_view name, std::string_view text) {
      // Kept both parsed and as raw text, because parsing would hide the exact key order and
      // number format.
      emitted.emplace_back(std::string(name), Json::parse(text));
      emitted_texts.emplace_back(text);
    };
    // Readings are given in percent of one processor and halved here, so 50 stands for 25 % of the
    // machine.
    sources.cpu_count = 2;
    sources.heavy_scan = [this] {
      ++heavy_scans;
      return scan;
    };
  }
  // Moves the clock first, then runs one pass at the new time. The cost is in microseconds, and
  // the result is the wait before the next pass.
  std::chrono::seconds step(VitalsSampler& s, std::uint64_t rss_mb, double cpu_one = 0, std::uint64_t cost = 100,
                            seconds after = seconds(1)) {
    clock.advance(after);
    return s.pass(SelfReading{rss_mb * MiB, cpu_one}, cost);
  }
  std::vector<test::Captured> breaches(const std::string& metric) {
    std::vector<test::Captured> out;
    for (auto& e : pipeline.capture->with_message("vitals.breach"))
      if (e.field("metric") == metric) out.push_back(e);
    return out;
  }


  test::ScopedDataDir data;
  test::ScopedClock clock;
  test::ScopedPipeline pipeline;
  DiagHost host;
  VitalsSources sources;
  // 12 MB used by child processes and 40 GB of free disk, enough to stay clear of the disk rule.
  HeavyScan scan{12, 40};
  int heavy_scans = 0;
  bool window = true;
  std::vector<std::pair<std::string, Json>> emitted;
  std::vector<std::string> emitted_texts;
};

TEST_F(Vitals, SampleJsonAndCpuRounding) {
  // The float is printed in its short form, not with the digits a widening to double would add,
  // and a whole number keeps its ".0".
  EXPECT_EQ(vitals_sample_to_json({1, 2, 12.34f, true, false}),
            R"({"ts":1,"rssMb":2,"cpuPct":12.34,"attached":true,"recording":false})");
  EXPECT_EQ(vitals_sample_to_json({0, 0, 7.0f, false, false}),
            R"({"ts":0,"rssMb":0,"cpuPct":7.0,"attached":false,"recording":false})");

  VitalsSampler sampler(host, sources);
  step(sampler, 100, 49.375);  // two processors: 24.6875 % of the machine
  EXPECT_FLOAT_EQ(vitals_ring_latest()->cpu_pct, 24.69f);
  // Half of 500 would be 250 %, so the value is held at 100.
  step(sampler, 100, 500);
  EXPECT_FLOAT_EQ(vitals_ring_latest()->cpu_pct, 100.0f);
  clock.advance(seconds(1));
  sampler.pass(std::nullopt, 100);  // this process missing from the table
  VitalsSample missing = *vitals_ring_latest();
  // Without a reading the sample is all zeros, its time included, although the clock is well past
  // zero.
  EXPECT_EQ(missing.ts, 0u);
  EXPECT_EQ(missing.rss_mb, 0u);
}

TEST_F(Vitals, MemoryRulesAndTheirBreachWindow) {
  VitalsSampler sampler(host, sources);
  step(sampler, 599);
  EXPECT_TRUE(breaches("rss").empty());
  // The limit itself already counts as a breach.
  step(sampler, 600);
  ASSERT_EQ(breaches("rss").size(), 1u);
  EXPECT_EQ(breaches("rss")[0].field("threshold_mb"), "600");
  EXPECT_EQ(breaches("rss")[0].target, QM_TARGET("diag::vitals"));
  // The breach was at 2 s of uptime and this pass is at 901 s, one second too early for a new
  // report. It is also the first pass beyond ten minutes, so it sets the baseline to 700.
  step(sampler, 700, 0, 100, seconds(899));  // 899 s after the breach
  EXPECT_EQ(breaches("rss").size(), 1u);
  step(sampler, 700);  // 900 s
  EXPECT_EQ(breaches("rss").size(), 2u);

  // The baseline comes at 10 minutes of uptime (here already past).
  ASSERT_TRUE(sampler.baseline_mb());
  EXPECT_EQ(*sampler.baseline_mb(), 700u);
  step(sampler, 700 + 299);
  EXPECT_TRUE(breaches("rss_growth").empty());
  // 1000 - 700 = 300 MB reaches the growth limit, while 299 in the step before did not.
  step(sampler, 700 + 300);
  ASSERT_EQ(breaches("rss_growth").size(), 1u);
  EXPECT_EQ(breaches("rss_growth")[0].field("growth_mb"), "300");
  EXPECT_EQ(breaches("rss").size(), 2u);  // rss keeps its own window
}

TEST_F(Vitals, NoBaselineBeforeTenMinutes) {
  VitalsSampler sampler(host, sources);
  step(sampler, 100);
  // Uptime is now 591 s; the ten seconds of the next step bring it to 601 and past the ten-minute
  // mark.
  step(sampler, 500, 0, 100, seconds(590));
  EXPECT_FALSE(sampler.baseline_mb());
  step(sampler, 500, 0, 100, seconds(10));
  EXPECT_EQ(sampler.baseline_mb(), 500u);
}

TEST_F(Vitals, CpuRuleNeedsThreeHighSamplesOutsideRecording) {
  VitalsSampler sampler(host, sources);
  step(sampler, 10, 50);
  step(sampler, 10, 50);
  vitals_set_recording(true);
  // This would be the third high sample in a row, but work done while recording is not held
  // against the program.
  step(sampler, 10, 50);  // taken while recording: the count starts again
  vitals_set_recording(false);
  step(sampler, 10, 50);
  step(sampler, 10, 50);
  EXPECT_TRUE(breaches("cpu").empty());
  step(sampler, 10, 50);  // exactly 25.0 %
  auto cpu = breaches("cpu");
  ASSERT_EQ(cpu.size(), 1u);
  EXPECT_EQ(cpu[0].field("value_pct"), "25.0");
  EXPECT_EQ(cpu[0].field("samples"), "3");
  EXPECT_EQ(cpu[0].field("threshold_pct"), "25.0");
}

TEST_F(Vitals, CostAndCadence) {
  VitalsSampler sampler(host, sources);
  EXPECT_EQ(step(sampler, 10), seconds(1));  // the first three minutes
  EXPECT_EQ(step(sampler, 10, 0, 2001), seconds(5));
  // Five passes in a row above 5000 µs make the sampler slow. The pass at exactly 5000 breaks the
  // first run after four, so five more are needed.
  for (int i = 0; i < 4; ++i) step(sampler, 10, 0, 5001);
  step(sampler, 10, 0, 5000);  // exactly 5000 µs is not costly
  for (int i = 0; i < 4; ++i) step(sampler, 10, 0, 5001);
  EXPECT_FALSE(sampler.slow());
  step(sampler, 10, 0, 5001);
  EXPECT_TRUE(sampler.slow());
  // Another costly pass must not log the message again.
  step(sampler, 10, 0, 5001);
  EXPECT_EQ(pipeline.capture->count(
                "vitals sampling is consistently too expensive on this box; dropping to the slow cadence for this "
                "session"),
            1u);
  // A cheap pass does not bring the fast cadence back; the sampler stays slow.
  EXPECT_EQ(step(sampler, 10), seconds(5));

  // Past the first minutes: every 10 s with no game and no recording.
  VitalsSampler fresh(host, sources);
  clock.advance(minutes(3));
  EXPECT_EQ(step(fresh, 10), seconds(10));
  vitals_set_attached(true);
  EXPECT_EQ(step(fresh, 10), seconds(1));
  vitals_set_attached(false);
  vitals_set_recording(true);
  EXPECT_EQ(step(fresh, 10), seconds(1));
  // The flag outlives the sampler, so it is put back for later tests.
  vitals_set_recording(false);
}

TEST_F(Vitals, RingKeepsFourHoursAndAtMostTwentyThousand) {
  // One sample per millisecond; the 100 beyond the limit push out the oldest, which moves the
  // front to 1'000'100.
  for (std::uint64_t i = 0; i < 20'100; ++i) vitals_ring_append({1'000'000 + i, 1, 0, false, false});
  auto all = vitals_ring_snapshot();
  ASSERT_EQ(all.size(), 20'000u);
  EXPECT_EQ(all.front().ts, 1'000'100u);
  // 14'400'000 ms are four hours. Measured from this sample, the previous last one is exactly at
  // the limit and stays, and everything before it goes.
  vitals_ring_append({1'020'099 + 14'400'000, 1, 0, false, false});
  all = vitals_ring_snapshot();
  EXPECT_EQ(all.front().ts, 1'020'099u);  // exactly four hours older survives
  EXPECT_EQ(all.size(), 2u);
}

TEST_F(Vitals, SummaryEveryFiveMinutesWithEventAndRules) {
  scan.free_gb = 1;
  timing_span_record("tick_live", milliseconds(250), milliseconds(300));
  VitalsSampler sampler(host, sources);
  // At 299 s the summary is not yet due, but the 200 MB seen here come back in it as the peak.
  step(sampler, 200, 10, 100, seconds(299));
  EXPECT_EQ(pipeline.capture->count("vitals"), 0u);
  step(sampler, 150, 30);
  auto summaries = pipeline.capture->with_message("vitals");
  ASSERT_EQ(summaries.size(), 1u);
  const auto& s = summaries[0];
  EXPECT_EQ(s.field("rss_mb"), "150");
  EXPECT_EQ(s.field("rss_peak_mb"), "200");
  // 30 % of one processor is 15 % of two.
  EXPECT_EQ(s.field("cpu_pct"), "15.0");
  EXPECT_EQ(s.field("cpu_peak_pct"), "15.0");
  EXPECT_EQ(s.field("children_rss_mb"), "12");
  EXPECT_EQ(s.field("free_gb"), "1");
  EXPECT_EQ(s.field("tick_p95_ms"), "300");
  EXPECT_EQ(s.field("uptime_min"), "5");
  // The costly scan runs with the summary and not on the pass before it.
  EXPECT_EQ(heavy_scans, 1);
  EXPECT_EQ(breaches("tick_p95").size(), 1u);
  EXPECT_EQ(breaches("free_disk").size(), 1u);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].first, "vitals");
  EXPECT_EQ(emitted[0].second["rssMb"], 150);
  // The time is the clock's start plus the 300 seconds stepped so far.
  EXPECT_EQ(emitted_texts[0], R"({"ts":1760000300000,"rssMb":150,"cpuPct":15.0,"attached":false,"recording":false})");

  // Without a window the summary is still logged and the scan still runs, but the event is left
  // out.
  window = false;
  scan.free_gb = 2;
  step(sampler, 150, 0, 100, seconds(300));
  EXPECT_EQ(pipeline.capture->count("vitals"), 2u);
  EXPECT_EQ(emitted.size(), 1u);  // no window, no event
  EXPECT_EQ(heavy_scans, 2);

  // The marker was refreshed along the way.
  EXPECT_TRUE(fs::exists(data.logs() / "session.active"));
}

// The 95th percentile of 20 spans is the 19th. The lower bucket holds 18, so the answer lies in
// the next one, whose bound of 2.5 ms is lowered to the largest span seen: 2.4 ms, cut to 2.
TEST(SpanP95, FromTheHistogram) {
  SpanStats stats;
  EXPECT_EQ(span_p95_ms(stats), 0u);
  stats.count = 20;
  stats.buckets[3] = 18;  // up to 1 ms
  stats.buckets[4] = 2;   // up to 2.5 ms
  stats.max_us = 2'400;
  EXPECT_EQ(span_p95_ms(stats), 2u);
  stats.max_us = 1'700;
  EXPECT_EQ(span_p95_ms(stats), 1u);
  SpanStats slow;
  slow.count = 2;
  // The last bucket has no upper bound, so the largest span stands in for it.
  slow.buckets[18] = 2;
  slow.max_us = 75'000'000;
  EXPECT_EQ(span_p95_ms(slow), 75'000u);
}

}  // namespace
}  // namespace qm::diag
