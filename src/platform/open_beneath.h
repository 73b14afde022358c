#pragma once
// Opening a file below a folder so that no link another user put in the way
// can lead the open elsewhere, whatever is renamed or swapped meanwhile: the
// folder is walked one step at a time, and the file is looked up beneath the
// folder's descriptor, never by its path again.
#include <filesystem>

#include "platform/owned_fd.h"
#include "util/result.h"

namespace qm::platform {

// The folder at the absolute path `folder`, as an O_PATH descriptor. A link
// on the way is followed only where no other user could have put it: in a
// folder that belongs to us or to root and that no one else may write in
// (so never in /tmp). Any other link, or anything that is no folder, fails.
Result<OwnedFd> folder_open_walking(const std::filesystem::path& folder);

// The regular file at the relative path `below`, opened for reading beneath
// `folder` with no link followed on the way or at its end and no ".." that
// leaves the folder (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or
// one O_NOFOLLOW step at a time where the kernel lacks it). A FIFO or device
// never stalls the open and fails as anything else that is not a file does.
Result<OwnedFd> file_open_beneath(int folder, const std::filesystem::path& below);

// A file named by the folder it must lie in and its path beneath it.
struct PlaceBeneath {
  std::filesystem::path folder;  // absolute; walked as folder_open_walking does
  std::filesystem::path below;   // relative
};

// The folder walked, then the file opened beneath it.
Result<OwnedFd> place_open(const PlaceBeneath& place);

}  // namespace qm::platform
