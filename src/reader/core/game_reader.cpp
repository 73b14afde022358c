/*
 * Gives the reader's state one set of answers for both attached and detached, and hands out copies
 * of what an operation left. Questions about the state run through `with_reader`, while the detail
 * switch and the last published status go around it.
 */
#include "reader/reader.h"

#include "reader/core/reader_core.h"
#include "reader/core/reader_status.h"

namespace qm::reader {
namespace {

// Shared empty values that let the accessors below return a reference while detached.
const SchemaIndex kNoSchema{};
const StringTokenMap kNoTokens{};
const std::vector<ResolvedGlobal> kNoGlobals{};

}  // namespace

std::optional<std::uint32_t> ReaderCore::pid() const {
  return attachment ? std::optional(attachment->pid) : std::nullopt;
}

std::optional<ClientModule> ReaderCore::client_module() const {
  return attachment ? std::optional(attachment->client_module) : std::nullopt;
}

std::optional<std::string> ReaderCore::build_id() const {
  return attachment ? std::optional(attachment->build_id) : std::nullopt;
}

// The member is itself optional, so none means either detached or attached with this global
// unresolved.
std::optional<std::uint64_t> ReaderCore::entity_system() const {
  return attachment ? attachment->entity_system : std::nullopt;
}

std::optional<std::uint64_t> ReaderCore::entity_identity_list() const {
  return attachment ? attachment->entity_identity_list : std::nullopt;
}

std::optional<std::uint64_t> ReaderCore::schema_system() const {
  return attachment ? attachment->schema_system : std::nullopt;
}

// Both branches name existing objects, so nothing is copied; a reference into the attachment ends
// with it.
const std::vector<ResolvedGlobal>& ReaderCore::globals() const { return attachment ? attachment->globals : kNoGlobals; }

const SchemaIndex& ReaderCore::schema() const { return attachment ? attachment->schema : kNoSchema; }

const StringTokenMap& ReaderCore::token_map() const { return attachment ? attachment->token_map : kNoTokens; }

// `scans_published_` is filled from the state, so `state_` must be initialized before it; the
// scans can then be had before any publish.
GameReader::GameReader() : state_(std::make_unique<ReaderCore>()), scans_published_(state_->scans()) {}

GameReader::GameReader(GameSource source) : GameReader() { state_->source = std::move(source); }

GameReader::~GameReader() = default;

// The pointer leads into the optional itself and dangles once the attachment is dropped.
Attached* GameReader::attached_of(ReaderCore& reader) { return reader.attachment ? &*reader.attachment : nullptr; }

// An atomic store, so the switch never waits for a running operation.
void GameReader::live_detail_set(bool full) { state_->live_detail_full.store(full); }

ReaderStatus GameReader::status() { return with_reader(reader_status_snapshot); }

// The caller shares ownership of the document, so it stays valid after the game is detached.
std::shared_ptr<const LiveSnapshot> GameReader::kept_snapshot() {
  return with_reader([](const ReaderCore& reader) -> std::shared_ptr<const LiveSnapshot> {
    return reader.attachment ? reader.attachment->last_snapshot : nullptr;
  });
}

std::optional<PartyLobbyDocument> GameReader::party_lobby_kept() {
  return with_reader([](const ReaderCore& reader) -> std::optional<PartyLobbyDocument> {
    return reader.attachment ? reader.attachment->party_lobby->get() : std::nullopt;
  });
}

void GameReader::game_source_set(GameSource given) {
  with_reader([&](ReaderCore& reader) { reader.source = std::move(given); });
}

std::shared_ptr<const ReaderPublished> GameReader::last_published() const { return published_.get(); }

// The status and the document are taken from the state in one call and put out as one new object,
// so they belong together. A caller still holding the previous object keeps it unchanged.
void GameReader::publish() {
  std::shared_ptr<const LiveSnapshot> snapshot = state_->attachment ? state_->attachment->last_snapshot : nullptr;
  published_.put(std::make_shared<ReaderPublished>(ReaderPublished{reader_status_snapshot(*state_), std::move(snapshot)}));
  scans_published_.put(state_->scans());
}

}  // namespace qm::reader
