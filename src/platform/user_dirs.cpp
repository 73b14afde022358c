/*
 * Finds the user's Videos and download folders through GLib's user-dirs lookup, with the home
 * folder as the base of each fallback.
 */
#include "platform/user_dirs.h"

#include <glib.h>

#include <system_error>

#include "platform/data_dir.h"

namespace qm::platform {
namespace fs = std::filesystem;

namespace {

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // equivalent() gives false with an error when a path does not exist, so the spelling decides
  // then. Appending an empty part makes /home/u and /home/u/ compare equal.
  if (fs::equivalent(a, b, ec)) return true;
  return a.lexically_normal() / "" == b.lexically_normal() / "";
}

}  // namespace

std::optional<fs::path> user_videos_dir() {
  fs::path home = home_dir();
  if (const gchar* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS); videos && *videos) {
    fs::path named(videos);
    if (home.empty() || !same_folder(named, home)) return named;
  }
  if (home.empty()) return std::nullopt;
  fs::path fallback = home / "Videos";
  std::error_code ec;
  if (fs::is_directory(fallback, ec)) return fallback;
  return std::nullopt;
}

fs::path user_downloads_dir() {
  if (const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); downloads && *downloads)
    return fs::path(downloads);
  return home_dir();
}

}  // namespace qm::platform
