// Finding the bans in a 50 MB (decompressed) replay against decompressing
// the same file with lbzip2, the parallel bzip2 a user would pick, on the
// same 4 processors (goal: at most 1.0x its time); held to one processor,
// against bunzip2 there (about its time), with the one-thread decoder beside
// them. The processors are the first of those this program was given (its
// own affinity), never the machine's first ones, and both sides of a ratio
// run on the same ones. The replay is generated at start-up: ordinary
// packets up to just under the scan's cap, then one large packet whose last
// network message carries the bans, so the whole file must be read.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "demo_writer.h"
#include "support/fastest_runs.h"
#include "reader/replay/ban_scan.h"
#include "reader/replay/decompress.h"

namespace {

using qm::fixture::ByteVec;

constexpr std::size_t kDemoSize = 50u << 20;

// Entity-update-like payloads: mostly unchanged (zero) bytes between small
// deltas, compressing about as well as real demo packets (some 3:1).
ByteVec payload(std::mt19937& rng, std::size_t size) {
  ByteVec out(size);
  for (auto& b : out) b = rng() % 3 == 0 ? static_cast<std::uint8_t>(rng() & rng()) : 0;
  return out;
}

qm::fixture::NetMessages chatter(std::mt19937& rng, std::size_t bytes) {
  qm::fixture::NetMessages messages;
  for (std::size_t written = 0; written < bytes;) {
    const std::size_t size = 20 + rng() % 400;
    messages.add(static_cast<std::uint32_t>(1 + rng() % 300), payload(rng, size));
    written += size + 3;
  }
  return messages;
}

ByteVec generate_demo() {
  std::mt19937 rng(42);
  qm::fixture::DemoWriter demo;
  std::uint32_t tick = 0;
  while (demo.bytes().size() < qm::reader::kBanScanCap - (256u << 10)) {
    switch (rng() % 4) {
      case 0: demo.frame(4 + rng() % 3, ++tick, payload(rng, 2000 + rng() % 20000)); break;
      case 1: demo.packet(chatter(rng, 8000), true); break;
      default: demo.packet(chatter(rng, 16000)); break;
    }
  }
  qm::fixture::NetMessages last = chatter(rng, kDemoSize - demo.bytes().size() - 64);
  last.add(366, qm::fixture::banned_heroes_message({12, 48, 7, 19}, true));
  demo.packet(last);
  return demo.bytes();
}

class FileSource : public qm::reader::ByteSource {
 public:
  explicit FileSource(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~FileSource() override {
    if (file_) std::fclose(file_);
  }
  qm::Result<std::size_t> read(std::uint8_t* out, std::size_t max) override {
    if (!file_) return qm::Err("cannot open the replay file");
    return std::fread(out, 1, max, file_);
  }

 private:
  std::FILE* file_;
};

const std::string& replay_file() {
  static const std::string path = [] {
    const ByteVec demo = generate_demo();
    const ByteVec compressed = qm::fixture::bzip2_compress(demo);
    const auto file = std::filesystem::temp_directory_path() / "qm-bench-replay.dem.bz2";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(compressed.data()), static_cast<std::streamsize>(compressed.size()));
    std::printf("replay: %zu bytes of demo, %zu compressed\n", demo.size(), compressed.size());
    return file.string();
  }();
  return path;
}

// Processor time of all the process's threads so far.
double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](timeval t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The processors this program was given when it started.
const cpu_set_t& given_processors() {
  static const cpu_set_t given = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) CPU_SET(0, &set);
    return set;
  }();
  return given;
}

unsigned given_count() { return static_cast<unsigned>(CPU_COUNT(&given_processors())); }

// Holds the calling thread, and the threads and programs it starts after,
// to the first `count` of the given processors while it lives.
class HeldProcessors {
 public:
  explicit HeldProcessors(unsigned count) {
    ::sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t held;
    CPU_ZERO(&held);
    for (unsigned cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
      if (CPU_ISSET(cpu, &given_processors())) {
        CPU_SET(cpu, &held);
        ++taken;
      }
    ::sched_setaffinity(0, sizeof held, &held);
  }
  ~HeldProcessors() { ::sched_setaffinity(0, sizeof before_, &before_); }
  HeldProcessors(const HeldProcessors&) = delete;
  HeldProcessors& operator=(const HeldProcessors&) = delete;

 private:
  cpu_set_t before_;
};

// The scan with `decoders` decoding threads (0: the one-thread decoder;
// none given: as many as it has processors), all its threads on
// `processors` of the given processors.
void scan_for_bans(benchmark::State& state, std::optional<unsigned> decoders, unsigned processors) {
  const std::string& path = replay_file();
  const HeldProcessors held(processors);
  double cpu = 0;
  for (auto _ : state) {
    const double cpu_before = process_cpu_ms();
    FileSource file(path);
    auto demo = decoders ? qm::reader::bzip2_source(file, *decoders) : qm::reader::bzip2_source(file);
    auto bans = qm::reader::scan_demo_for_bans(*demo);
    if (!bans || !*bans || (*bans)->size() != 4) state.SkipWithError("the bans were not found");
    demo.reset();
    cpu += process_cpu_ms() - cpu_before;
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

// As the program runs it: 4 decoders on 4 processors, the one-thread
// decoder on one. Beside them, one decoder thread sharing one processor with
// the reader, the way the scan no longer runs there.
void BM_ScanForBans4Processors(benchmark::State& state) { scan_for_bans(state, std::nullopt, 4); }
void BM_ScanForBans1Processor(benchmark::State& state) { scan_for_bans(state, std::nullopt, 1); }
void BM_ScanForBans1ProcessorOneDecoderThread(benchmark::State& state) { scan_for_bans(state, 1, 1); }
BENCHMARK(BM_ScanForBans4Processors)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4)->UseRealTime();
BENCHMARK(BM_ScanForBans1Processor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4)->UseRealTime();
BENCHMARK(BM_ScanForBans1ProcessorOneDecoderThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(4)
    ->UseRealTime();

// A decompressing program on `processors` of the given processors.
void program_run(benchmark::State& state, const std::string& command, unsigned processors) {
  const HeldProcessors held(processors);
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
  }
}

void BM_Lbzip2Program4Processors(benchmark::State& state) {
  program_run(state, "lbzip2 -d -c -n 4 '" + replay_file() + "' > /dev/null", 4);
}
void BM_Bunzip2Program1Processor(benchmark::State& state) {
  program_run(state, "bunzip2 -c '" + replay_file() + "' > /dev/null", 1);
}
BENCHMARK(BM_Lbzip2Program4Processors)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4)->UseRealTime();
BENCHMARK(BM_Bunzip2Program1Processor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  replay_file();
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  const double lbzip = fastest["BM_Lbzip2Program4Processors"], bunzip = fastest["BM_Bunzip2Program1Processor"];
  const double four = fastest["BM_ScanForBans4Processors"];
  if (given_count() < 4)
    std::printf("this program was given %u processors: the 4-processor runs share them\n", given_count());
  if (four > 0 && lbzip > 0 && bunzip > 0) {
    const double one = fastest["BM_ScanForBans1Processor"];
    const double shared = fastest["BM_ScanForBans1ProcessorOneDecoderThread"];
    std::printf("fastest runs: ban scan %.0f ms on 4 processors, %.0f ms on one (%.0f ms with a decoder thread "
                "there); lbzip2 -d -n 4 %.0f ms on the same 4, bunzip2 -c %.0f ms on the same one\n",
                four, one, shared, lbzip, bunzip);
    std::printf("ratio: the ban scan on 4 processors takes %.2fx the time of lbzip2 -d -n 4 (target: at most 1.0)\n",
                four / lbzip);
    std::printf("on one processor: %.2fx bunzip2 -c (with a decoder thread there: %.2fx)\n", one / bunzip,
                shared / bunzip);
  }
  std::filesystem::remove(replay_file());
  benchmark::Shutdown();
  return 0;
}
