#pragma once
// What the program writes is its user's alone: folders 0700, files 0600.
// The file-mode mask is set once, first thing, for the whole process and
// the helpers it starts (ffmpeg's clips, thumbnails and reels, SQLite's
// databases and journals, the logs); a program the user works with beside
// us (the file manager or browser the opener starts) gets the user's own
// mask back. Folders made by an earlier version are closed at start.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace qm::platform {

// Sets the process's file-mode mask to 077 and keeps the one it replaces.
// Call before any thread starts: the mask is the whole process's.
void private_files_from_now();

// The mask the program started with.
mode_t user_file_mask();

struct OpenedFolder {
  std::filesystem::path folder;
  mode_t mode = 0;  // what it allowed before
};

// Takes group and other access away from `folder` when it is a folder of
// ours (not a link) that grants any; the folder and its old mode when it
// changed anything.
std::optional<OpenedFolder> folder_make_private(const std::filesystem::path& folder);

// The same for `root` and every folder of ours below it (links not
// followed, other users' folders left as they are): each one changed.
std::vector<OpenedFolder> folders_make_private(const std::filesystem::path& root);

}  // namespace qm::platform
