// Attaching to a fake game of the real game's size: a 64 MiB client.dll with
// the three globals' instructions near its end and a schema of 5,000
// classes. Beside it, in the same run: one copy of the image read in 1 MiB
// chunks (what attach may read of the image, at most 1.2 times over), and
// memmem of the patterns' literal runs over that copy (what the pattern
// search may cost, at most twice over).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fake_game/code_globals.h"
#include "fake_game/schema_system.h"
#include "platform/proc_info.h"
#include "reader/core/module_image.h"
#include "reader/core/reader_attach.h"
#include "reader/core/signature_scan.h"
#include "support/fake_game_bench.h"
#include "support/fastest_runs.h"

namespace {

using qm::fake_game::kClientImage;
using qm::reader::MemoryRead;
using qm::reader::ReadResult;

// 64u << 20 is 67,108,864 bytes. BM_ImageCopy steps through this in whole chunks, so the size has
// to stay a multiple of kImageChunk.
constexpr std::uint64_t kImageSize = 64u << 20;
// One past the image's last byte: the overlap counts below treat the image as the half-open range
// from its base to here.
constexpr std::uint64_t kClientEnd = kClientImage.base + kImageSize;

// Both pointers borrow from the bench object in main, which sets them before any benchmark runs
// and outlives the runs.
qm::fake_game::FakeGame* g_game = nullptr;
qm::reader::ProcessMemory* g_memory = nullptr;
std::vector<std::uint8_t> g_copy;
std::vector<qm::reader::CompiledPattern> g_patterns;
std::uint64_t g_image_bytes = 0;  // read of the image by the last attach
std::size_t g_schema_classes = 0;

// The game's memory, counting the bytes read inside client.dll's image.
class CountedMemory final : public MemoryRead {
 public:
  explicit CountedMemory(std::unique_ptr<MemoryRead> game) : game_(std::move(game)) {}
  std::uint64_t reads() const override { return game_->reads(); }

 protected:
  // Counts the part of the request that overlaps the image, then forwards it. A read of 0x2000
  // bytes starting 0x1000 before the base gives from = base and to = base + 0x1000, so 0x1000
  // bytes are added. The count is of bytes asked for, taken before the read and whatever its
  // result.
  ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override {
    const std::uint64_t from = std::max(address, kClientImage.base);
    const std::uint64_t to = std::min<std::uint64_t>(address + out.size(), kClientEnd);
    // Without overlap, to is not above from. The test keeps the unsigned subtraction from wrapping
    // to a huge count.
    if (from < to) g_image_bytes += to - from;
    return game_->read_into(address, out);
  }
  // Each span is clipped on its own, so bytes that two spans share count twice. The batch still
  // goes on as one call, which keeps the cost of batching in the measured time.
  std::size_t read_batch_raw(std::span<qm::reader::ReadSpan> spans) override {
    for (const auto& span : spans) {
      const std::uint64_t from = std::max(span.address, kClientImage.base);
      const std::uint64_t to = std::min<std::uint64_t>(span.address + span.out.size(), kClientEnd);
      if (from < to) g_image_bytes += to - from;
    }
    return game_->read_batch(spans);
  }

 private:
  std::unique_ptr<MemoryRead> game_;
};

void BM_Attach(benchmark::State& state) {
  qm::reader::ReaderCore reader;
  reader.source.processes = [] {
    auto table = qm::platform::process_list();
    // Leaves only the fake game's process in the table, so attach cannot settle on another process
    // of the machine.
    std::erase_if(table, [](const auto& p) { return p.pid != static_cast<std::uint32_t>(g_game->pid()); });
    return table;
  };
  // Wraps the opened memory in the counter, which takes ownership of it. A failed open passes its
  // error on unchanged.
  reader.source.open = [](std::uint32_t pid) -> ReadResult<std::unique_ptr<MemoryRead>> {
    auto game = qm::reader::game_memory_open(pid);
    if (!game) return std::unexpected(game.error());
    return std::make_unique<CountedMemory>(std::move(*game));
  };
  for (auto _ : state) {
    // Reset for each attach, so the figure main prints is that of one attach and not a sum over
    // iterations and repetitions.
    g_image_bytes = 0;
    // A successful attach alone is not enough: the schema system must have been found too, or the
    // time would leave out the schema work.
    if (!qm::reader::reader_attach(reader) || !reader.schema_system()) state.SkipWithError("the attach failed");
    g_schema_classes = reader.schema().class_fields.size();
  }
}

void BM_ImageCopy(benchmark::State& state) {
  // Allocated and zero-filled before the loop, so the first touch of its pages is not timed as
  // part of the copy.
  std::vector<std::uint8_t> buffer(kImageSize);
  for (auto _ : state) {
    // Every read asks for a whole chunk, with no shorter one at the end; at 1 MiB a chunk that
    // makes 64 reads.
    for (std::uint64_t at = 0; at < kImageSize; at += qm::reader::kImageChunk)
      if (!g_memory->read_into(kClientImage.base + at, {buffer.data() + at, qm::reader::kImageChunk}))
        state.SkipWithError("a chunk read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
}

// Searches the local copy, so no reads of the game's memory enter the time.
void BM_PatternSearch(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& pattern : g_patterns) {
      auto found = qm::reader::signature_find(g_copy, pattern);
      if (!found) state.SkipWithError("a pattern was not found");
      benchmark::DoNotOptimize(found);
    }
}

void BM_Memmem(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& pattern : g_patterns) {
      // Looks for the pattern's literal run alone, the run_length bytes from run_at, and ignores
      // the rest of the pattern. It may therefore stop at an earlier place than the full pattern's
      // match.
      const void* hit = ::memmem(g_copy.data(), g_copy.size(), pattern.bytes.data() + pattern.run_at, pattern.run_length);
      if (!hit) state.SkipWithError("a literal was not found");
      benchmark::DoNotOptimize(hit);
    }
}

// The fixed iteration count gives every repetition the same work, and wall-clock time includes
// time spent waiting as well as computing.
BENCHMARK(BM_Attach)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ImageCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PatternSearch)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Memmem)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(5)->UseRealTime();

}  // namespace

// The layout has to be complete before the game starts from it, and the pointers, the copy and the
// compiled patterns have to be in place before the benchmarks run, since those only read them.
int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);

  qm::fake_game::Layout layout;
  // Grows by the difference, so that the image ends exactly at kClientEnd.
  layout.client_image_grow(kImageSize - kClientImage.size_of_image());
  const auto schema = qm::fake_game::realistic_schema(layout, 5000, 100000);
  // The instructions in the image's last pages, so that every search runs
  // over nearly all of it.
  const std::uint64_t code = kClientEnd - 0x1000;
  qm::fake_game::global_with_pattern_at(layout, qm::fake_game::kEntityIdentityListPattern, layout.alloc(64), code);
  qm::fake_game::global_with_pattern_at(layout, qm::fake_game::kEntitySystemPattern, 0, code + 0x40);
  qm::fake_game::global_with_pattern_at(layout, qm::fake_game::kSchemaSystemPattern, schema.system, code + 0x80);

  auto bench = qm::bench::bench_game_start(layout);
  if (!bench.memory) return bench.exit_code;
  g_game = &*bench.game;
  g_memory = &*bench.memory;
  // Read straight through g_memory and not through CountedMemory, so this copy adds nothing to
  // g_image_bytes.
  const auto image = qm::reader::ModuleImage::read(*g_memory, kClientImage.base, kImageSize);
  g_copy.assign(image.bytes().begin(), image.bytes().end());
  // Compiled once here, which keeps compilation out of both search timings.
  for (const auto& row : qm::reader::SIGNATURE_PATTERNS) g_patterns.push_back(qm::reader::signature_compile(row.pattern));

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  // A ratio of 1.2 would be about 80.5 million bytes. If a filter leaves BM_Attach out, the count
  // is still 0 and so is the ratio.
  std::printf("image bytes read: attach read %llu bytes of the %llu-byte image: %.4fx one 1 MiB-chunk copy "
              "(target: at most 1.2)\n",
              static_cast<unsigned long long>(g_image_bytes), static_cast<unsigned long long>(kImageSize),
              double(g_image_bytes) / double(kImageSize));
  // The checks keep out a division by zero when a benchmark has no time, as when a filter left it
  // out.
  if (fastest["BM_PatternSearch"] > 0 && fastest["BM_Memmem"] > 0)
    std::printf("ratio: the pattern search takes %.3fx the time of memmem of the same literals over the copy "
                "(target: at most 2)\n",
                fastest["BM_PatternSearch"] / fastest["BM_Memmem"]);
  if (fastest["BM_Attach"] > 0 && fastest["BM_ImageCopy"] > 0)
    std::printf("attach: %.1f ms in total (%zu schema classes); one copy of the image takes %.1f ms\n",
                fastest["BM_Attach"], g_schema_classes, fastest["BM_ImageCopy"]);
  benchmark::Shutdown();
  return 0;
}
