/*
 * Picks a few short pieces of a reel, encodes them at three levels side by side with ffmpeg, and
 * turns the size of each output into bytes per second. The kept segments are laid end to end to
 * find where the pieces fall, and the small spec made from them goes through planning and argument
 * building once per level. The runs share one scratch folder, one set of audio labels, one encoder
 * list and one deadline. A level that cannot start, fails or runs out of time leaves its own rate
 * empty, and the others still count.
 */
#include "capture/export/export_sample.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "capture/export/export_graph.h"
#include "capture/export/export_plan.h"
#include "capture/export/export_run.h"
#include "capture/export/export_script.h"
#include "capture/ffmpeg/locate.h"
#include "platform/child_process.h"

namespace qm::capture {
namespace fs = std::filesystem;
namespace {

// Three seconds in three pieces: a reel's scenes differ more than the
// seconds within one, and three seconds of 1080p60 encode in about a second.
constexpr double kSampleSeconds = 3;
constexpr std::size_t kSamplePieces = 3;
// A sample ffmpeg that has not finished by then is ended, and its level
// falls back to the formula.
constexpr auto kSampleLimit = std::chrono::seconds(60);

struct KeptSpan {
  // Points into the spec given to kept_spans, so that spec must outlive the spans and keep its
  // clips as they are.
  const ExportClip* clip;
  Segment segment;
  double at;  // where it starts along the reel
};

std::vector<KeptSpan> kept_spans(const ExportSpec& spec) {
  std::vector<KeptSpan> spans;
  double at = 0;
  for (const ExportClip& clip : spec.clips)
    for (const Segment& s : clip.segments) {
      // Negated so that a NaN bound is dropped along with empty and reversed segments. Segments
      // 2..5 and 8..9 give spans at 0 and 3, in a reel of 4 seconds.
      if (!(s.end > s.start)) continue;
      spans.push_back({&clip, s, at});
      at += s.end - s.start;
    }
  return spans;
}

struct SampleRun {
  // A field of the ExportRates being filled, which must stay in place until the runs are
  // collected.
  std::optional<double>* rate;
  fs::path output;
  std::optional<platform::ChildProcess> child;
};

// The sample exported as `level` would be, started; nothing when it cannot be.
std::optional<platform::ChildProcess> sample_start(const std::string& ffmpeg, const ExportSample& sample,
                                                   const std::vector<std::vector<std::string>>& labels,
                                                   const ExportSpec& level, const VideoConfig& config,
                                                   const SourceSummary& source, double source_bitrate,
                                                   const std::function<std::vector<std::string>()>& encoders,
                                                   const fs::path& dir, const fs::path& output) {
  ExportSpec spec = sample.spec;
  spec.optimise = level.optimise;
  spec.output_height = level.output_height;
  const ExportPlan plan = export_plan_make(spec, config, source, source_bitrate, encoders);
  std::vector<std::string> args = export_ffmpeg_args_from_labels(spec, labels, plan.encode, output);
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  // Changes args in place, so argv takes them only afterwards. The script's file name is fixed,
  // which is why each level needs a folder of its own.
  if (!export_graph_to_script(args, dir)) return std::nullopt;
  std::vector<std::string> argv = {ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  using platform::Stdio;
  // Without pipes there is no output to drain, so a run cannot stall on a full one while the
  // caller waits for another.
  platform::ChildSpec child{std::move(argv), Stdio::Null, Stdio::Null, Stdio::Null};
  child.own_process_group = true;
  child.ends_with_starter = true;
  auto spawned = platform::ChildProcess::spawn(child);
  if (!spawned) return std::nullopt;
  return std::move(*spawned);
}

}  // namespace

ExportSample export_sample_pick(const ExportSpec& spec, double total_secs, double seconds, std::size_t pieces) {
  ExportSample out{spec, total_secs};
  const std::vector<KeptSpan> spans = kept_spans(spec);
  const double reel = spans.empty() ? 0 : spans.back().at + (spans.back().segment.end - spans.back().segment.start);
  // The spec goes back whole here, with the caller's total_secs as its length. The test on pieces
  // also keeps zero out of the divisions below.
  if (spans.empty() || pieces == 0 || !(reel > seconds)) return out;
  out.spec.clips.clear();
  out.seconds = 0;
  const double piece = seconds / static_cast<double>(pieces);
  for (std::size_t i = 0; i < pieces; ++i) {
    // The middle of each equal share of the reel: 12 seconds in 3 pieces give the places 2, 6 and
    // 10.
    const double place = reel * (static_cast<double>(i) + 0.5) / static_cast<double>(pieces);
    // Spans are in order of `at`, so the first match from the back is the one that holds the
    // place.
    auto holder = std::find_if(spans.rbegin(), spans.rend(), [&](const KeptSpan& span) { return span.at <= place; });
    const KeptSpan& span = holder == spans.rend() ? spans.front() : *holder;
    const double length = span.segment.end - span.segment.start;
    const double take = std::min(piece, length);
    // Centres the piece on its place, then shifts it to stay inside the span. In a span 10..20 at
    // reel time 0 with a take of 1, place 2 gives 11.5..12.5, while place 0.2 would start at 9.7
    // and is moved to 10.
    const double start = std::clamp(span.segment.start + (place - span.at) - take / 2, span.segment.start,
                                    span.segment.end - take);
    out.spec.clips.push_back({span.clip->file_path, {{start, start + take}}});
    // Falls short of `seconds` when a span is shorter than a piece, so the rates must divide by
    // this sum and not by the length asked for.
    out.seconds += take;
  }
  return out;
}

ExportRates export_sample_rates(ClipStore* store, const ExportSpec& spec, double total_secs,
                                const VideoConfig& config) {
  ExportRates rates;
  auto ffmpeg = ffmpeg_path();
  if (!ffmpeg) return rates;
  // Declared before the runs, so the folder goes only after their child objects have been
  // destroyed.
  auto scratch = ExportScratch::make();
  if (!scratch) return rates;
  const ExportSample sample = export_sample_pick(spec, total_secs, kSampleSeconds, kSamplePieces);
  if (!(sample.seconds > 0)) return rates;

  const CaptureDefaults defaults = export_capture_defaults(config);
  // Taken from all the reel's clips, not the sample's, so the plan also reflects sources that the
  // pieces miss.
  const SourceSummary source = export_source_summary(store, spec.clips, defaults.width, defaults.height, defaults.fps);
  const double source_bitrate = export_source_bitrate(store, spec.clips);
  // The inputs' audio streams, looked up (probed, for a clip whose row
  // lists none) once for the three runs.
  std::vector<std::vector<std::string>> labels;
  for (const std::string& input : export_inputs(sample.spec.clips)) labels.push_back(export_audio_labels(store, input));
  std::optional<std::vector<std::string>> held;
  const auto encoders = [&] {
    // Asked for at the first call only. The capture is by reference, so every std::function made
    // from this lambda shares the one answer.
    if (!held) held = ffmpeg_encoders_held(*ffmpeg);
    return *held;
  };
  const OptimiseEncoder encoder = spec.optimise ? spec.optimise->encoder : OptimiseEncoder::Hardware;
  ExportSpec plain, small, smallest;
  plain.output_height = small.output_height = smallest.output_height = spec.output_height;
  small.optimise = OptimiseSpec{OptimiseLevel::Small, encoder};
  smallest.optimise = OptimiseSpec{OptimiseLevel::Smallest, encoder};

  // The three levels encode side by side.
  std::array<SampleRun, 3> runs = {SampleRun{&rates.raw}, SampleRun{&rates.small}, SampleRun{&rates.smallest}};
  const std::array<const ExportSpec*, 3> levels = {&plain, &small, &smallest};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const fs::path dir = scratch->dir() / fmt::format("level{}", i);
    runs[i].output = dir / "sample.mp4";
    runs[i].child = sample_start(*ffmpeg, sample, labels, *levels[i], config, source, source_bitrate, encoders, dir,
                                 runs[i].output);
  }
  // One deadline for all the runs, not one each: if the first takes 20 seconds, the next has at
  // most 40 left.
  const auto deadline = std::chrono::steady_clock::now() + kSampleLimit;
  for (SampleRun& run : runs) {
    if (!run.child) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto status = run.child->wait_for(std::max(left, std::chrono::milliseconds(0)));
    if (!status || !*status) {
      // The wait after the kill collects the ended process before its folder is removed.
      run.child->kill();
      (void)run.child->wait();
      continue;
    }
    std::error_code ec;
    const auto bytes = fs::file_size(run.output, ec);
    // 4,500,000 bytes from a 3-second sample make 1,500,000 bytes per second. The error code is
    // tested because a failed file_size returns the largest value, not zero.
    if ((*status)->success() && !ec && bytes > 0) *run.rate = static_cast<double>(bytes) / sample.seconds;
  }
  return rates;
}

}  // namespace qm::capture
