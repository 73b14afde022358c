// A span deep in a long recording, exported through the seeking inputs,
// holds the very frames and samples the cut from the file's start gave:
// both runs are encoded losslessly and their decoded frames compared.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "capture/export/export_graph.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "support/scoped_env.h"

namespace qm::capture {
namespace {

namespace fs = std::filesystem;

const ExportEncode kLossless{160, 120, 30, "libx264", {"-preset", "ultrafast", "-qp", "0"}, false, "192k"};

// One line a frame of every stream: timestamps, size and checksum. Video
// frames from `frames` on are left out: ffmpeg's fps filter repeats a
// span's last frame for a while after its end, as long as its input took
// to end, which differs from one run to the next.
std::vector<std::string> frame_sums(const fs::path& file, int frames) {
  const std::string text = testing::tool_output({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-i",
                                                 file.string(), "-map", "0", "-f", "framemd5", "-"});
  std::vector<std::string> lines;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    if (line.starts_with('#')) continue;
    if (line.starts_with("0,") && std::stoi(std::string(line.substr(line.find(',') + 1))) >= frames) continue;
    lines.emplace_back(line);
  }
  return lines;
}

void ffmpeg_run(std::vector<std::string> args) {
  args.insert(args.begin(), {"-loglevel", "error"});
  testing::generate(args);
}

TEST(ExportSeek, ASpanDeepInItsSourceHasTheFramesOfTheCutFromTheStart) {
  test::TempDir dir;
  const fs::path source = dir.path() / "long.mp4";
  // 40 s as the recorder writes: B-frames, a keyframe a second, fragments.
  testing::generate({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-f", "lavfi", "-i",
                     "sine=f=440:sample_rate=48000", "-t", "40", "-c:v", "libx264", "-preset", "veryfast", "-bf", "2",
                     "-g", "30", "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov+default_base_moof",
                     source.string()});
  for (const Segment span : {Segment{31.3, 33.7}, Segment{17, 19.05}, Segment{0.05, 1.5}}) {
    SCOPED_TRACE(fmt::format("{}-{}", span.start, span.end));
    ExportSpec spec;
    spec.filename = "reel";
    spec.clips = {{source.string(), {span}}};
    const fs::path sought = dir.path() / "sought.mp4";
    ffmpeg_run(export_ffmpeg_args_from_labels(spec, {{"Audio"}}, kLossless, sought));

    // The same span cut as the export cut it before it sought: one input
    // read from the start, trimmed in the graph; the rest of the arguments
    // as the export has them.
    std::vector<std::string> args = export_ffmpeg_args_from_labels(spec, {{"Audio"}}, kLossless, sought);
    const auto graph = std::find(args.begin(), args.end(), "-filter_complex");
    ASSERT_NE(graph, args.end());
    const std::string start = fmt::format("{}", span.start), end = fmt::format("{}", span.end);
    graph[1] = fmt::format(
        "[0:v:0]trim=start={}:end={},setpts=PTS-STARTPTS,scale=160:120:force_original_aspect_ratio=decrease,"
        "pad=160:120:(ow-iw)/2:(oh-ih)/2,setsar=1,fps=30,format=yuv420p[v0];"
        "[0:a:0]atrim=start={}:end={},asetpts=PTS-STARTPTS,aresample=async=1[a0_0];"
        "[v0][a0_0]concat=n=1:v=1:a=1[outv][outa0]",
        start, end, start, end);
    args.erase(args.begin(), graph);
    args.insert(args.begin(), {"-i", "file:" + source.string()});
    const fs::path from_start = dir.path() / "from_start.mp4";
    std::replace(args.begin(), args.end(), "file:" + sought.string(), "file:" + from_start.string());
    ffmpeg_run(args);

    const int frames = static_cast<int>(std::ceil((span.end - span.start) * 30));
    const std::vector<std::string> expected = frame_sums(from_start, frames), got = frame_sums(sought, frames);
    EXPECT_GT(expected.size(), 40u);
    EXPECT_EQ(got.size(), expected.size());
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    if (differ.first != got.end() && differ.second != expected.end())
      ADD_FAILURE() << "frame line " << (differ.first - got.begin()) << ": " << *differ.first << " against "
                    << *differ.second;
  }
}

}  // namespace
}  // namespace qm::capture
