#pragma once
// Choosing the capture folder: store it, browse for one, measure its disk
// and open it (or a subfolder) in the file manager. The folder is never
// cached here: each command resolves it anew.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "capture/store/clip_store.h"
#include "commands/dispatcher.h"
#include "util/result.h"

namespace qm::capture {

inline constexpr std::string_view kPickDirTitle = "Choose where to save clips and full matches";

// Why `trimmed` cannot be stored as the capture folder, or nothing. The empty
// text (the default folder) is always fine; anything else must be absolute:
// a relative folder would follow the working directory, and full-match
// pruning deletes below it. Any character may be in it: no path reaches a
// shell (recordings are written in this process, ffmpeg starts from an
// argument vector).
std::optional<std::string> capture_dir_refusal(std::string_view trimmed);

// Trims the path, refuses what cannot be stored, stores it, then creates
// "clips" and "matches" below the resolved folder (failures ignored) and
// returns that folder.
Result<std::filesystem::path> capture_dir_set(ClipStore& clips, std::string_view path);

// The folder whose disk `capture_disk_space` measures: `path` as given, or
// the capture folder when it is absent or blank.
std::string disk_space_target(const std::optional<std::string>& path);

// The folder `capture_open_folder` opens for `kind`: "clips", "matches" or
// "exported" below the capture folder (case matters), else the folder itself.
std::filesystem::path open_folder_target(std::string_view kind);

void register_capture_folder_commands(commands::CommandTable& table);

}  // namespace qm::capture
