#include "capture/ffmpeg/clip_cut.h"

#include "capture/ffmpeg/command.h"
#include "capture/ffmpeg/number_text.h"
#include "capture/ffmpeg/probe.h"
#include "util/text.h"

namespace qm::capture {
namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using AudioTitles = std::vector<std::optional<std::string>>;

namespace {

// The part after the last dot of a name that does not start with it.
std::string_view extension_of(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return std::string_view(name).substr(dot + 1);
}

// The source from `start`: before the input ffmpeg seeks in the input
// itself; Matroska is seeked after it, as an option of the clip's output.
void source_arguments(Args& args, const fs::path& source, double start) {
  const std::string input = ffmpeg_file_arg(source);
  if (is_matroska(source)) args.insert(args.end(), {"-i", input, "-ss", seconds_text(start)});
  else args.insert(args.end(), {"-ss", seconds_text(start), "-i", input});
}

// Every stream of the first input, copied.
void copy_output_arguments(Args& args, double duration, const AudioTitles& audio_titles,
                           const fs::path& destination) {
  args.insert(args.end(), {"-t", seconds_text(duration), "-map", "0", "-c", "copy"});
  for (std::size_t n = 0; n < audio_titles.size(); ++n) {
    if (!audio_titles[n]) continue;
    const std::string stream = "-metadata:s:a:" + std::to_string(n);
    args.insert(args.end(), {stream, "title=" + *audio_titles[n], stream, "handler_name=" + *audio_titles[n]});
  }
  args.insert(args.end(), {"-movflags", "+faststart", "-y", ffmpeg_file_arg(destination)});
}

// A source the probe cannot read gets no title arguments.
AudioTitles titles_to_write(const fs::path& source) {
  if (track_names_carried_by_copy(source)) return {};
  auto probe = media_probe(source);
  return probe ? std::move(probe->audio_titles) : AudioTitles{};
}

// Runs the cut's ffmpeg and keeps its standard error in `log`.
Result<void> cut_run(Args args, const fs::path& destination, std::string& log) {
  auto command = TRY(ffmpeg_command());
  command.args(std::move(args));
  if (auto started = command.start(); !started) return Err("ffmpeg spawn failed: " + started.error());
  auto status = command.wait(log);
  if (!status) return Err("ffmpeg wait failed: " + status.error());
  if (!status->success())
    return Errf("ffmpeg exited with {} (extracting {})", status->text(), destination.string());
  if (!metadata_readable(destination)) return Err("ffmpeg produced no file at " + destination.string());
  return Ok();
}

void parent_create(const fs::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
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

Args clip_cut_arguments(const fs::path& source, double start, double duration, const AudioTitles& audio_titles,
                        const fs::path& destination) {
  Args args;
  source_arguments(args, source, start);
  copy_output_arguments(args, duration, audio_titles, destination);
  return args;
}

Result<void> clip_cut(const fs::path& source, double start, double duration, const fs::path& destination) {
  if (!metadata_readable(source)) return Err("source recording not found: " + source.string());
  parent_create(destination);
  std::string log;
  return cut_run(clip_cut_arguments(source, start, duration, titles_to_write(source), destination),
                 destination, log);
}

}  // namespace qm::capture
