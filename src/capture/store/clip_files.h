#pragma once
// The files a clip owns besides its video, and what the index records of
// the video itself.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "capture/store/clip_store.h"

namespace qm::capture {

// Removes `path` with `remove` only when it is a regular file of its own: a
// row's path may by now name a folder, a device or a link to a file the
// clip never owned. Errors are the caller's to pass over.
void clip_file_remove_if_regular(const std::filesystem::path& path, const FileRemover& remove = unlink_file);

// Removes the per-track audio files of one clip: the regular files directly
// in the tracks folder whose names begin with "clip_<id>_t" (so clip 7's
// prefix does not reach clip 70's files). Links, folders and entries that
// cannot be read are left alone; a missing folder or a failed removal is
// silently passed over. Never fails.
void clip_track_files_delete(std::int64_t clip_id, const FileRemover& remove = unlink_file);

// The size the file system reports for a clip's video (the `file_size_bytes`
// of its row); nothing when it cannot be read.
std::optional<std::int64_t> clip_file_size(const std::filesystem::path& path);

}  // namespace qm::capture
