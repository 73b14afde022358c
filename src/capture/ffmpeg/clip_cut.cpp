#include "capture/ffmpeg/clip_cut.h"

#include "capture/ffmpeg/command.h"
#include "capture/ffmpeg/mp4_facts.h"
#include "capture/ffmpeg/number_text.h"
#include "capture/ffmpeg/probe.h"
#include "capture/ffmpeg/thumbnail.h"
#include "util/text.h"

namespace qm::capture {
namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using AudioTitles = std::vector<std::optional<std::string>>;

namespace {

// The thumbnail's input is read only this far past its seek: its output
// ends with its first frame, yet ffmpeg would go on decoding that input to
// the end of the recording. A tenth of a second holds a frame at any frame
// rate a recording is made at.
constexpr double kThumbnailInputSeconds = 0.1;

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

Args clip_cut_with_thumbnail_arguments(const fs::path& source, double start, double duration,
                                       const AudioTitles& audio_titles, const fs::path& destination,
                                       double thumbnail_at, const fs::path& thumbnail) {
  Args args;
  source_arguments(args, source, start);
  // One decoding thread: a handful of frames gain nothing from more, and
  // each thread costs its start and its own picture buffers.
  args.insert(args.end(), {"-threads", "1", "-an", "-ss", seconds_text(start + std::max(thumbnail_at, 0.0)), "-t",
                           seconds_text(kThumbnailInputSeconds), "-i", ffmpeg_file_arg(source)});
  copy_output_arguments(args, duration, audio_titles, destination);
  args.insert(args.end(), {"-map", "1:v:0"});
  for (std::string& arg : thumbnail_output_arguments(thumbnail)) args.push_back(std::move(arg));
  return args;
}

Result<void> clip_cut(const fs::path& source, double start, double duration, const fs::path& destination) {
  if (!metadata_readable(source)) return Err("source recording not found: " + source.string());
  parent_create(destination);
  std::string log;
  return cut_run(clip_cut_arguments(source, start, duration, titles_to_write(source), destination),
                 destination, log);
}

Result<CutWithThumbnail> clip_cut_with_thumbnail(const fs::path& source, double start, double duration,
                                                 const fs::path& destination, double thumbnail_at,
                                                 const fs::path& thumbnail) {
  if (is_matroska(source)) return Err("a Matroska recording is not seeked before its input");
  if (!metadata_readable(source)) return Err("source recording not found: " + source.string());
  parent_create(destination);
  parent_create(thumbnail);
  // A frame found there afterwards is this run's.
  std::error_code ec;
  fs::remove(thumbnail, ec);
  std::string log;
  TRY(cut_run(clip_cut_with_thumbnail_arguments(source, start, duration, titles_to_write(source), destination,
                                                thumbnail_at, thumbnail),
              destination, log));
  CutWithThumbnail run{Ok(), mp4_output_streams_parse(ffmpeg_info_lines(log), 0)};
  // The frame rate ffmpeg told of its output is the source's estimate; the
  // clip's own is in its header, beside its length.
  const Mp4Facts facts = mp4_facts_read(destination);
  run.written.duration = facts.duration;
  if (run.written.video && facts.video_fps) run.written.video->fps = *facts.video_fps;
  if (!metadata_readable(thumbnail)) run.thumbnail = Err("thumbnail failed for " + thumbnail.string());
  return run;
}

}  // namespace qm::capture
