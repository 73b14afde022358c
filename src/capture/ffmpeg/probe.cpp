#include "capture/ffmpeg/probe.h"

#include "capture/ffmpeg/command.h"
#include "capture/ffmpeg/locate.h"
#include "util/utf8.h"
#include "platform/child_process.h"

namespace qm::capture {
namespace {

// ffmpeg with nothing but an input describes it on standard error and ends
// with an error status (no output was named), which is ignored. Both
// streams are read together, so neither pipe can fill and stall ffmpeg.
std::optional<std::string> describe(const std::filesystem::path& path) {
  auto program = ffmpeg_path();
  if (!program) return std::nullopt;
  using platform::Stdio;
  auto child = platform::ChildProcess::spawn(
      {{*program, "-hide_banner", "-i", ffmpeg_file_arg(path)}, Stdio::Null, Stdio::Pipe, Stdio::Pipe});
  if (!child) {
    ffmpeg_start_failed(*program);
    return std::nullopt;
  }
  auto output = child->collect();
  (void)child->wait();
  if (!output) return std::nullopt;
  return utf8_lossy(output->err);
}

}  // namespace

std::optional<MediaProbe> media_probe(const std::filesystem::path& path) {
  auto text = describe(path);
  if (!text) return std::nullopt;
  return media_probe_parse(*text);
}

std::optional<double> media_duration_probe(const std::filesystem::path& path) {
  auto text = describe(path);
  if (!text) return std::nullopt;
  return media_duration_parse(*text);
}

}  // namespace qm::capture
