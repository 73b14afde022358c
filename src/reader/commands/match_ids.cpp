/*
 * Supplies the current match id and shapes the replies built around it, together with those for
 * lobby and party. The id is taken from the attachment's last tick if that holds one, and
 * otherwise read from the game rules through a walk of the entities. Zero stands for no match id
 * throughout.
 */
#include "reader/commands/match_ids.h"

#include <string>
#include <string_view>

#include "reader/core/game_rules.h"
#include "reader/entity/entity_list.h"

namespace qm::reader {

std::uint64_t live_match_id_read(Attached& game) {
  // Both are dereferenced in the next line, so a game lacking either answers 0, as does a failed
  // walk.
  if (!game.process || !game.entity_system) return 0;
  auto list = entity_list_walk(*game.process, game.entity_class_names, *game.entity_system);
  if (!list) return 0;
  return game_rules_match_id(game.schema, *game.process, list->entries);
}

std::uint64_t current_match_id(ReaderCore& reader) {
  if (!reader.attachment) return 0;
  const std::uint64_t remembered = reader.attachment->tick.last_match_id;
  // A remembered id saves the entity walk; only 0 leads to a live read.
  return remembered != 0 ? remembered : live_match_id_read(*reader.attachment);
}

const record::Codec& codec_for(record::Tag<MatchIds>) {
  static const record::RecordCodec codec("MatchIds", {record::required<&MatchIds::match_id>("match_id"),
                                                      record::required<&MatchIds::cluster_id>("cluster_id"),
                                                      record::required<&MatchIds::metadata_salt>("metadata_salt"),
                                                      record::required<&MatchIds::replay_salt>("replay_salt"),
                                                      record::required<&MatchIds::meta_url>("meta_url")});
  return codec;
}

// Sent as text, because a 64-bit id can exceed what a JSON reader using doubles holds exactly. The
// other fields keep their defaults.
MatchIds match_ids_of(std::uint64_t match_id) { return {.match_id = std::to_string(match_id)}; }

ReaderScanTarget reader_scan_target_locked(Attached& game) {
  // Filled by position, so the order must follow the struct's. The match id is always read live
  // here, not taken from the last tick as in current_match_id.
  return {game.client_module.base, game.pid, live_match_id_read(game)};
}

std::optional<ReaderScanTarget> reader_scan_target_get(GameReader& reader) {
  // The three values are gathered within one call and thus belong to the same attachment.
  return reader.with_game(reader_scan_target_locked);
}

const record::Codec& codec_for(record::Tag<LobbyReply>) {
  static const record::RecordCodec codec("LobbyReply",
                                         {record::required<&LobbyReply::local_account_id>("local_account_id"),
                                          record::required<&LobbyReply::in_lobby>("in_lobby"),
                                          record::required<&LobbyReply::lobby>("lobby")},
                                         {.absent = record::Absent::null});
  // Unlike the MatchIds codec, this one and the party's set how an absent value is written, namely
  // as null.
  return codec;
}

const record::Codec& codec_for(record::Tag<PartyReply>) {
  static const record::RecordCodec codec("PartyReply",
                                         {record::required<&PartyReply::local_account_id>("local_account_id"),
                                          record::required<&PartyReply::in_party>("in_party"),
                                          record::required<&PartyReply::party>("party")},
                                         {.absent = record::Absent::null});
  return codec;
}

LobbyReply lobby_details_build(const std::optional<PartyLobbyDocument>& document) {
  // Without a document the reply is a default one, not an error.
  if (!document) return {};
  return {document->local_account_id, document->in_lobby, document->lobby};
}

PartyReply party_details_build(const std::optional<PartyLobbyDocument>& document) {
  if (!document) return {};
  // Takes the same account id as the lobby reply, but the party's half of the document; the order
  // follows the struct's members.
  return {document->local_account_id, document->in_party, document->party};
}

}  // namespace qm::reader
