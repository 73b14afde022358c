/*
 * Picks the game out of a process table by testing each process of its name in turn. The cheap
 * test of the user comes first, then the memory map must show the client module inside a Steam
 * library.
 */
#include "reader/core/game_process.h"

#include "platform/named_process_watch.h"
#include "platform/process_module.h"
#include "util/locked.h"
#include "util/text.h"

namespace qm::reader {
namespace {

std::optional<ProcessFound> game_process_check(std::uint32_t pid) {
  if (!runs_as_current_user(pid)) return std::nullopt;
  auto mappings = platform::process_mappings(pid);
  if (!mappings || !trusted_client_mapping(*mappings)) return std::nullopt;
  ProcessFound found{pid, std::nullopt};
  // A missing executable mapping does not reject the process; it only leaves the path empty.
  if (auto exe = platform::module_mapping(*mappings, kGameProcessName)) found.exe_path = exe->path;
  return found;
}

}  // namespace

bool runs_as_current_user(std::uint32_t pid) {
  const auto uids = platform::process_uids(pid);
  const std::uint32_t us = platform::current_uid();
  // All three ids must match, and a process whose ids cannot be read counts as not ours.
  return uids && uids->real == us && uids->effective == us && uids->saved == us;
}

bool steam_library_path(std::string_view path) { return icontains_ascii(path, "/steamapps/common/"); }

std::optional<platform::Mapping> trusted_client_mapping(std::span<const platform::Mapping> mappings) {
  auto client = platform::module_mapping(mappings, kClientModuleName);
  if (!client || !steam_library_path(client->path)) return std::nullopt;
  return client;
}

std::optional<ProcessFound> game_process_find_in(const std::vector<platform::ProcessInfo>& table) {
  // The first process to pass wins, and those after it are not checked.
  for (std::uint32_t pid : platform::processes_named(table, kGameProcessName))
    if (auto found = game_process_check(pid)) return found;
  return std::nullopt;
}

std::vector<platform::ProcessInfo> game_process_candidates() {
  // Built on the first call and kept for the program's life, so what the watch remembers carries
  // over between calls; the lock is held for the whole `find`.
  static Locked<platform::NamedProcessWatch> watch{platform::NamedProcessWatch(std::string(kGameProcessName))};
  return watch.with([](platform::NamedProcessWatch& named) { return named.find(); });
}

std::optional<ProcessFound> game_process_find() { return game_process_find_in(game_process_candidates()); }

}  // namespace qm::reader
