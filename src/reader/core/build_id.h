#pragma once
// The game's build id, from game/citadel/steam.inf searched upwards from the
// game's executable folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::reader {

inline constexpr std::string_view kBuildIdUnknown = "unknown";
// A larger steam.inf is not one: it is treated as unreadable.
inline constexpr std::size_t kSteamInfMaxBytes = 1u << 20;

// The value of the first line starting with "ClientVersion=", else of the
// first starting with "PatchVersion=", both trimmed (an empty value is
// kept); none when neither key occurs. Lines end at a line feed, a carriage
// return before it removed, and are trimmed before the keys are looked for.
std::optional<std::string> steam_inf_build_id(std::string_view text);

// Reads a file, or none when it cannot be read (missing, not a regular
// file, larger than kSteamInfMaxBytes).
using SteamInfReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// Starts at `folder` and moves to its parent until a readable steam.inf
// that is UTF-8 and names a version is found: its build id, else
// "unknown".
std::string build_id_find(const std::filesystem::path& folder, const SteamInfReader& read);

// The same for the game process `pid`, its files read as that process sees
// them (inside Steam's runtime container or a sandbox too).
std::string game_build_id(std::uint32_t pid, const std::filesystem::path& folder);

}  // namespace qm::reader
