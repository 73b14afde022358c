#pragma once
// Whole-file reads and replacing writes for the small files the program
// keeps (desktop entries, window state) and the ones it reads from /proc.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// "No such file or directory (errno 2)": a system error as the program
// shows it.
std::string system_error_text(int error);

struct FileReadLimits {
  // Larger files fail with EFBIG.
  std::size_t max_bytes = std::numeric_limits<std::size_t>::max();
  // Anything else fails with EINVAL, and is opened without blocking: a
  // FIFO or a device put where a file is expected never stalls the caller.
  bool regular_only = false;
};

// The file's bytes, or the errno of what failed.
std::expected<std::string, int> read_file_bounded(const std::filesystem::path& path, FileReadLimits limits = {});

// Writes `text` to a temporary file beside `path` and renames it into
// place, so a reader sees the old file or the new one, never a part.
// Creates the folder when needed.
Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view text);

}  // namespace qm::platform
