// The clip library of 20,000 clips, every field filled as a clip has it
// after its first visit, read and written as the text the page receives:
// as the columns the highlights page reads, and as the clip list's records.
// It prints both times, both sizes and the ratio of the columns' time to
// the records' (aim: well below 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "capture/store/clip_columns.h"
#include "capture/store/clip_record.h"
#include "capture/store/clip_rows.h"
#include "capture/store/clip_store.h"
#include "support/scoped_env.h"

namespace {
using namespace qm;

constexpr int kClips = 20000;

// Builds the store on the first call and hands the same one to both benchmarks, so they read
// identical rows. The folder is declared before the store because statics are destroyed in reverse
// order: the store's own reference goes first, then the directory its file lies in.
std::shared_ptr<capture::ClipStore> library() {
  static qm::test::TempDir dir;
  static std::shared_ptr<capture::ClipStore> store = [] {
    auto opened = capture::clip_store_open_at(dir.path() / "clips.db");
    const std::string breakdown =
        R"({"factors":[{"key":"kill","label":"Kill","detail":"2 × 100","points":200},{"key":"streak","label":"Streak","points":120}],)"
        R"("base":320,"multiplier":1.25,"modifiers":[{"key":"ranked","label":"Ranked match","factor":1.25}],"total":400})";
    const char* kinds[] = {"kill", "assist", "death", "ult", "parry", "burst", "rejuv", "manual"};
    (void)opened->transaction([&](store::Connection& db) -> Result<void> {
      for (int id = 1; id <= kClips; ++id) {
        // Creation times fall by 90,000 with each id, so id 1 is the newest clip: it gets
        // 1,799,999,910,000 and id 2 gets 1,799,999,820,000.
        const std::int64_t created = 1'800'000'000'000 - std::int64_t{id} * 90'000;
        // The kinds rotate with the id: id 1 is an "assist", and id 8 wraps round to "kill".
        const char* kind = kinds[id % 8];
        // Sixteen values fill 22 columns: ?5 serves both timestamp and created_at, and the
        // constant columns stand in the SQL itself. Numbering and list order must stay in step.
        // Integer division puts up to six clips in one match (ids 6 to 11 share 40000001), and
        // only ids divisible by 7 have a title, the others a null.
        TRY(db.exec(
            "INSERT INTO clips (id, match_id, hero_id, event_type, timestamp, file_path, duration_s, game_mode, "
            "thumbnail_path, events, created_at, file_size_bytes, impact_score, impact_breakdown, pinned, title, width, "
            "height, fps, match_offset_s, match_mode, audio_tracks) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'Normal', ?8, ?9, "
            "?5, ?10, ?11, ?12, ?13, ?14, 1920, 1080, 60.0, ?15, ?16, '[\"Mix\",\"Game\",\"Microphone\"]')",
            {id, std::to_string(40'000'000 + id / 6), 1 + id % 30, kind, created,
             fmt::format("/home/player/Videos/Quillmarsh/clips/clip_{}_{}.mp4", id, created), 8.0 + id % 20,
             fmt::format("/home/player/Videos/Quillmarsh/clips/thumbs/clip_{}_{}.jpg", id, created),
             fmt::format(R"([{{"type":"{}","timestamp":2.5}},{{"type":"kill","timestamp":5.25}}])", kind),
             20'000'000 + id * 1000, (id * 37) % 2000, breakdown, id % 11 == 0,
             id % 7 == 0 ? store::Value(fmt::format("Clip {}", id)) : store::Value(nullptr), (id % 6) * 40.0,
             id % 3 ? "Unranked" : "Ranked"}));
      }
      return Ok();
    });
    return opened;
  }();
  return store;
}

// Each iteration overwrites these sizes, and main prints what the last one left.
std::size_t columns_bytes = 0;
std::size_t records_bytes = 0;

void Columns(benchmark::State& state) {
  // Fetched before the loop, so filling the database stays out of the measured time.
  auto store = library();
  for (auto _ : state) {
    std::string text = json_dump(clip_columns_query(*store).value());
    columns_bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
}

void Records(benchmark::State& state) {
  auto store = library();
  for (auto _ : state) {
    auto records = capture::clip_rows_query(*store, capture::kClipsNewestFirst).value();
    std::string text = record::interface_text(records);
    records_bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(Columns)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Records)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Times : benchmark::ConsoleReporter {
    double columns = 0, records = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      // Sorts by the start of the name, since the library appends settings such as the minimum
      // time to it. Whatever does not start with "Columns" counts as records, so a third benchmark
      // would need its own case. The adjusted time is in the benchmark's unit, milliseconds, as
      // the printed line expects.
      for (const Run& run : runs) (run.benchmark_name().starts_with("Columns") ? columns : records) = run.GetAdjustedRealTime();
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("ratio: %d clips as columns take %.2fx the time of the records (%.0f ms, %.1f MB, against %.0f ms, %.1f MB)\n",
              kClips, reporter.columns / reporter.records, reporter.columns, columns_bytes / 1e6, reporter.records,
              records_bytes / 1e6);
  return 0;
}
