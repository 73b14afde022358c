/*
 * Decides where a media path asked for by the page may be opened from, and returns one candidate
 * per index. The capture folder is tried first by comparing path components; stored clip files are
 * looked up in the clip database. Each place splits the path into a folder and the part beneath
 * it, which is the form the opener takes.
 */
#include "capture/commands/media_scope.h"

#include <algorithm>
#include <system_error>

#include "capture/store/capture_settings.h"
#include "capture/store/clip_store.h"

namespace qm::capture {
namespace fs = std::filesystem;
namespace {

// `path` below `folder` when `path` has every component of `folder` first
// and more after it.
std::optional<fs::path> relative_below(const fs::path& folder, const fs::path& path) {
  // Compares whole components, not characters: "/clips" holds "/clips/a/b.mp4" as "a/b.mp4", but
  // not "/clips2/a.mp4". The folder itself is refused because nothing is left after it.
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  if (f != folder.end() || p == path.end()) return std::nullopt;
  fs::path below;
  for (; p != path.end(); ++p) below /= *p;
  return below;
}

std::optional<platform::PlaceBeneath> in_capture_folder(const fs::path& requested) {
  const fs::path folder = capture_dir_resolve();
  if (auto below = relative_below(folder, requested)) return platform::PlaceBeneath{folder, *below};
  std::error_code ec;
  // The setting may name the folder through a symbolic link while the request uses the real path.
  // The second comparison is skipped when resolving fails or gives the same path again.
  const fs::path resolved = fs::canonical(folder, ec);
  if (ec || resolved == folder) return std::nullopt;
  if (auto below = relative_below(resolved, requested)) return platform::PlaceBeneath{resolved, *below};
  return std::nullopt;
}

std::optional<platform::PlaceBeneath> stored_clip_file(const fs::path& requested) {
  // Both parts are needed for the split at the end, so a bare "clip.mp4" or a path ending in a
  // slash is turned away before the database is opened.
  if (!requested.has_parent_path() || !requested.has_filename()) return std::nullopt;
  std::optional<store::Connection> clips = clip_db_open_short();
  if (!clips) return std::nullopt;
  auto rows = clips->query("SELECT 1 FROM clips WHERE file_path = ?1 OR thumbnail_path = ?1 LIMIT 1",
                           {requested.string()});
  if (!rows || rows->empty()) return std::nullopt;
  return platform::PlaceBeneath{requested.parent_path(), requested.filename()};
}

}  // namespace

std::optional<platform::PlaceBeneath> media_place(const fs::path& requested, std::size_t index) {
  std::optional<platform::PlaceBeneath> inside = in_capture_folder(requested);
  if (inside && index == 0) return inside;
  // The stored clip takes the next free index: 1 when the path lies in the capture folder, 0 when
  // it does not. Any higher index ends the list.
  if (index == (inside ? 1 : 0)) return stored_clip_file(requested);
  return std::nullopt;
}

std::function<std::optional<platform::PlaceBeneath>(const fs::path&, std::size_t)> media_scope() { return media_place; }

}  // namespace qm::capture
