/*
 * Turns the text of a process's maps file into Mapping records. process_mappings_read fetches the
 * text and hands it to parse_mappings, which cuts it into lines and gives each to parse_line; that
 * one peels fields off the front in the file's fixed order. process_mappings is the same path with
 * the error message discarded.
 */
#include "platform/process_maps.h"

#include <charconv>
#include <string>

#include "platform/file_io.h"

namespace qm::platform {
namespace {

// Takes the next blank-separated field off the front of `line`.
std::string_view next_field(std::string_view& line) {
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  std::size_t end = line.find(' ');
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

// Succeeds only when the whole text is one number: "12x" stops at the 'x' and is refused, as are
// empty text and overflow.
bool parse_number(std::string_view text, std::uint64_t& out, int base) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// For "1000-3000 r-xp 200 08:01 42   /opt/a b" this gives start 0x1000, end 0x3000, offset 0x200,
// inode 42, a private readable and executable mapping, and the path "/opt/a b".
std::optional<Mapping> parse_line(std::string_view line) {
  Mapping mapping;
  std::string_view range = next_field(line);
  std::string_view perms = next_field(line);
  std::string_view offset = next_field(line);
  std::string_view device = next_field(line);
  std::string_view inode = next_field(line);
  std::size_t dash = range.find('-');
  // The device is not kept; it is checked only because an empty one means the line ended early.
  if (dash == std::string_view::npos || perms.size() != 4 || device.empty()) return std::nullopt;
  if (!parse_number(range.substr(0, dash), mapping.start, 16) ||
      !parse_number(range.substr(dash + 1), mapping.end, 16) || mapping.end < mapping.start ||
      !parse_number(offset, mapping.offset, 16) || !parse_number(inode, mapping.inode, 10))
    return std::nullopt;
  mapping.readable = perms[0] == 'r';
  mapping.writable = perms[1] == 'w';
  mapping.executable = perms[2] == 'x';
  mapping.shared = perms[3] == 's';
  // The path is the rest of the line after the padding; it may hold blanks.
  std::size_t path = line.find_first_not_of(' ');
  if (path != std::string_view::npos) mapping.path = std::string(line.substr(path));
  return mapping;
}

}  // namespace

std::string_view Mapping::file_name() const {
  // Pseudo names such as "[heap]" have inode 0, so they stop here although their path is not
  // empty.
  if (inode == 0 || path.empty()) return {};
  std::string_view name = path;
  std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::vector<Mapping> parse_mappings(std::string_view text) {
  std::vector<Mapping> mappings;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline takes all the remaining text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (auto mapping = parse_line(line)) mappings.push_back(std::move(*mapping));
  }
  return mappings;
}

std::optional<std::vector<Mapping>> process_mappings(std::uint32_t pid) {
  auto mappings = process_mappings_read(pid);
  if (!mappings) return std::nullopt;
  return std::move(*mappings);
}

std::expected<std::vector<Mapping>, std::string> process_mappings_read(std::uint32_t pid) {
  auto text = read_file_bounded("/proc/" + std::to_string(pid) + "/maps");
  if (!text) return std::unexpected(system_error_text(text.error()));
  return parse_mappings(*text);
}

}  // namespace qm::platform
