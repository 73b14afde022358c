/*
 * Cuts a stretch of a recording into a new file and tells callers where the capture folder is. A
 * cut first claims its name by creating an empty file and then passes that path on to be filled,
 * so one file serves as both the claim and the destination. From the claim onwards, a failed cut
 * has to take the reserved file away again. Nothing is remembered between calls: unique names rest
 * on the file system alone.
 */
#include "capture/commands/clip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "capture/ffmpeg/clip_cut.h"
#include "capture/store/capture_settings.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// Far more cuts than the interface can start in one second.
constexpr int kMaxNameAttempts = 1000;

// A clock set before 1970 gives 0; casting the negative count to unsigned would put a huge number
// into the file name.
std::uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// stat follows links, so a link to a regular file is accepted, while folders, pipes and devices
// are not.
bool is_existing_regular_file(const fs::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A size that cannot be read counts as 0, which clip_extract treats as a cut that produced
// nothing.
std::uint64_t file_size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// A cut of a recording: its path, and the start and length in seconds.
struct ClipCut {
  std::string source;
  double start = 0;
  double duration = 0;
};

// Callers send "src" and "dur", not the member names.
const record::Codec& codec_for(record::Tag<ClipCut>) {
  static const record::RecordCodec codec("ClipCut", {
                                                        record::required<&ClipCut::source>("src"),
                                                        record::required<&ClipCut::start>("start"),
                                                        record::required<&ClipCut::duration>("dur"),
                                                    });
  return codec;
}

Result<std::string> capture_dir(commands::CommandContext&, commands::NoArgs) {
  return utf8_lossy(capture_dir_resolve().string());
}

Result<std::string> extract_clip(commands::CommandContext&, const ClipCut& args) {
  return utf8_lossy(TRY(clip_extract(args.source, args.start, args.duration)).string());
}

}  // namespace

Result<fs::path> extracted_clip_reserve(const fs::path& folder, std::uint64_t unix_s) {
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const fs::path path =
        folder / (attempt == 1 ? fmt::format("clip_{}.mp4", unix_s) : fmt::format("clip_{}_{}.mp4", unix_s, attempt));
    // O_CREAT with O_EXCL makes the check and the creation one step, so only one of two
    // simultaneous cuts can get a name, even across processes. With clip_50.mp4 and clip_50_2.mp4
    // present, the third attempt yields clip_50_3.mp4.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another attempt. A missing folder or a full disk would fail for
    // the next name too, so the loop ends at once with the reason.
    if (errno != EEXIST) return Errf("cannot create {}: {}", path.string(), std::strerror(errno));
  }
  return Errf("no free clip name for clip_{} in {}", unix_s, folder.string());
}

Result<fs::path> clip_extract(std::string_view source_text, double start_s, double duration_s) {
  const fs::path folder = capture_dir_resolve() / "clips";
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows in the reservation

  const fs::path source(source_text);
  // Checked before a name is reserved, so a refused source leaves no empty file behind.
  if (!source.is_absolute() || !is_existing_regular_file(source))
    return Err("source recording not found: " + std::string(source_text));

  const fs::path destination = TRY(extracted_clip_reserve(folder, unix_seconds_now()));
  auto cut = clip_cut(source, start_s, duration_s, destination);
  // The reserved file exists either way: an empty one is no clip.
  if (cut && file_size_or_zero(destination) == 0) cut = Err("ffmpeg produced no file at " + destination.string());
  if (!cut) {
    // The error_code overload does not throw, so a failed removal cannot hide the reason the cut
    // failed.
    fs::remove(destination, ec);
    return Unexpected(cut.error());
  }
  return destination;
}

void register_clip_extract_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  capture.command({"capture_dir", Declared::Async, Mode::Async}, capture_dir);
  capture.command({"capture_extract_clip", Declared::Async, Mode::Async}, extract_clip);
}

}  // namespace qm::capture
