// What exporting a reel costs next to one plain ffmpeg run over the same
// spans and encoder, measured in the same run: three generated 20 s 720p
// clips with two spans each, once through the export (one ffmpeg run with
// its filter graph), once as one `ffmpeg -ss … -t … -i clip …` run that
// joins the six spans with concat and encodes them with `-c:v libx264
// -preset veryfast -crf 20 -c:a aac`. It also times a 10 s span at 10 s
// and one at 300 s of a long source through the export: with each span's
// input sought to its start, the two cost the same.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "capture/export/export_job.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_store.h"
#include "platform/child_process.h"
#include "support/fastest_runs.h"
#include "support/tool_run.h"
#include "support/test_host.h"
#include "util/json.h"

namespace {
namespace fs = std::filesystem;
using namespace qm;

bool run(std::vector<std::string> argv) { return qm::bench::tool_run(std::move(argv)); }

struct Media {
  fs::path dir;
  std::vector<fs::path> clips;  // 20 s each
  fs::path long_source;         // 320 s
};

const std::vector<capture::Segment> kSpans = {{2, 7}, {11, 17}};

const Media& media() {
  static const Media made = [] {
    Media m;
    std::string pattern = (fs::temp_directory_path() / "qm-bench-clip-export.XXXXXX").string();
    m.dir = ::mkdtemp(pattern.data());
    ::setenv("LOCALAPPDATA", (m.dir / "local").c_str(), 1);
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      m.clips.push_back(m.dir / ("clip" + std::to_string(i) + ".mp4"));
      ok = run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc2=size=1280x720:rate=30:d=20", "-f", "lavfi", "-i", "sine=f=440:d=20:sample_rate=48000",
                "-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-c:a", "aac", m.clips.back().string()});
    }
    m.long_source = m.dir / "long.mp4";
    ok = ok && run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-stream_loop", "15", "-i",
                    m.clips[0].string(), "-c", "copy", m.long_source.string()});
    // The capture settings of these clips: 720p at 30 fps, software encoding.
    auto store = capture::clip_store_open();
    ok = ok && capture::capture_setting_put(*store, capture::kVideoConfigKey,
                                            R"({"resolution":"720p","fps":30,"encoder":"x264"})")
                   .has_value() &&
         capture::capture_setting_put(*store, capture::kCaptureDirKey, (m.dir / "captures").string()).has_value();
    if (!ok) {
      std::fprintf(stderr, "could not generate the benchmark media\n");
      std::exit(1);
    }
    return m;
  }();
  return made;
}

void export_once(benchmark::State& state, const capture::ExportSpec& spec, double total) {
  shell::AppHandle app = test::test_app_handle();
  std::atomic<bool> cancel{false};
  auto outcome = capture::export_compose(app, "bench", spec, total, cancel);
  if (outcome.kind != capture::ExportOutcome::Kind::Completed) state.SkipWithError(outcome.text.c_str());
  else fs::remove(outcome.text);
}

// One ffmpeg run: each span an input sought to its start, joined and
// encoded as the export encodes.
void transcode(benchmark::State& state, const std::vector<std::pair<fs::path, capture::Segment>>& spans) {
  const fs::path out = media().dir / "reference.mp4";
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  std::string graph;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto& [clip, span] = spans[i];
    argv.insert(argv.end(), {"-ss", std::to_string(span.start), "-t", std::to_string(span.end - span.start), "-i",
                             clip.string()});
    graph += "[" + std::to_string(i) + ":v:0][" + std::to_string(i) + ":a:0]";
  }
  graph += "concat=n=" + std::to_string(spans.size()) + ":v=1:a=1[v][a]";
  argv.insert(argv.end(), {"-filter_complex", graph, "-map", "[v]", "-map", "[a]", "-c:v", "libx264", "-preset",
                           "veryfast", "-crf", "20", "-c:a", "aac", out.string()});
  if (!run(argv)) state.SkipWithError("ffmpeg failed");
}

void BM_ExportReel(benchmark::State& state) {
  const Media& m = media();
  capture::ExportSpec spec;
  spec.filename = "reel";
  for (const fs::path& clip : m.clips) spec.clips.push_back({clip.string(), kSpans});
  for (auto _ : state) export_once(state, spec, 33);
}

void BM_TranscodeSpans(benchmark::State& state) {
  const Media& m = media();
  std::vector<std::pair<fs::path, capture::Segment>> spans;
  for (const fs::path& clip : m.clips)
    for (const capture::Segment& span : kSpans) spans.emplace_back(clip, span);
  for (auto _ : state) transcode(state, spans);
}

void export_span_at(benchmark::State& state, double start) {
  capture::ExportSpec spec;
  spec.filename = "span";
  spec.clips = {{media().long_source.string(), {{start, start + 10}}}};
  for (auto _ : state) export_once(state, spec, 10);
}

void BM_ExportEarlySpan(benchmark::State& state) { export_span_at(state, 10); }
void BM_ExportLateSpan(benchmark::State& state) { export_span_at(state, 300); }

void BM_TranscodeLateSpan(benchmark::State& state) {
  for (auto _ : state) transcode(state, {{media().long_source, {300, 310}}});
}

BENCHMARK(BM_ExportReel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TranscodeSpans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExportEarlySpan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExportLateSpan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TranscodeLateSpan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  bench::initialize_interleaved(argc, argv);
  bench::FastestReporter reporter;
  (void)media();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  if (fastest["BM_TranscodeSpans"] > 0)
    std::printf("ratio export / one ffmpeg run over the same spans: %.2fx (goal <= 1.2)\n",
                fastest["BM_ExportReel"] / fastest["BM_TranscodeSpans"]);
  if (fastest["BM_ExportEarlySpan"] > 0)
    std::printf("ratio a 10 s span at 300 s / the same at 10 s, both exported: %.2fx (goal: about 1)\n",
                fastest["BM_ExportLateSpan"] / fastest["BM_ExportEarlySpan"]);
  if (fastest["BM_TranscodeLateSpan"] > 0)
    std::printf("for the record, a 10 s span at 300 s: export / one ffmpeg run seeking to it %.2fx\n",
                fastest["BM_ExportLateSpan"] / fastest["BM_TranscodeLateSpan"]);
  std::error_code ec;
  fs::remove_all(media().dir, ec);
  benchmark::Shutdown();
  return 0;
}
