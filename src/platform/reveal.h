#pragma once
// Shows a file selected in a file-manager window. The desktop's file
// managers offer this as the FileManager1 service on the session bus; the
// call asks it to open the file's folder with the file selected.
#include <chrono>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

inline constexpr std::chrono::milliseconds kRevealTimeout{5000};

// Fails, with a text for a log line, when nothing exists at `path`, no
// session bus answers, no file manager offers the service, or it does not
// answer within kRevealTimeout. Blocks the calling thread until then: call
// it off the main thread.
Result<void> reveal_in_file_manager(std::string_view path);

}  // namespace qm::platform
