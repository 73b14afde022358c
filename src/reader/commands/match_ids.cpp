#include "reader/commands/match_ids.h"

#include <string>
#include <string_view>

#include "reader/core/game_rules.h"
#include "reader/entity/entity_list.h"

namespace qm::reader {
namespace {

Json copied_or(const Json& document, std::string_view key, Json fallback) {
  if (!document.is_object()) return fallback;
  auto it = document.find(std::string(key));
  return it == document.end() ? fallback : *it;
}

Json details_build(const Json& document, std::string_view flag, std::string_view body) {
  Json details = Json::object();
  details["local_account_id"] = copied_or(document, "local_account_id", nullptr);
  details[std::string(flag)] = copied_or(document, flag, false);
  details[std::string(body)] = copied_or(document, body, nullptr);
  return details;
}

}  // namespace

std::uint64_t live_match_id_read(ReaderState& reader) {
  if (!reader.process() || !reader.entity_system()) return 0;
  auto list = entity_list_walk(*reader.process(), reader.entity_class_names(), *reader.entity_system());
  if (!list) return 0;
  return game_rules_match_id(reader, *reader.process(), list->entries);
}

std::uint64_t current_match_id(ReaderState& reader) {
  const std::uint64_t remembered = reader.attachment ? reader.attachment->tick.last_match_id : 0;
  return remembered != 0 ? remembered : live_match_id_read(reader);
}

Json match_ids_json(std::uint64_t match_id) {
  Json ids = Json::object();
  ids["match_id"] = std::to_string(match_id);
  ids["cluster_id"] = nullptr;
  ids["metadata_salt"] = nullptr;
  ids["replay_salt"] = nullptr;
  ids["meta_url"] = nullptr;
  return ids;
}

std::optional<ReaderScanTarget> reader_scan_target_locked(ReaderState& reader) {
  if (!reader.attachment) return std::nullopt;
  const Attachment& game = *reader.attachment;
  return ReaderScanTarget{game.client_module.base, game.pid, live_match_id_read(reader)};
}

std::optional<ReaderScanTarget> reader_scan_target_get(GameReader& reader) {
  return reader.with_attachment(reader_scan_target_locked);
}

Json lobby_details_build(const Json& document) { return details_build(document, "in_lobby", "lobby"); }
Json party_details_build(const Json& document) { return details_build(document, "in_party", "party"); }

}  // namespace qm::reader
