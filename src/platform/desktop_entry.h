#pragma once
// Writing freedesktop .desktop files (autostart, URL-scheme handler).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"

namespace qm::platform {

// The Exec value for a program and its arguments: each argument quoted
// where the desktop-entry rules require it, field codes escaped, then the
// string-value escapes applied. Arguments given as field codes ("%u") are
// passed through unquoted. Fails on a line break in an argument.
Result<std::string> desktop_exec_line(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& field_codes = {});

// The text of an entry: "[Desktop Entry]" and one "key=value" line each.
std::string desktop_entry_text(const std::vector<std::pair<std::string, std::string>>& entries);

// Writes "[Desktop Entry]" and the key/value lines, through a temporary
// file renamed into place, creating the folder when needed.
Result<void> desktop_entry_write(const std::filesystem::path& path,
                                 const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace qm::platform
