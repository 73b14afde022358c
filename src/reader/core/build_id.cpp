/*
 * Finds a version text for the game by climbing from a folder to the root and parsing the first
 * usable steam.inf on the way.
 */
#include "reader/core/build_id.h"

#include "util/utf8.h"
#include "platform/proc_info.h"
#include "util/text.h"

namespace qm::reader {
namespace {

// The trimmed rest of the first trimmed line that starts with `key`.
std::optional<std::string> key_value(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line feed; dropping all the remaining text then ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    // For the key "PatchVersion=", the line "  PatchVersion= 12 " gives "12".
    if (line.starts_with(key)) return std::string(trim(line.substr(key.size())));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> steam_inf_build_id(std::string_view text) {
  // This key wins even when the other stands on an earlier line, and an empty value still counts
  // as found.
  if (auto client = key_value(text, "ClientVersion=")) return client;
  return key_value(text, "PatchVersion=");
}

std::string build_id_find(const std::filesystem::path& folder, const SteamInfReader& read) {
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    // A file that is not UTF-8 or names no version does not end the search; the climb goes on to
    // the parent.
    if (auto text = read(at / "game" / "citadel" / "steam.inf"); text && utf8_valid(*text))
      if (auto build = steam_inf_build_id(*text)) return std::move(*build);
    // A root is its own parent, so without this the loop would never end; a relative folder ends
    // at the empty path instead.
    if (at == at.parent_path()) break;
  }
  return std::string(kBuildIdUnknown);
}

std::string game_build_id(std::uint32_t pid, const std::filesystem::path& folder) {
  return build_id_find(folder, [pid](const std::filesystem::path& file) {
    return platform::process_file_read(pid, file, kSteamInfMaxBytes);
  });
}

}  // namespace qm::reader
