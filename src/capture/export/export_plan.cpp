/*
 * Decides how an export is encoded and under which name it is written. The sources' size is first
 * reduced to the requested height and made even; then either the stored encoder choice with fixed
 * quality arguments applies, or the optimise request takes over with a second size cap and a
 * target bitrate. Both ways also fill in libx264 arguments for a retry. Encoder names come through
 * a callback, so the choice can be made without knowing how they are found. Naming is separate: a
 * cleaned name is turned into a path by creating the file itself.
 */
#include "capture/export/export_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <set>

#include <fmt/format.h>

#include "capture/store/clip_rows.h"
#include "capture/store/display_name.h"
#include "util/text.h"

namespace qm::capture {
namespace fs = std::filesystem;
namespace {

bool holds(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An explicit choice that is not in the list becomes libx264 and not another hardware encoder;
// Auto alone walks through the three in order.
std::string plain_encoder(VideoEncoderChoice choice, const std::vector<std::string>& names) {
  auto if_held = [&](std::string_view name) { return std::string(holds(names, name) ? name : "libx264"); };
  switch (choice) {
    case VideoEncoderChoice::Auto:
      for (std::string_view name : {"h264_nvenc", "h264_amf", "h264_qsv"})
        if (holds(names, name)) return std::string(name);
      return "libx264";
    case VideoEncoderChoice::Nvenc: return if_held("h264_nvenc");
    case VideoEncoderChoice::Amf: return if_held("h264_amf");
    case VideoEncoderChoice::Quicksync: return if_held("h264_qsv");
    case VideoEncoderChoice::X264: break;
  }
  return "libx264";
}

// Any name other than the three hardware ones gets the software arguments, which are the same as
// the plain plan's fallback.
std::vector<std::string> plain_encoder_args(std::string_view encoder) {
  if (encoder == "h264_nvenc") return {"-preset", "p5", "-rc", "vbr", "-cq", "21"};
  if (encoder == "h264_amf") return {"-quality", "balanced"};
  if (encoder == "h264_qsv") return {"-global_quality", "23"};
  return {"-preset", "veryfast", "-crf", "20"};
}

// Cuts off the fraction so that ffmpeg gets whole bits per second, as in "5400000".
std::string decimal(double value) { return fmt::format("{}", static_cast<std::int64_t>(value)); }

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

void optimised_plan(const OptimiseSpec& optimise, const SourceSummary& source, double source_bitrate,
                    const std::function<std::vector<std::string>()>& encoders, ExportPlan& plan) {
  ExportEncode& encode = plan.encode;
  const bool small = optimise.level == OptimiseLevel::Small;
  const std::uint32_t cap = small ? 1080 : 720;
  // The cap only shrinks, and it works on the size already reduced to the requested height. For
  // 1360x768 at the 720 cap the width is 720 * 1360 / 768 = 1275, made even as 1274. The product
  // is taken in 64 bits so that it cannot overflow.
  if (cap < encode.height) {
    std::uint64_t width = std::uint64_t{cap} * encode.width / encode.height;
    encode.width = width < 3 ? 2 : static_cast<std::uint32_t>(width) & ~1u;
    encode.height = cap;
  }
  const double f = source.fps;
  // The rate grows with the frame rate above a floor. Small gives 6,000,000 at 60 fps, while 30
  // fps would give 3,000,000 and is lifted to 4,500,000.
  double target = small ? std::max(6'000'000.0 * f / 60, 4'500'000.0) : std::max(2'800'000.0 * f / 60, 2'000'000.0);
  // A known source rate below the target replaces it, even under the floor, so bits are not spent
  // on detail the sources lack. At 3,000,000 the maximum rate becomes 3,600,000 and the buffer
  // 6,000,000.
  if (source_bitrate > 0 && source_bitrate < target) target = source_bitrate;
  const std::vector<std::string> rate = {"-b:v", decimal(target), "-maxrate", decimal(1.2 * target),
                                         "-bufsize", decimal(2 * target)};
  if (optimise.encoder == OptimiseEncoder::X264) {
    encode.video_encoder = "libx264";
    encode.video_args = with({"-preset", "slow"}, rate);
  } else {
    // Asked for in this branch alone, because the answer may mean running ffmpeg several times.
    const std::vector<std::string> names = encoders();
    if (holds(names, "h264_nvenc")) {
      encode.video_encoder = "h264_nvenc";
      encode.video_args = with({"-preset", "p5", "-profile:v", "high"}, rate);
    } else if (holds(names, "h264_amf") || holds(names, "h264_qsv")) {
      encode.video_encoder = holds(names, "h264_amf") ? "h264_amf" : "h264_qsv";
      encode.video_args = rate;
    } else {
      encode.video_encoder = "libx264";
      encode.video_args = with({"-preset", "medium"}, rate);
    }
  }
  // The retry keeps the same rate limits, so falling back to software does not change the size
  // aimed at.
  plan.fallback_args = with({"-preset", "medium"}, rate);
  encode.audio_bitrate = small ? "128k" : "96k";
  encode.fps = std::max<std::uint32_t>(source.fps, 1);
  log::info(kComposeTarget, "export: optimise {}/{} → {}x{} @{}fps, {} kbps, {}", small ? "Small" : "Smallest",
            optimise.encoder == OptimiseEncoder::X264 ? "X264" : "Hardware", encode.width, encode.height, source.fps,
            static_cast<std::int64_t>(target / 1000), encode.video_encoder);
}

// U+0000..U+001F, U+007F..U+009F and the nine characters no file name on
// any common system may hold become "_".
// The nine characters a file name must not hold on the systems the exports
// travel to.
std::string replace_unsafe(std::string text) {
  // Going byte by byte is sound for UTF-8: all nine are ASCII and cannot occur inside a longer
  // sequence.
  for (char& c : text)
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  return text;
}

// lstat does not follow links, so a dangling symbolic link also counts as a taken name.
bool something_at(const fs::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

CaptureDefaults export_capture_defaults(const VideoConfig& config) {
  CaptureDefaults out;
  switch (config.resolution) {
    case VideoResolution::P1440: out.width = 2560, out.height = 1440; break;
    case VideoResolution::P1080: out.width = 1920, out.height = 1080; break;
    case VideoResolution::P720: out.width = 1280, out.height = 720; break;
    case VideoResolution::P480: out.width = 854, out.height = 480; break;
    case VideoResolution::Native: out.width = 1920, out.height = 1080; break;
    case VideoResolution::Custom: {
      // A custom height outside 240..4320, or none, becomes 1080. The width follows at 16:9 and is
      // made even: 1000 gives 1777, then 1776.
      const std::uint32_t h =
          config.custom_height && *config.custom_height >= 240 && *config.custom_height <= 4320 ? *config.custom_height : 1080;
      out.width = (h * 16 / 9) & ~1u;
      out.height = h & ~1u;
      break;
    }
  }
  out.fps = std::clamp<std::uint32_t>(config.fps, 15, 240);
  return out;
}

ExportPlan export_plan_make(const ExportSpec& spec, const VideoConfig& config, const SourceSummary& source,
                            double source_bitrate, const std::function<std::vector<std::string>()>& encoders) {
  ExportPlan plan;
  ExportEncode& encode = plan.encode;
  encode.width = source.width;
  encode.height = source.height;
  // A height at or above the source's is ignored. A smaller one scales the width with it, so
  // 1920x1080 at 720 becomes 1280x720.
  if (spec.output_height && *spec.output_height < source.height) {
    encode.width = static_cast<std::uint32_t>(std::uint64_t{source.width} * *spec.output_height / source.height);
    encode.height = *spec.output_height;
  }
  // Rounds down to even numbers with 2 as the least, since scaling can yield odd sizes or zero.
  encode.width = encode.width < 3 ? 2 : encode.width & ~1u;
  encode.height = encode.height < 3 ? 2 : encode.height & ~1u;
  encode.mix_down = spec.optimise.has_value();
  if (spec.optimise) {
    optimised_plan(*spec.optimise, source, source_bitrate, encoders, plan);
    return plan;
  }
  encode.video_encoder = plain_encoder(config.encoder, encoders());
  encode.video_args = plain_encoder_args(encode.video_encoder);
  plan.fallback_args = {"-preset", "veryfast", "-crf", "20"};
  encode.audio_bitrate = "192k";
  encode.fps = source.fps;
  return plan;
}

double export_source_bitrate(ClipStore* store, const std::vector<ExportClip>& clips) {
  double best = 0;
  if (!store) return best;
  for (const std::string& path : export_inputs(clips)) {
    auto row = clip_find_by_path(*store, path);
    // The negated comparison also turns away a duration that is not a number. 90,000,000 bytes
    // over 60 seconds count as 12,000,000 bits per second, with the audio included.
    if (!row || !row->file_size_bytes || !row->duration_s || *row->file_size_bytes <= 0 || !(*row->duration_s > 0))
      continue;
    best = std::max(best, static_cast<double>(*row->file_size_bytes) * 8 / *row->duration_s);
  }
  return best;
}

std::string export_output_name(std::string_view filename) {
  const std::string name = replace_unsafe(display_name_clean(filename));
  // Each pass can uncover more to strip, so the loop runs until the length stays the same: "clip .
  // ." becomes "clip ." and then "clip".
  std::string_view kept = name;
  // Trailing dots go as well, with the white space before them.
  for (std::size_t before = 0; before != kept.size();) {
    before = kept.size();
    while (kept.ends_with('.')) kept.remove_suffix(1);
    kept = trim_unicode_white_space(kept);
  }
  return kept.empty() ? "quillmarsh_export" : std::string(kept);
}

fs::path export_output_reserve(const fs::path& folder, std::string_view name) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  for (std::uint64_t n = 1;; ++n) {
    const fs::path candidate =
        folder / (n == 1 ? fmt::format("{}.mp4", name) : fmt::format("{}_{}.mp4", name, n));
    // O_EXCL makes the check and the creation one step, so two exports asking for the same name at
    // once get different files.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Moves on to the next number only when something holds this name. Any other error, such as a
    // missing folder, would repeat for every number and the loop would not end.
    if (errno != EEXIST && !something_at(candidate)) return candidate;
  }
}

std::string export_job_id_next() {
  static std::atomic<std::uint64_t> seq{0};
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  // The counter separates jobs accepted within the same millisecond, and the time separates
  // program runs, in each of which the counter starts again.
  return fmt::format("export_{}_{}", ms, seq.fetch_add(1) + 1);
}

}  // namespace qm::capture
