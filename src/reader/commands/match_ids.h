#pragma once
// Which match the game is in, and what the details commands take from the
// reader before they scan for the local player's party and lobby.
#include <cstdint>
#include <optional>

#include "reader/core/game_reader.h"
#include "util/json.h"

namespace qm::reader {

// The game rules' match id read from the game now; 0 while detached,
// without an entity system, when the walk fails or no game rules are
// found. The caller holds the reader's lock.
std::uint64_t live_match_id_read(ReaderState& reader);

// The match id the interface is told: the one the live ticks remember,
// else the one read now (not stored back). The caller holds the lock.
std::uint64_t current_match_id(ReaderState& reader);

// {"match_id": decimal text, "cluster_id", "metadata_salt", "replay_salt",
// "meta_url"}, the last four always null: the salts are not known here.
Json match_ids_json(std::uint64_t match_id);

struct ReaderScanTarget {
  std::uint64_t client_base = 0;
  std::uint32_t pid = 0;
  std::uint64_t match_id = 0;  // read live; 0 when none
  bool operator==(const ReaderScanTarget&) const = default;
};

// Locks the reader; the target while it knows the game's process and
// client module, nothing otherwise.
std::optional<ReaderScanTarget> reader_scan_target_get(GameReader& reader);
// The same under the reader's lock.
std::optional<ReaderScanTarget> reader_scan_target_locked(ReaderState& reader);

// The interface's views of a party and lobby document: {"local_account_id",
// "in_lobby", "lobby"} and {"local_account_id", "in_party", "party"}, each
// value copied as it is, null (false for the flag) where the document is no
// object or lacks the key.
Json lobby_details_build(const Json& document);
Json party_details_build(const Json& document);

}  // namespace qm::reader
