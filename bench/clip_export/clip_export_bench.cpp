// What exporting a reel costs next to one plain ffmpeg run over the same
// spans, measured in the same run, on three generated 20 s 720p clips made
// as the recorder makes them (x264 with B-frames, a keyframe every second,
// AAC). The reel is 18 s in 1, 10 or 100 spans spread over the clips, none
// starting or ending on a keyframe.
//
// Encoded: the export made by its one ffmpeg run with its filter graph
// against one `ffmpeg -ss … -t … -i clip …` run that joins the same spans
// with concat and encodes them with `-c:v libx264 -preset veryfast -crf 20
// -c:a aac` (goal at most 1.2x at each count).
//
// Copied: the export as the program makes it from clips of the same
// settings at the source quality (whole groups of pictures copied, the
// partial ones at the spans' edges encoded again), against ffmpeg's stream
// copy of the same spans in one run (its concat demuxer with in and out
// points, `-c copy`, which keeps whole groups and is not exact at the
// edges), for the record.
//
// It also times a 10 s span at 10 s and one at 300 s of a long source
// through the encoded export: with each span's input sought to its start,
// the two cost the same.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/export/export_job.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_store.h"
#include "platform/child_process.h"
#include "support/fastest_runs.h"
#include "support/tool_run.h"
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

constexpr int kSpanCounts[] = {1, 10, 100};
constexpr double kReelSeconds = 18;

// `count` spans of kReelSeconds together, dealt over the clips in turn and
// spread along each from 1.1 s, so that none starts or ends on a keyframe.
std::vector<std::pair<fs::path, capture::Segment>> spans_of(const std::vector<fs::path>& clips, int count) {
  std::vector<std::pair<fs::path, capture::Segment>> spans;
  const int per_clip = (count + static_cast<int>(clips.size()) - 1) / static_cast<int>(clips.size());
  const double slot = kReelSeconds / per_clip, length = kReelSeconds / count;
  for (int k = 0; k < count; ++k) {
    const int clip = k % static_cast<int>(clips.size()), place = k / static_cast<int>(clips.size());
    const double start = std::round((1.1 + place * slot) * 1000) / 1000;
    spans.emplace_back(clips[static_cast<std::size_t>(clip)], capture::Segment{start, start + length});
  }
  return spans;
}

capture::ExportSpec spec_of(const std::vector<std::pair<fs::path, capture::Segment>>& spans) {
  capture::ExportSpec spec;
  spec.filename = "reel";
  for (const auto& [clip, span] : spans) spec.clips.push_back({clip.string(), {span}});
  return spec;
}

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
                "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", "30", "-pix_fmt", "yuv420p", "-c:a",
                "aac", m.clips.back().string()});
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

void export_once(benchmark::State& state, const capture::ExportSpec& spec, double total,
                 capture::ExportRoute route = capture::ExportRoute::Encode) {
  std::atomic<bool> cancel{false};
  auto outcome = capture::export_compose(capture::ExportEvents{}, "bench", spec, total, cancel, route);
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

// ffmpeg's stream copy of the spans in one run.
void stream_copy(benchmark::State& state, const std::vector<std::pair<fs::path, capture::Segment>>& spans) {
  const fs::path list = media().dir / "spans.txt", out = media().dir / "copied.mp4";
  {
    std::ofstream text(list);
    for (const auto& [clip, span] : spans)
      text << "file '" << clip.string() << "'\ninpoint " << span.start << "\noutpoint " << span.end << "\n";
  }
  if (!run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", list.string(),
            "-c", "copy", "-movflags", "+faststart", out.string()}))
    state.SkipWithError("ffmpeg failed");
}

void export_encoded(benchmark::State& state, int count) {
  const capture::ExportSpec spec = spec_of(spans_of(media().clips, count));
  for (auto _ : state) export_once(state, spec, kReelSeconds);
}

void transcode_spans(benchmark::State& state, int count) {
  const auto spans = spans_of(media().clips, count);
  for (auto _ : state) transcode(state, spans);
}

void export_copied(benchmark::State& state, int count) {
  const capture::ExportSpec spec = spec_of(spans_of(media().clips, count));
  for (auto _ : state) export_once(state, spec, kReelSeconds, capture::ExportRoute::CopyWhereItCan);
}

void stream_copy_spans(benchmark::State& state, int count) {
  const auto spans = spans_of(media().clips, count);
  for (auto _ : state) stream_copy(state, spans);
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

BENCHMARK(BM_ExportEarlySpan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExportLateSpan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TranscodeLateSpan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

std::string named(const char* what, int count) { return std::string(what) + "/" + std::to_string(count); }

int main(int argc, char** argv) {
  for (int count : kSpanCounts) {
    for (auto [name, body] : {std::pair{"BM_ExportEncoded", &export_encoded}, std::pair{"BM_TranscodeSpans", &transcode_spans},
                              std::pair{"BM_ExportCopied", &export_copied}, std::pair{"BM_StreamCopySpans", &stream_copy_spans}})
      benchmark::RegisterBenchmark(named(name, count).c_str(), body, count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1)
          ->Repetitions(3);
  }
  bench::initialize_interleaved(argc, argv);
  bench::FastestReporter reporter;
  (void)media();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  for (int count : kSpanCounts) {
    const double encoded = fastest[named("BM_ExportEncoded", count)], transcode = fastest[named("BM_TranscodeSpans", count)];
    const double copied = fastest[named("BM_ExportCopied", count)], stream = fastest[named("BM_StreamCopySpans", count)];
    if (transcode > 0)
      std::printf("%d spans: encoded export / one ffmpeg run over the same spans: %.2fx (goal <= 1.2)\n", count,
                  encoded / transcode);
    if (stream > 0 && encoded > 0)
      std::printf("%d spans: copied export %.0f ms, ffmpeg's stream copy %.0f ms (%.2fx), the encoded export %.0f ms "
                  "(%.2fx)\n",
                  count, copied, stream, copied / stream, encoded, copied / encoded);
  }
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
