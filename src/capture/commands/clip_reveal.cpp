/*
 * Shows a clip's file to the user in two steps: the path is looked up by clip id and revealed in
 * the file manager, and if that fails the folder part of the path is opened instead. The folder is
 * worked out from the text, so it is found even when the file is gone.
 */
#include "capture/commands/clip_reveal.h"

#include <string>

#include "capture/commands/commands_log.h"
#include "capture/store/clip_rows.h"
#include "platform/opener.h"
#include "platform/reveal.h"

namespace qm::capture {

std::optional<std::filesystem::path> clip_containing_folder(std::string_view stored_path) {
  std::filesystem::path path(stored_path);
  // "/" stops here; "clip.mp4" passes but has an empty parent and stops below; "/a/clip.mp4" gives
  // "/a".
  if (!path.has_relative_path()) return std::nullopt;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return std::nullopt;
  return folder;
}

Result<void> clip_show_in_folder(ClipStore& clips, std::int64_t clip_id) {
  std::optional<std::string> path = clip_file_path_get(clips, clip_id);
  if (!path) return Err("clip not found");
  auto revealed = platform::reveal_in_file_manager(*path);
  if (revealed) return Ok();
  log::warn(kCaptureCommandsTarget, "clip reveal failed ({}); opening the containing folder", revealed.error());
  std::optional<std::filesystem::path> folder = clip_containing_folder(*path);
  if (!folder) return Err("clip path has no parent directory");
  platform::open_path_in_shell(folder->string(), log::warn_reporter(log::kOpenerTarget));
  return Ok();
}

}  // namespace qm::capture
