#include "capture/commands/media_scope.h"

#include <algorithm>
#include <system_error>

#include "capture/store/capture_settings.h"
#include "capture/store/clip_store.h"

namespace qm::capture {
namespace {

// True when `path` has every component of `folder` first and more after it.
bool strictly_inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() && p != path.end();
}

bool inside_capture_folder(const std::filesystem::path& canonical) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::canonical(capture_dir_resolve(), ec);
  return !ec && strictly_inside(folder, canonical);
}

bool is_stored_clip_file(const std::filesystem::path& canonical, const std::filesystem::path& requested) {
  std::optional<store::Connection> clips = clip_db_open_short();
  if (!clips) return false;
  auto rows = clips->query(
      "SELECT 1 FROM clips WHERE file_path IN (?1, ?2) OR thumbnail_path IN (?1, ?2) LIMIT 1",
      {canonical.string(), requested.string()});
  return rows && !rows->empty();
}

}  // namespace

bool media_file_in_scope(const std::filesystem::path& canonical, const std::filesystem::path& requested) {
  return inside_capture_folder(canonical) || is_stored_clip_file(canonical, requested);
}

std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> media_scope() {
  return media_file_in_scope;
}

}  // namespace qm::capture
