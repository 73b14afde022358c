// One live tick over the twelve-player fake match with 50 modifiers on
// every pawn and full detail off, once the caches are warm.
//
// The tick reads what the previous tick read in one scattered read (its
// read plan). The reference, in the same run: that read made bare, the
// same ranges in the same system call into a buffer, which is all a tick
// must do to learn what changed. Goal: the tick at most 3x its own read
// made bare (then 1.2x), and fewer system calls than fields. Beside them
// for the record: the same tick without a plan (each field read on its
// own, the modifiers of a pawn in one call, as the tick read before it had
// plans), the calls of that tick made bare, and the plan read alone at
// several gaps.
//
// The calls are recorded by standing in for process_vm_readv in this
// program: the reader's own calls reach the definition below, which notes
// their ranges while a recording is on and makes the system call.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fake_game/live_match.h"
#include "platform/proc_info.h"
#include "reader/core/reader_attach.h"
#include "reader/live/reader_tick.h"
#include "reader/memory/read_plan.h"
#include "support/fake_game_bench.h"
#include "support/fastest_runs.h"

namespace {

using qm::reader::ReadRange;
using Call = std::vector<ReadRange>;  // the remote ranges of one call

std::vector<Call>* g_recording = nullptr;

}  // namespace

extern "C" ssize_t process_vm_readv(pid_t pid, const iovec* local, unsigned long local_count, const iovec* remote,
                                    unsigned long remote_count, unsigned long flags) {
  if (g_recording != nullptr) {
    Call& call = g_recording->emplace_back();
    for (unsigned long i = 0; i < remote_count; ++i)
      call.push_back({reinterpret_cast<std::uint64_t>(remote[i].iov_base), remote[i].iov_len});
  }
  return ::syscall(SYS_process_vm_readv, pid, local, local_count, remote, remote_count, flags);
}

namespace {

constexpr std::size_t kModifiersPerPawn = 50;
constexpr std::uint64_t kReadsPerPlayer = 80;

qm::fake_game::FakeGame* g_game = nullptr;
qm::reader::ReaderCore* g_reader = nullptr;
qm::reader::ReadPlan g_fields;   // the ranges a tick reads
std::vector<Call> g_unplanned;   // the calls of a tick without its plan
std::vector<Call> g_planned;     // the calls of a tick with its plan
std::vector<std::uint8_t> g_buffer;

std::uint64_t tick_reads(bool planned) {
  if (!planned) g_reader->attachment->tick_plan.clear();
  const std::uint64_t before = g_reader->process()->reads();
  const qm::reader::LiveTick tick = qm::reader::reader_tick(*g_reader);
  if (tick.read_error) std::fprintf(stderr, "tick failed: %s\n", tick.read_error->c_str());
  benchmark::DoNotOptimize(tick);
  return g_reader->process()->reads() - before;
}

void BM_LiveTick(benchmark::State& state) {
  std::uint64_t reads = 0;
  for (auto _ : state) reads = tick_reads(true);
  state.counters["reads"] = static_cast<double>(reads);
}

void BM_LiveTickWithoutPlan(benchmark::State& state) {
  std::uint64_t reads = 0;
  for (auto _ : state) reads = tick_reads(false);
  // The next tick of the planned benchmark starts from a full plan again.
  (void)tick_reads(true);
  state.counters["reads"] = static_cast<double>(reads);
}

std::vector<Call> recorded(bool planned) {
  std::vector<Call> calls;
  g_recording = &calls;
  (void)tick_reads(planned);
  g_recording = nullptr;
  return calls;
}

bool bare_read(std::span<const ReadRange> ranges) {
  std::vector<iovec> local(ranges.size()), remote(ranges.size());
  std::size_t at = 0, total = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    local[i] = {g_buffer.data() + at, ranges[i].size};
    remote[i] = {reinterpret_cast<void*>(ranges[i].address), ranges[i].size};
    at += ranges[i].size;
    total += ranges[i].size;
  }
  return ::process_vm_readv(g_game->pid(), local.data(), ranges.size(), remote.data(), ranges.size(), 0) ==
         static_cast<ssize_t>(total);
}

// Reads that fail in the tick fail bare as well; what counts is the time.
void replay(benchmark::State& state, const std::vector<Call>& calls) {
  for (auto _ : state)
    for (const Call& call : calls) benchmark::DoNotOptimize(bare_read(call));
}

void BM_FieldByFieldFloor(benchmark::State& state) { replay(state, g_unplanned); }
void BM_PlanFloor(benchmark::State& state) { replay(state, g_planned); }

// Reading the plan alone, its ranges joined across gaps up to the argument.
void BM_PlanRead(benchmark::State& state) {
  const auto gap = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    qm::reader::PlannedMemory memory(*g_reader->process(), g_fields, gap);
    benchmark::DoNotOptimize(memory);
  }
  state.counters["blocks"] = static_cast<double>(qm::reader::read_plan_blocks(g_fields, gap).size());
}

BENCHMARK(BM_LiveTick)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_LiveTickWithoutPlan)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_FieldByFieldFloor)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_PlanFloor)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_PlanRead)
    ->Arg(0)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(65536)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(4)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);

  const qm::fake_game::Layout layout = qm::fake_game::live_match(kModifiersPerPawn);
  auto bench = qm::bench::bench_game_start(layout);
  if (!bench.memory) return bench.exit_code;
  g_game = &*bench.game;

  qm::reader::ReaderCore reader;
  reader.source.processes = [pid = static_cast<std::uint32_t>(g_game->pid())] {
    auto table = qm::platform::process_list();
    std::erase_if(table, [&](const auto& p) { return p.pid != pid; });
    return table;
  };
  if (auto attached = qm::reader::reader_attach(reader); !attached) {
    std::fprintf(stderr, "cannot attach to the fake game: %s\n",
                 qm::reader::reader_error_display(attached.error()).c_str());
    return 1;
  }
  g_reader = &reader;
  reader.live_detail_full = false;
  // The first tick fills the caches (class names, field lists); every
  // later one is what a match costs.
  const qm::reader::LiveTick first = qm::reader::reader_tick(reader);
  std::uint64_t modifiers = 0;
  for (const auto& player : first.roster->players) modifiers += player.pawn_addr.empty() ? 0 : kModifiersPerPawn;
  const std::uint64_t players = first.roster->players.size();
  g_unplanned = recorded(false);
  g_fields = reader.attachment->tick_plan;
  g_planned = recorded(true);
  std::uint64_t bytes = 0, largest = 0;
  for (const ReadRange& field : g_fields) bytes += field.size;
  for (const auto* calls : {&g_unplanned, &g_planned})
    for (const Call& call : *calls) {
      std::uint64_t size = 0;
      for (const ReadRange& range : call) size += range.size;
      largest = std::max(largest, size);
    }
  g_buffer.resize(largest);
  const std::vector<ReadRange> blocks = qm::reader::read_plan_blocks(g_fields);
  std::uint64_t block_bytes = 0;
  for (const ReadRange& block : blocks) block_bytes += block.size;

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  const std::uint64_t budget = modifiers + kReadsPerPlayer * players;
  std::printf("reads: one tick over %llu players and %llu modifiers reads %zu ranges (%llu bytes) in %zu system "
              "calls; without its plan in %zu (target: fewer calls than fields; at most %llu, one per modifier "
              "plus %llu per player)\n",
              static_cast<unsigned long long>(players), static_cast<unsigned long long>(modifiers), g_fields.size(),
              static_cast<unsigned long long>(bytes), g_planned.size(), g_unplanned.size(),
              static_cast<unsigned long long>(budget), static_cast<unsigned long long>(kReadsPerPlayer));
  std::printf("plan: %zu blocks, %llu bytes with the gaps between the ranges\n", blocks.size(),
              static_cast<unsigned long long>(block_bytes));
  const double tick = fastest["BM_LiveTick"], bare = fastest["BM_PlanFloor"];
  if (tick > 0 && bare > 0) {
    std::printf("ratio: a tick takes %.1f us, %.2fx the %.1f us of its own %zu read%s made bare (target: at most "
                "3, then 1.2)\n",
                tick, tick / bare, bare, g_planned.size(), g_planned.size() == 1 ? "" : "s");
    const double fields = fastest["BM_FieldByFieldFloor"], unplanned = fastest["BM_LiveTickWithoutPlan"];
    if (fields > 0 && unplanned > 0)
      std::printf("  without its plan %.1f us; the %zu calls of a tick without its plan made bare %.1f us (the "
                  "tick %.3fx of them)\n",
                  unplanned, g_unplanned.size(), fields, tick / fields);
  }
  benchmark::Shutdown();
  return 0;
}
