#pragma once
// The ffmpeg child process every job of the clip tools starts from (cuts,
// thumbnails, track extraction, export).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "util/result.h"

namespace qm::capture {

// How a path reaches ffmpeg: "file:" and the absolute path. A name such as
// "concat:a|b", "http://…", "subfile,…" or "-y" then only ever names a file.
std::string ffmpeg_file_arg(const std::filesystem::path& path);

// Whether the file's metadata can be read (it exists and we may see it).
bool metadata_readable(const std::filesystem::path& path);

// A prepared, not yet started ffmpeg run. Its first arguments are
// "-loglevel" "level+info": every log line then carries its level in
// brackets, which the export's reader of standard error relies on. All three
// standard streams are pipes.
class FfmpegCommand {
 public:
  explicit FfmpegCommand(std::string program);

  FfmpegCommand& arg(std::string value);
  FfmpegCommand& args(std::vector<std::string> values);
  const std::string& program() const { return program_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

  // Appends "-n" first when no argument is "-y", "-n" or "-nostdin" (so
  // ffmpeg refuses to overwrite instead of asking on standard input), then
  // starts. The error is the system's text.
  Result<void> start();

  // Reads standard error to its end (and standard output, both discarded)
  // so ffmpeg never stalls on a full pipe, closes standard input, then
  // waits for the exit.
  Result<platform::ExitStatus> wait();
  // The same, keeping what ffmpeg wrote on standard error in `log`.
  Result<platform::ExitStatus> wait(std::string& log);

  // The running child, for callers that read standard error themselves.
  // Only after a successful start.
  platform::ChildProcess& child() { return *child_; }

 private:
  std::string program_;
  std::vector<std::string> arguments_;
  std::optional<platform::ChildProcess> child_;
};

// A command on the ffmpeg that ffmpeg_path finds, or its error text unchanged.
Result<FfmpegCommand> ffmpeg_command();

}  // namespace qm::capture
