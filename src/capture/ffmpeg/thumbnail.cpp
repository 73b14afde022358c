#include "capture/ffmpeg/thumbnail.h"

#include <algorithm>

#include "capture/ffmpeg/command.h"
#include "capture/ffmpeg/number_text.h"

namespace qm::capture {
namespace fs = std::filesystem;

std::vector<std::string> thumbnail_output_arguments(const fs::path& destination) {
  // "-update" says the one file is the whole image sequence.
  return {"-frames:v", "1", "-q:v", "3", "-vf", "scale=320:-2", "-threads", "1", "-filter_threads", "1",
          "-update", "1", "-y", ffmpeg_file_arg(destination)};
}

ThumbnailRun clip_thumbnail_and_probe(const fs::path& video, double seconds, const fs::path& destination) {
  if (!metadata_readable(video)) return {Err("source not found: " + video.string()), std::nullopt};
  std::error_code ec;
  if (destination.has_parent_path()) fs::create_directories(destination.parent_path(), ec);

  auto command = ffmpeg_command();
  if (!command) return {Unexpected(command.error()), std::nullopt};
  // Seeking before the input makes ffmpeg seek in the file instead of
  // decoding up to the frame.
  command->args({"-ss", seconds_text(std::max(seconds, 0.0)), "-i", ffmpeg_file_arg(video)});
  command->args(thumbnail_output_arguments(destination));
  if (auto started = command->start(); !started)
    return {Err("thumbnail spawn failed: " + started.error()), std::nullopt};
  std::string log;
  auto status = command->wait(log);
  // ffmpeg describes its input before it seeks, also when no frame follows.
  ThumbnailRun run{Ok(), media_probe_parse(ffmpeg_info_lines(log))};
  if (!status) run.thumbnail = Err("thumbnail wait failed: " + status.error());
  else if (!status->success() || !metadata_readable(destination))
    run.thumbnail = Err("thumbnail failed for " + destination.string());
  return run;
}

Result<void> clip_thumbnail_extract(const fs::path& video, double seconds, const fs::path& destination) {
  return clip_thumbnail_and_probe(video, seconds, destination).thumbnail;
}

}  // namespace qm::capture
