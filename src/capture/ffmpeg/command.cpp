/*
 * Prepares an ffmpeg run as a plain argument list, then starts it and collects its exit. A command
 * holds a child only once a spawn has succeeded, so start has to come before either wait. When a
 * spawn fails, the locator is told, which makes it forget that program and search again on the
 * next request.
 */
#include "capture/ffmpeg/command.h"

#include <sys/stat.h>

#include <algorithm>

#include "capture/ffmpeg/locate.h"

namespace qm::capture {
namespace fs = std::filesystem;

std::string ffmpeg_file_arg(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return "file:" + (ec ? path : absolute).string();
}

// stat follows links, so a link whose target is gone counts as unreadable.
bool metadata_readable(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

FfmpegCommand::FfmpegCommand(std::string program) : program_(std::move(program)) {
  arguments_ = {"-loglevel", "level+info"};
}

FfmpegCommand& FfmpegCommand::arg(std::string value) {
  arguments_.push_back(std::move(value));
  return *this;
}

FfmpegCommand& FfmpegCommand::args(std::vector<std::string> values) {
  for (auto& value : values) arguments_.push_back(std::move(value));
  return *this;
}

Result<void> FfmpegCommand::start() {
  if (child_) return Err("ffmpeg was started already");
  const bool decided = std::any_of(arguments_.begin(), arguments_.end(),
                                   [](const std::string& a) { return a == "-y" || a == "-n" || a == "-nostdin"; });
  // Kept in arguments_, so a second start after a failed spawn finds it there and doesn't add
  // another.
  if (!decided) arguments_.push_back("-n");
  std::vector<std::string> argv = {program_};
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  using platform::Stdio;
  auto child = platform::ChildProcess::spawn({std::move(argv), Stdio::Pipe, Stdio::Pipe, Stdio::Pipe});
  if (!child) {
    ffmpeg_start_failed(program_);
    return Unexpected(child.error());
  }
  child_ = std::move(*child);
  return Ok();
}

Result<platform::ExitStatus> FfmpegCommand::wait() {
  if (!child_) return Err("ffmpeg was not started");
  TRY(child_->drain(nullptr, nullptr));
  child_->close_stdin();
  return child_->wait();
}

Result<platform::ExitStatus> FfmpegCommand::wait(std::string& log) {
  if (!child_) return Err("ffmpeg was not started");
  // Appends without clearing, so text already in the log stays, as does whatever arrived before a
  // failed drain.
  TRY(child_->drain(nullptr, [&](std::string_view chunk) { log.append(chunk); }));
  child_->close_stdin();
  return child_->wait();
}

Result<FfmpegCommand> ffmpeg_command() { return FfmpegCommand(TRY(ffmpeg_path())); }

}  // namespace qm::capture
