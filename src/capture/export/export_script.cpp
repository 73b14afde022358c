/*
 * Gives each export a locked temporary folder, moves the filter graph out of the arguments into a
 * file there, and clears away folders whose owner is gone. The lock is what ties these together: a
 * live ExportScratch holds it, and the sweep removes a folder only after taking it.
 */
#include "capture/export/export_script.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "capture/export/export_plan.h"
#include "capture/ffmpeg/command.h"
#include "diag/log.h"
#include "platform/file_io.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// Shared by make and the sweep: folders made under another prefix would not be found again.
constexpr std::string_view kScratchPrefix = "quillmarsh-export-";

fs::path temporary_folder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : base;
}

// The folder's lock, when no one else holds it.
platform::OwnedFd lock_folder(const fs::path& dir) {
  // Close-on-exec matters for the lock: flock belongs to the open file, so a program started with
  // a copy of the descriptor would keep the folder locked after we are gone.
  platform::OwnedFd held(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (held && ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) held.reset();
  return held;
}

}  // namespace

Result<ExportScratch> ExportScratch::make() {
  std::string pattern = (temporary_folder() / (std::string(kScratchPrefix) + "XXXXXX")).string();
  // Replaces the X's in `pattern` itself, which from here on is the folder's real path.
  if (::mkdtemp(pattern.data()) == nullptr)
    return Err("the export's temporary folder cannot be made: " + std::string(std::strerror(errno)));
  platform::OwnedFd lock = lock_folder(pattern);
  if (!lock) {
    const int error = errno;
    std::error_code ignored;
    fs::remove(pattern, ignored);
    return Err("the export's temporary folder cannot be made: " + std::string(std::strerror(error)));
  }
  return ExportScratch(fs::path(pattern), std::move(lock));
}

// The exchange leaves the source's path empty, which tells its destructor to remove nothing.
ExportScratch::ExportScratch(ExportScratch&& other) noexcept
    : dir_(std::exchange(other.dir_, {})), lock_(std::move(other.lock_)) {}

ExportScratch::~ExportScratch() {
  if (dir_.empty()) return;
  std::error_code ignored;
  // Runs before lock_ is released, since members are destroyed after this body, so no sweep can
  // take the folder during the removal.
  fs::remove_all(dir_, ignored);
}

Result<void> export_graph_to_script(std::vector<std::string>& args, const fs::path& dir) {
  auto flag = std::find(args.begin(), args.end(), "-filter_complex");
  if (flag == args.end() || std::next(flag) == args.end()) return Ok();
  const fs::path script = dir / "filter_graph.txt";
  // The arguments change only once the file is written; on failure they still hold the graph.
  if (auto written = platform::write_file_replacing(script, *std::next(flag)); !written)
    return Err("the export's filter graph cannot be written: " + written.error());
  *flag = "-filter_complex_script";
  *std::next(flag) = ffmpeg_file_arg(script);
  return Ok();
}

void export_scratch_leftovers_remove() {
  std::error_code ec;
  for (fs::directory_iterator entry(temporary_folder(), ec), end; !ec && entry != end; entry.increment(ec)) {
    const fs::path dir = entry->path();
    if (!dir.filename().string().starts_with(kScratchPrefix)) continue;
    struct stat info{};
    // lstat looks at the entry itself, so a symbolic link with our prefix is passed over.
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // Held until the end of this pass, so it covers the removal. A folder in use by this same
    // process is refused too, as flock treats separately opened descriptors as rivals.
    platform::OwnedFd lock = lock_folder(dir);
    if (!lock) continue;  // a job still running
    std::error_code removed;
    fs::remove_all(dir, removed);
    if (!removed) log::info(kComposeTarget, "export: temporary folder of an export that ended with its run removed: {}", dir.string());
  }
}

}  // namespace qm::capture
