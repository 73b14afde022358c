#include "reader/core/game_reader.h"

#include "reader/core/reader_status.h"

namespace qm::reader {
namespace {

const SchemaIndex kNoSchema{};
const StringTokenMap kNoTokens{};
const std::vector<ResolvedGlobal> kNoGlobals{};

}  // namespace

std::optional<std::uint32_t> GameReader::pid() const {
  return attachment ? std::optional(attachment->pid) : std::nullopt;
}

std::optional<ClientModule> GameReader::client_module() const {
  return attachment ? std::optional(attachment->client_module) : std::nullopt;
}

std::optional<std::string> GameReader::build_id() const {
  return attachment ? std::optional(attachment->build_id) : std::nullopt;
}

std::optional<std::uint64_t> GameReader::entity_system() const {
  return attachment ? attachment->entity_system : std::nullopt;
}

std::optional<std::uint64_t> GameReader::entity_identity_list() const {
  return attachment ? attachment->entity_identity_list : std::nullopt;
}

std::optional<std::uint64_t> GameReader::schema_system() const {
  return attachment ? attachment->schema_system : std::nullopt;
}

const std::vector<ResolvedGlobal>& GameReader::globals() const { return attachment ? attachment->globals : kNoGlobals; }

const SchemaIndex& GameReader::schema() const { return attachment ? attachment->schema : kNoSchema; }

const StringTokenMap& GameReader::token_map() const { return attachment ? attachment->token_map : kNoTokens; }

ReaderStatus GameReader::status() { return with_attachment(reader_status_snapshot); }

std::shared_ptr<const LiveSnapshot> GameReader::kept_snapshot() {
  return with_attachment([](ReaderState& reader) { return reader.last_snapshot; });
}

Json GameReader::party_lobby_kept() { return party_lobby.get(); }

void GameReader::game_source_set(GameSource given) {
  with_attachment([&](ReaderState& reader) { reader.source = std::move(given); });
}

std::shared_ptr<const ReaderPublished> GameReader::last_published() const { return published.get(); }

void GameReader::publish() {
  published.put(std::make_shared<ReaderPublished>(ReaderPublished{reader_status_snapshot(*this), last_snapshot}));
}

}  // namespace qm::reader
