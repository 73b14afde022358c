#include "capture/store/clip_files.h"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "capture/store/capture_settings.h"

namespace qm::capture {
namespace fs = std::filesystem;

void clip_file_remove_if_regular(const fs::path& path, const FileRemover& remove) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec))) (void)remove(path);
}

void clip_track_files_delete(std::int64_t clip_id, const FileRemover& remove) {
  std::error_code ec;
  fs::directory_iterator listing(clip_tracks_dir(), ec);
  if (ec) return;
  const std::string prefix = fmt::format("clip_{}_t", clip_id);
  for (auto it = listing; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    // The byte-wise name is what the prefix is compared with; a name that is
    // not valid text cannot begin with an ASCII prefix in any other way.
    if (!it->path().filename().native().starts_with(prefix)) continue;
    std::error_code type_error;
    if (!fs::is_regular_file(it->symlink_status(type_error))) continue;
    (void)remove(it->path());
  }
}

std::optional<std::int64_t> clip_file_size(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

}  // namespace qm::capture
