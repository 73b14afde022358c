#pragma once
// The local player's party and the current match's lobby as the game
// coordinator keeps them resident, joined into one document that the game
// reader keeps as the last one seen.
#include <cstdint>
#include <optional>
#include <string_view>

#include "reader/core/party_lobby_document.h"
#include "reader/memory_scans/scan_memory.h"
#include "util/locked.h"

namespace qm::reader {

inline constexpr std::string_view kPartyLobbyScanName = "party-lobby-scan";

// The document, also stored in `kept`; what `kept` holds when the scan
// cannot run. `match_id` 0: no lobby is looked for. Runs under the scan
// gate; blocking.
std::optional<PartyLobbyDocument> party_lobby_scan_job(ScanMemory& scans, Locked<std::optional<PartyLobbyDocument>>& kept,
                                                       std::uint32_t pid, std::uint64_t client_base,
                                                       std::uint64_t match_id);

}  // namespace qm::reader
