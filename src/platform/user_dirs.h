#pragma once
// The user's well-known folders as the desktop names them.
#include <filesystem>
#include <optional>

namespace qm::platform {

// The user's Videos folder: XDG_VIDEOS_DIR from user-dirs.dirs (read once per
// process, as every desktop program does), else ~/Videos when that folder
// exists, since many desktops ship no user-dirs.dirs at all. A Videos entry
// that names the home folder itself means "no Videos folder" to the
// user-dirs convention. Nothing when none is known; nothing is created.
std::optional<std::filesystem::path> user_videos_dir();

// The user's download folder: XDG_DOWNLOAD_DIR from user-dirs.dirs, else
// the home folder (which the convention means when it names no folder).
std::filesystem::path user_downloads_dir();

}  // namespace qm::platform
