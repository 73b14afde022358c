#pragma once
// Which match the game is in, and what the details commands take from the
// reader before they scan for the local player's party and lobby.
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>

#include "reader/core/reader_core.h"
#include "reader/core/party_lobby_document.h"
#include "util/json.h"
#include "util/record_table.h"

namespace qm::reader {

// The game rules' match id read from the game now; 0 without a process or
// an entity system, when the walk fails or no game rules are found. The
// caller holds the reader's lock.
std::uint64_t live_match_id_read(Attached& game);

// The match id the interface is told: the one the live ticks remember,
// else the one read now (not stored back). The caller holds the lock.
std::uint64_t current_match_id(ReaderCore& reader);

// The match id as decimal text; the salts are not known here, so the last
// four are always null.
struct MatchIds {
  std::string match_id;
  std::nullptr_t cluster_id = nullptr;
  std::nullptr_t metadata_salt = nullptr;
  std::nullptr_t replay_salt = nullptr;
  std::nullptr_t meta_url = nullptr;
};
const record::Codec& codec_for(record::Tag<MatchIds>);

MatchIds match_ids_of(std::uint64_t match_id);

struct ReaderScanTarget {
  std::uint64_t client_base = 0;
  std::uint32_t pid = 0;
  std::uint64_t match_id = 0;  // read live; 0 when none
  bool operator==(const ReaderScanTarget&) const = default;
};

// Locks the reader; the target while it is attached, nothing otherwise.
std::optional<ReaderScanTarget> reader_scan_target_get(GameReader& reader);
// The target of the attached game, under the reader's lock.
ReaderScanTarget reader_scan_target_locked(Attached& game);

// The interface's views of a party and lobby document: the local account
// (null without a document), whether the player is in a lobby or party, and
// the lobby or party as the scan rendered it from the game (null for none).
struct LobbyReply {
  std::optional<std::uint32_t> local_account_id;
  bool in_lobby = false;
  Json lobby;
};
const record::Codec& codec_for(record::Tag<LobbyReply>);

struct PartyReply {
  std::optional<std::uint32_t> local_account_id;
  bool in_party = false;
  Json party;
};
const record::Codec& codec_for(record::Tag<PartyReply>);

LobbyReply lobby_details_build(const std::optional<PartyLobbyDocument>& document);
PartyReply party_details_build(const std::optional<PartyLobbyDocument>& document);

}  // namespace qm::reader
