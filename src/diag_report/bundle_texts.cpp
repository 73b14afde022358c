/*
 * Gathers the state of the session and the machine and formats it as two plain-text reports. The
 * two input functions read the running program into plain structs, and the two text functions take
 * their data from those structs, so a report can be formatted from inputs filled in by hand.
 * Summary sections with nothing to show are left out, while its header lines appear in every
 * report. The flight records are condensed into the few most frequent warnings and errors.
 */
#include "diag_report/bundle_texts.h"

#include <algorithm>

#include "diag/diag_clock.h"
#include "diag/diag_init.h"
#include "diag/session_identity.h"
#include "diag/text_format.h"
#include "reader/core/game_process.h"
#include "util/utf8.h"

namespace qm::diag {
namespace {

constexpr std::size_t kTopWarnings = 5;
constexpr std::size_t kSampleLineChars = 300;

// Pads the label to 16 columns so that the values line up: "uptime:" is followed by nine spaces.
void line(std::string& out, std::string_view label, std::string_view value) {
  out += fmt::format("{:<16}{}\n", label, value);
}

// The key is the message with its digits masked and serves for matching; the sample is the full
// line of the first record in the group and serves for printing.
struct WarningGroup {
  std::string key;
  std::string sample;
  std::uint64_t count = 0;
};

std::vector<WarningGroup> top_warnings(const std::vector<FlightRecord>& records) {
  std::vector<WarningGroup> groups;
  for (const FlightRecord& r : records) {
    if (r.level != "WARN" && r.level != "ERROR") continue;
    // Records from these two diagnostics targets are not counted, so they cannot take up places in
    // the list.
    if (r.target == QM_TARGET("diag") || r.target == QM_TARGET("diag::bundle")) continue;
    std::string key = r.msg;
    // Masking digits merges messages that differ only in numbers: "retry 12" and "retry 13" both
    // become "retry ##". The digit count still matters, so "retry 9" becomes "retry #" and forms
    // its own group.
    std::replace_if(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }, '#');
    auto it = std::find_if(groups.begin(), groups.end(), [&](const WarningGroup& g) { return g.key == key; });
    if (it == groups.end()) {
      // Fields go into the sample but not the key: records that differ only in field values share
      // a group, shown with the first one's values.
      std::string sample = fmt::format("{} {} {}", utc_display(r.ts), r.level, r.msg);
      for (const auto& [name, value] : r.fields) sample += fmt::format(" {}={}", name, value);
      groups.push_back({std::move(key), std::move(sample), 1});
    } else {
      ++it->count;
    }
  }
  // Equal counts fall back to the sample text, so the same records give the same order.
  std::stable_sort(groups.begin(), groups.end(), [](const WarningGroup& a, const WarningGroup& b) {
    return a.count != b.count ? a.count > b.count : a.sample < b.sample;
  });
  if (groups.size() > kTopWarnings) groups.resize(kTopWarnings);
  return groups;
}

}  // namespace

std::string bundle_summary_text(const SummaryInputs& in) {
  std::string out = "SUMMARY\n=======\n\n";
  line(out, "generated:", utc_display(in.now_ms));
  line(out, "product:", "rarivuzaz");
  line(out, "version:", kAppVersion);
  line(out, "platform:", "linux");
  line(out, "build:", "release");
  line(out, "session:", in.session_id.value_or("unknown"));
  // Both times are unsigned, so a clock set back to before the start would wrap to a huge number;
  // the uptime is 0 then. 150,000 ms prints as 2 min.
  std::uint64_t uptime = in.now_ms > in.process_start_ms ? in.now_ms - in.process_start_ms : 0;
  line(out, "uptime:", fmt::format("{} min", uptime / 60'000));
  line(out, "first run:", in.first_run ? "true" : "false");
  line(out, "crash reports:", in.crash ? "YES (see 03-crash/)" : "none");

  if (in.previous) {
    out += fmt::format("\nPREVIOUS RUN DID NOT EXIT CLEANLY\n  version {}, pid {}, survived ~{}s, first run: {}\n",
                       in.previous->app_version, in.previous->pid, prev_session_lifetime_s(*in.previous),
                       in.previous->first_run);
  }
  if (in.latest_vitals) {
    out += fmt::format("\nLATEST VITALS\n  rss {} MB, cpu {:.1f}%, attached {}, recording {}\n",
                       in.latest_vitals->rss_mb, in.latest_vitals->cpu_pct, in.latest_vitals->attached,
                       in.latest_vitals->recording);
  }
  if (!in.spans.empty()) {
    out += "\nTIMINGS (p95 / max / over-budget count)\n";
    // The maximum is kept in microseconds and cut to whole milliseconds: 1,999 prints as 1.
    for (const auto& [name, stats] : in.spans)
      out += fmt::format("  {:<24} p95 {:>6} ms   max {:>6} ms   over {:>4}   n={}\n", name, span_p95_ms(stats),
                         stats.max_us / 1000, stats.over_budget, stats.count);
  }
  std::vector<WarningGroup> warnings = top_warnings(in.flight);
  if (!warnings.empty()) {
    out += "\nTOP WARNINGS THIS SESSION\n";
    // Samples are shortened only here; grouping and sorting have already used them at full length.
    for (const WarningGroup& g : warnings)
      out += fmt::format("  [{}x] {}\n", g.count, utf8_prefix(g.sample, kSampleLineChars));
  }
  if (!in.store_available) out += "\nNOTE: the app store was unavailable this session (see the log).\n";
  return out;
}

std::string bundle_system_text(const SystemInputs& in) {
  std::string out = "SYSTEM\n======\n\n";
  out += "os:        linux x86_64\n";
  out += fmt::format("os version: {}\n", in.os_version.empty() ? "?" : in.os_version);
  out += fmt::format("kernel:     {}\n", in.kernel.empty() ? "?" : in.kernel);
  out += fmt::format("cpus:       {}\n", in.cores);
  out += fmt::format("total ram:  {} MB\n", in.memory.total_bytes / 1'048'576);
  out += fmt::format("free ram:   {} MB\n", in.memory.available_bytes / 1'048'576);
  out += "\ndisks:\n";
  // Shifting by 30 divides by 1,073,741,824 and drops the remainder, so a disk with slightly less
  // than that free shows 0 GB.
  for (const platform::DiskInfo& disk : in.disks)
    out += fmt::format("  {:<24} {:>6} GB free of {:>6} GB\n", disk.mount_point, disk.available_bytes >> 30,
                       disk.total_bytes >> 30);
  out += fmt::format("\ndeadlock running: {}\n", in.game_running);
  return out;
}

SummaryInputs bundle_summary_inputs(store::AppStore* store, bool crash) {
  SummaryInputs in;
  in.now_ms = diag_clock().unix_ms();
  in.crash = crash;
  // Only the presence of the store is recorded; the summary adds its closing note when the pointer
  // is null.
  in.store_available = store != nullptr;
  // An empty id leaves the field unset, which the summary prints as "unknown".
  if (!current_session_id().empty()) in.session_id = current_session_id();
  in.process_start_ms = process_start_ms();
  // The flag's value is read only if it has been set; until then the report says false.
  in.first_run = first_run_flag_set() && first_run_flag();
  in.previous = previous_session_get();
  in.latest_vitals = vitals_ring_latest();
  in.spans = timing_span_stats();
  in.flight = flight_recorder_snapshot();
  return in;
}

SystemInputs bundle_system_inputs() {
  SystemInputs in;
  in.os_version = platform::os_long_version();
  in.kernel = platform::kernel_version();
  in.cores = platform::physical_core_count();
  in.memory = platform::memory_info();
  in.disks = platform::disk_list();
  // The same rule as the reader: a stray process of that name is not the game.
  in.game_running = reader::game_process_find().has_value();
  return in;
}

}  // namespace qm::diag
