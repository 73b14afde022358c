// A support bundle over three 100 MB session logs, against `zip -6` of the
// same three files, in the same run. Prints the ratio (target: at most 1.5)
// and how far the bundle raises the process's peak memory (target: flat,
// whatever the logs' size: a few MiB, not the logs).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diag_report/bundle.h"
#include "support/fastest_runs.h"
#include "support/scoped_env.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLogBytes = 100'000'000;
constexpr std::size_t kSmallLogBytes = 10'000'000;

// Lines as the session log writes them, a few with something to scrub.
std::string log_text(std::uint32_t seed, std::size_t bytes) {
  // The tables hold five and six entries, matching the `% 5` and `% 6` that index them below; a
  // changed table needs its modulus changed too.
  static const char* const kLevels[] = {"info", "debug", "warn", "info", "trace"};
  static const char* const kTargets[] = {"net", "capture", "ingest", "live", "store", "ui"};
  std::string text;
  // The loop tests the size only before a line is added, so the text ends up to one line past
  // `bytes`. The spare 256 bytes hold that line without regrowing and copying a text of 100 MB.
  text.reserve(bytes + 256);
  std::uint32_t state = seed;
  // A linear congruential step that wraps modulo 2^32. Each seed gives its own sequence, so the
  // three logs differ from one another.
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (std::uint64_t line = 0; text.size() < bytes; ++line) {
    const std::uint32_t r = next();
    text += fmt::format("2025-10-09 08:{:02}:{:02}.{:03} [{}] {}: ", (line / 60000) % 60, (line / 1000) % 60,
                        line % 1000, kLevels[r % 5], kTargets[(r >> 3) % 6]);
    // One draw picks level, target and line form. Three of the sixteen values give a line with a
    // token or a home path, the other thirteen a plain tick line.
    switch ((r >> 8) % 16) {
      case 0: text += fmt::format("GET /api/v1/matches/{}?token=t{:08x}&page=2 took {} ms\n", next() % 90000000, next(), r % 900); break;
      case 1: text += fmt::format("x-app-token: {:08x}{:08x}\n", next(), next()); break;
      case 2: text += fmt::format("opened /home/player/.local/share/clips/{:08x}.mp4\n", next()); break;
      default:
        text += fmt::format("tick {} players {} region {:x} read {} bytes in {} us\n", line, r % 12, next(), next() % 65536,
                            r % 4000);
    }
  }
  return text;
}

struct World {
  // Members are built in this order: the folder must exist before LOCALAPPDATA points at it, and
  // the paths below derive from it.
  qm::test::TempDir root;
  qm::test::ScopedEnv local{"LOCALAPPDATA", root.path().string()};
  fs::path logs = root.path() / "quillmarsh-companion" / "logs";
  fs::path bundles = root.path() / "bundles";
  std::vector<fs::path> files;

  explicit World(std::size_t log_bytes) {
    fs::create_directories(logs);
    fs::create_directories(bundles);
    for (int day = 1; day <= 3; ++day) {
      files.push_back(logs / fmt::format("rarivuzaz-2025100{}-000000-aaaaaaaa.log", day));
      // Text and stream are temporaries, gone at the end of this statement, so only one log is in
      // memory at a time and the file is closed before anything reads it.
      std::ofstream(files.back(), std::ios::binary) << log_text(static_cast<std::uint32_t>(day), log_bytes);
    }
  }
  void clear_bundles() {
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(bundles, ec)) fs::remove(entry.path(), ec);
  }
};

World& world() {
  // Built on the first call, so the logs are written once, outside the timed loops, and stay until
  // the program exits.
  static World w(kLogBytes);
  return w;
}

void BM_SupportBundle(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    auto written = qm::diag::bundle_write(w.bundles, nullptr);
    if (!written) state.SkipWithError(written.error().c_str());
    // Deleting the bundle is left out of the time.
    state.PauseTiming();
    w.clear_bundles();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SupportBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_Zip6SameFiles(benchmark::State& state) {
  World& w = world();
  const std::string out = (w.bundles / "reference.zip").string();
  for (auto _ : state) {
    // `-j` stores the bare file names. The archive must be gone before the next round, because zip
    // updates an existing archive instead of starting a new one.
    std::vector<std::string> argv{"zip", "-6", "-q", "-j", out};
    for (const fs::path& file : w.files) argv.push_back(file.string());
    if (!qm::bench::tool_run(argv)) state.SkipWithError("zip failed");
    state.PauseTiming();
    w.clear_bundles();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Zip6SameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// Kibibytes of the status line `name` ("VmHWM:", "VmRSS:") of this process.
long status_kib(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(name)) return std::stol(line.substr(name.size()));
  // No line with that name, or no readable status file.
  return -1;
}

// How far one bundle raises the peak resident size above what was resident.
double bundle_peak_rise_mib(World& w) {
  // The temporary stream is flushed and closed at the end of this statement, so the reset takes
  // effect before the next line reads the peak.
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak restarts from the resident size
  const long before = status_kib("VmHWM:");
  auto written = qm::diag::bundle_write(w.bundles, nullptr);
  const long peak = status_kib("VmHWM:");
  w.clear_bundles();
  // The peak never falls during the bundle, so a real rise is zero or more and -1 can stand for a
  // failed measurement.
  if (!written || before < 0 || peak < 0) return -1;
  return static_cast<double>(peak - before) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  double small_rise = 0;
  {
    // The block ends this world, with its folder and its setting of LOCALAPPDATA, before the large
    // world sets its own.
    World small(kSmallLogBytes);
    small_rise = bundle_peak_rise_mib(small);
  }
  // `world()` runs before the function body, so the memory used to write the large logs is not
  // counted in the rise.
  const double rise = bundle_peak_rise_mib(world());
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& fastest = reporter.fastest;
  // A benchmark filter on the command line can leave out either side; then there is no ratio to
  // print.
  if (fastest.contains("BM_SupportBundle") && fastest.contains("BM_Zip6SameFiles"))
    std::printf("ratio bundle / zip -6 of the same three logs: %.2fx (goal <= 1.5)\n",
                fastest.at("BM_SupportBundle") / fastest.at("BM_Zip6SameFiles"));
  // The second set of logs is a tenth of the first, so a bundle that streams shows two rises of
  // about the same size.
  std::printf("peak memory rise of one bundle over three %zu MB logs: %+.1f MiB, over three %zu MB logs: %+.1f MiB "
              "(goal: flat, not the logs' size)\n",
              kLogBytes / 1'000'000, rise, kSmallLogBytes / 1'000'000, small_rise);
}
