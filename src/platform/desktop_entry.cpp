/*
 * Builds the text of a .desktop file and writes it out. An Exec value passes two layers of
 * escaping in a fixed order: quote_argument for each argument, then escape_string_value over the
 * joined line. desktop_entry_text applies neither, so values must arrive already escaped, as those
 * from desktop_exec_line do.
 */
#include "platform/desktop_entry.h"

#include <string_view>

#include <fmt/format.h>

#include "platform/file_io.h"

namespace qm::platform {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string quote_argument(const std::string& arg) {
  std::string out;
  for (char c : arg) {
    if (c == '%') out += "%%";
    else out.push_back(c);
  }
  // A percent sign is doubled but needs no quotes: 50% becomes 50%%. An empty argument is quoted,
  // since it would otherwise vanish from the line.
  if (!out.empty() && out.find_first_of(kReserved) == std::string::npos) return out;
  std::string quoted = "\"";
  for (char c : out) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// The string-value rule comes on top of the quoting rule: a backslash is
// written twice.
std::string escape_string_value(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

Result<std::string> desktop_exec_line(const std::vector<std::string>& argv, const std::vector<std::string>& field_codes) {
  std::string line;
  for (const auto& arg : argv) {
    if (arg.find_first_of("\r\n") != std::string::npos) return Err("a line break cannot go into a desktop entry");
    if (!line.empty()) line.push_back(' ');
    line += quote_argument(arg);
  }
  for (const auto& code : field_codes) line += " " + code;
  // Escaping last also doubles the backslashes the quoting added: the argument $x is quoted as
  // "\$x" and ends up as "\\$x".
  return escape_string_value(line);
}

std::string desktop_entry_text(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = "[Desktop Entry]\n";
  for (const auto& [key, value] : entries) text += fmt::format("{}={}\n", key, value);
  return text;
}

Result<void> desktop_entry_write(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  // A line break would start another line, and so another key, in the file; all values are checked
  // before anything is written.
  for (const auto& [key, value] : entries)
    if (value.find_first_of("\r\n") != std::string::npos) return Errf("line break in the value of {}", key);
  return write_file_replacing(path, desktop_entry_text(entries));
}

}  // namespace qm::platform
