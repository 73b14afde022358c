#pragma once
// Steam's own registry on Linux: the text key-value file "registry.vdf"
// that the client keeps in its folder under the home directory. The one
// value the program reads from it is ActiveUser, the account of the Steam
// user signed in to the running client.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qm::platform {

// One entry of a key-value text: a key with a text value, or a key with a
// section of entries.
struct VdfNode {
  std::string key;
  std::string value;
  std::vector<VdfNode> children;
  bool section = false;
};

// The file's entries as the children of an unnamed section. Keys and values
// are quoted ("\\", "\"", "\n" and "\t" escaped) or bare words; "//" starts
// a comment. Errors name the line: "line 3: unterminated quote".
Result<VdfNode> vdf_parse(std::string_view text);

// The entry at the end of `path` below `root`, keys compared ignoring ASCII
// case, the first matching key at each level; nothing when one is missing.
const VdfNode* vdf_find(const VdfNode& root, std::span<const std::string_view> path);

// Where the client keeps the file, in the order tried: ~/.steam/registry.vdf,
// ~/.steam/steam/registry.vdf, and the Flatpak client's copy.
std::vector<std::filesystem::path> steam_registry_paths();

// ActiveUser of Registry/HKCU/Software/Valve/Steam/ActiveProcess in one
// file: nothing when the file is missing or unparsable, the value missing,
// not a decimal 32-bit number, or 0.
std::optional<std::uint32_t> steam_active_user_in(const std::filesystem::path& file);

// The first account any of the files names; nothing when none does.
std::optional<std::uint32_t> steam_active_user();

}  // namespace qm::platform
