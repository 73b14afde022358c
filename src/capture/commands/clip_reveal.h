#pragma once
// Showing a clip's video file in the file manager. Most often the reveal
// fails because the file is gone; the folder that held it is then opened
// instead, so the action nearly always shows the user something.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "capture/store/clip_store.h"
#include "util/result.h"

namespace qm::capture {

// The folder part of a stored clip path, from the text alone; nothing when
// the path is empty, relative without a folder, or the root itself.
std::optional<std::filesystem::path> clip_containing_folder(std::string_view stored_path);

// Reveals the clip's file selected in its folder, else (after a WARN with
// the reason) opens its containing folder with the desktop's opener, whose
// own failure is only logged. Rejects with "clip not found" or "clip path
// has no parent directory". Blocks for up to the reveal's time-out.
Result<void> clip_show_in_folder(ClipStore& clips, std::int64_t clip_id);

}  // namespace qm::capture
