#pragma once
// A private folder for sockets and locks that only this user can enter.
#include <filesystem>

#include "util/result.h"

namespace qm::platform {

// $XDG_RUNTIME_DIR/quillmarsh-companion when the session provides a runtime
// folder, else a folder of our own under the temp folder
// ("quillmarsh-companion-<uid>"). Created 0700 when missing; refused when it
// is a symbolic link, not a folder, or owned by another user. Read and
// write access for others is taken away.
Result<std::filesystem::path> private_runtime_dir();

// The checks above for a folder that must already exist.
Result<void> check_private_dir(const std::filesystem::path& dir);

}  // namespace qm::platform
