#pragma once
// The local player's party and the current match's lobby as the last scan
// of the game found them (reader/scan_jobs/party_lobby_scan.h): the party
// and the lobby are the game coordinator's own messages, rendered from the
// game's memory as they stand.
#include <cstdint>

#include "util/json.h"
#include "util/record_table.h"

namespace qm::reader {

struct PartyLobbyDocument {
  std::uint32_t local_account_id = 0;  // 0 while Steam names no active user
  bool in_party = false;
  bool in_lobby = false;
  Json party;  // null for none
  Json lobby;  // null for none
};
const record::Codec& codec_for(record::Tag<PartyLobbyDocument>);

}  // namespace qm::reader
