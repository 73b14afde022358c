// What cutting a 60 s clip out of a recording costs, next to copying the
// same number of bytes with cp, measured in the same run. Both sides end
// with their output on disk (fdatasync), as a saved clip must be.
//
// The cut is the program's own (clip_copy: the stream copy inside the
// program with its +faststart rewrite). For the record, the ffmpeg
// program's stream copy of the same stretch (clip_cut, which the record key
// and Matroska sources still use) is timed beside them. The repetitions of
// all of them alternate, and each side's fastest counts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "capture/ffmpeg/clip_cut.h"
#include "capture/libav/clip_copy.h"
#include "platform/child_process.h"
#include "support/fastest_runs.h"
#include "support/tool_run.h"

namespace {
namespace fs = std::filesystem;
using namespace qm;

struct Media {
  fs::path dir;
  fs::path recording;  // about 200 MB of fragmented MP4, 90 s
  fs::path clip;       // a 60 s cut of it, the bytes cp copies
};

bool run(std::vector<std::string> argv) { return qm::bench::tool_run(std::move(argv)); }

void sync_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::close(fd);
}

const Media& media() {
  static const Media made = [] {
    Media m;
    std::string pattern = (fs::temp_directory_path() / "qm-bench-clip-cut.XXXXXX").string();
    m.dir = ::mkdtemp(pattern.data());
    ::setenv("LOCALAPPDATA", (m.dir / "local").c_str(), 1);
    ::setenv("QUILLMARSH_FFMPEG_URL", "", 1);
    const fs::path segment = m.dir / "segment.mp4";
    m.recording = m.dir / "rec_1.mp4";
    m.clip = m.dir / "reference.mp4";
    // Ten seconds of busy 720p at a high bitrate, looped to 90 s and written
    // as the recorder writes: one fragment per keyframe.
    bool ok = run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000", "-t", "10",
                   "-c:v", "libx264", "-preset", "ultrafast", "-qp", "4", "-g", "60", "-c:a", "aac", segment.string()}) &&
              run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-stream_loop", "8", "-i", segment.string(),
                   "-map", "0", "-c", "copy", "-movflags", "frag_keyframe+empty_moov+default_base_moof",
                   m.recording.string()}) &&
              capture::clip_cut(m.recording, 10, 60, m.clip).has_value();
    if (!ok) {
      std::fprintf(stderr, "could not generate the benchmark media\n");
      std::exit(1);
    }
    std::printf("recording %.0f MB, 60 s clip %.0f MB\n", fs::file_size(m.recording) / 1e6,
                fs::file_size(m.clip) / 1e6);
    return m;
  }();
  return made;
}

void BM_ClipCut(benchmark::State& state) {
  const Media& m = media();
  const fs::path out = m.dir / "clip.mp4";
  for (auto _ : state) {
    fs::remove(out);
    if (auto cut = capture::clip_copy({m.recording, 10, 60, out, std::nullopt, {}}); !cut)
      state.SkipWithError(cut.error().c_str());
    sync_file(out);
  }
}

void BM_FfmpegCut(benchmark::State& state) {
  const Media& m = media();
  const fs::path out = m.dir / "clip-ffmpeg.mp4";
  for (auto _ : state) {
    fs::remove(out);
    if (auto cut = capture::clip_cut(m.recording, 10, 60, out); !cut) state.SkipWithError(cut.error().c_str());
    sync_file(out);
  }
}

void BM_CpSameBytes(benchmark::State& state) {
  const Media& m = media();
  const fs::path out = m.dir / "copy.mp4";
  for (auto _ : state) {
    fs::remove(out);
    if (!run({"cp", m.clip.string(), out.string()})) state.SkipWithError("cp failed");
    sync_file(out);
  }
}

BENCHMARK(BM_ClipCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
BENCHMARK(BM_FfmpegCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
BENCHMARK(BM_CpSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

class RatioReporter : public qm::bench::FastestReporter {
 public:
  void Finalize() override {
    FastestReporter::Finalize();
    const double reference = fastest["BM_CpSameBytes"];
    if (reference <= 0) return;
    std::printf("fastest runs: the program's cut %.0f ms, ffmpeg's cut %.0f ms, cp %.0f ms\n", fastest["BM_ClipCut"],
                fastest["BM_FfmpegCut"], reference);
    std::printf("ratio the program's cut / cp of the same bytes: %.2fx (goal <= 1.5)\n", fastest["BM_ClipCut"] / reference);
    std::printf("for the record, ffmpeg's cut / cp of the same bytes: %.2fx\n", fastest["BM_FfmpegCut"] / reference);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::error_code ec;
  fs::remove_all(media().dir, ec);
  benchmark::Shutdown();
  return 0;
}
