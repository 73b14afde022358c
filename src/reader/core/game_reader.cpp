#include "reader/core/game_reader.h"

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

}  // namespace qm::reader
