#pragma once
// Whole-file reads and replacing writes for the small files the program
// keeps (desktop entries, window state) and the ones it reads from /proc.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// Writes `text` to a temporary file beside `path` and renames it into
// place, so a reader sees the old file or the new one, never a part.
// Creates the folder when needed.
Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view text);

}  // namespace qm::platform
