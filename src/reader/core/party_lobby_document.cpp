/*
 * Ties each PartyLobbyDocument member to its key in one table, so a member added to the struct
 * needs an entry here too.
 */
#include "reader/core/party_lobby_document.h"

namespace qm::reader {

const record::Codec& codec_for(record::Tag<PartyLobbyDocument>) {
  // Built on the first call, once even if threads race, and kept so the returned reference stays
  // valid.
  static const record::RecordCodec codec("PartyLobbyDocument",
                                         {record::required<&PartyLobbyDocument::local_account_id>("local_account_id"),
                                          record::required<&PartyLobbyDocument::in_party>("in_party"),
                                          record::required<&PartyLobbyDocument::in_lobby>("in_lobby"),
                                          record::required<&PartyLobbyDocument::party>("party"),
                                          record::required<&PartyLobbyDocument::lobby>("lobby")});
  return codec;
}

}  // namespace qm::reader
