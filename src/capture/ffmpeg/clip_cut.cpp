#include "capture/ffmpeg/clip_cut.h"

#include "capture/ffmpeg/command.h"
#include "capture/ffmpeg/number_text.h"
#include "capture/ffmpeg/probe.h"
#include "util/text.h"

namespace qm::capture {
namespace fs = std::filesystem;
using AudioTitles = std::vector<std::optional<std::string>>;

namespace {

// The part after the last dot of a name that does not start with it.
std::string_view extension_of(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return std::string_view(name).substr(dot + 1);
}

}  // namespace

bool is_matroska(const fs::path& source) {
  const std::string name = source.filename().string();
  return iequals_ascii(extension_of(name), "mkv");
}

bool track_names_carried_by_copy(const fs::path& source) {
  const std::string name = source.filename().string();
  const std::string_view extension = extension_of(name);
  return iequals_ascii(extension, "mp4") || iequals_ascii(extension, "m4v");
}

std::vector<std::string> clip_cut_arguments(const fs::path& source, double start, double duration,
                                            const std::vector<std::optional<std::string>>& audio_titles,
                                            const fs::path& destination) {
  std::vector<std::string> args;
  const std::string input = ffmpeg_file_arg(source);
  // Before the input ffmpeg seeks in the input itself; Matroska is seeked
  // after it.
  if (is_matroska(source)) args.insert(args.end(), {"-i", input, "-ss", seconds_text(start)});
  else args.insert(args.end(), {"-ss", seconds_text(start), "-i", input});
  args.insert(args.end(), {"-t", seconds_text(duration), "-map", "0", "-c", "copy"});
  for (std::size_t n = 0; n < audio_titles.size(); ++n) {
    if (!audio_titles[n]) continue;
    const std::string stream = "-metadata:s:a:" + std::to_string(n);
    args.insert(args.end(), {stream, "title=" + *audio_titles[n], stream, "handler_name=" + *audio_titles[n]});
  }
  args.insert(args.end(), {"-movflags", "+faststart", "-y", ffmpeg_file_arg(destination)});
  return args;
}

Result<void> clip_cut(const fs::path& source, double start, double duration, const fs::path& destination) {
  if (!metadata_readable(source)) return Err("source recording not found: " + source.string());
  std::error_code ec;
  if (destination.has_parent_path()) fs::create_directories(destination.parent_path(), ec);

  AudioTitles titles;
  // A source the probe cannot read gets no title arguments.
  if (!track_names_carried_by_copy(source))
    if (auto probe = media_probe(source)) titles = std::move(probe->audio_titles);
  auto command = TRY(ffmpeg_command());
  command.args(clip_cut_arguments(source, start, duration, titles, destination));
  if (auto started = command.start(); !started) return Err("ffmpeg spawn failed: " + started.error());
  auto status = command.wait();
  if (!status) return Err("ffmpeg wait failed: " + status.error());
  if (!status->success())
    return Errf("ffmpeg exited with {} (extracting {})", status->text(), destination.string());
  if (!metadata_readable(destination)) return Err("ffmpeg produced no file at " + destination.string());
  return Ok();
}

}  // namespace qm::capture
