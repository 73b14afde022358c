#pragma once
// Finding the game among the system's processes. The game is a process
// named "deadlock.exe" (its command name, or the last part of its first
// argument split at "/" and "\", ASCII case ignored) that runs as our own
// user and has its "client.dll" mapped from a file inside a Steam library
// (a ".../steamapps/common/..." folder). Any other process of that name is
// never read: what the reader takes from it would be uploaded as the
// player's own games.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proc_info.h"
#include "platform/process_maps.h"

namespace qm::reader {

inline constexpr std::string_view kGameProcessName = "deadlock.exe";
inline constexpr std::string_view kClientModuleName = "client.dll";

struct ProcessFound {
  std::uint32_t pid = 0;
  // The game's executable as the process maps it. The process's own
  // executable is the compatibility layer's loader, so this is the mapped
  // file named "deadlock.exe"; none when the process maps no such file.
  std::optional<std::string> exe_path;
  bool operator==(const ProcessFound&) const = default;
};

// Whether the process runs as our own user (real, effective and saved ids).
bool runs_as_current_user(std::uint32_t pid);

// Whether a module file lies inside a Steam library.
bool steam_library_path(std::string_view path);

// The "client.dll" module of a process's memory map, when it is mapped
// from inside a Steam library; none otherwise.
std::optional<platform::Mapping> trusted_client_mapping(std::span<const platform::Mapping> mappings);

// The first process of `table` that is the game; none when no process is.
// Takes no lock.
std::optional<ProcessFound> game_process_find_in(const std::vector<platform::ProcessInfo>& table);

// The processes of the system named as the game, found by one watch the
// whole program shares (it reads again only what may have changed).
std::vector<platform::ProcessInfo> game_process_candidates();

// The same over every process of the system.
std::optional<ProcessFound> game_process_find();

}  // namespace qm::reader
