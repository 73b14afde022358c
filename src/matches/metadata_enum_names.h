#pragma once
// The enumerators of the match metadata's enum fields by name, as the
// protobuf JSON form writes them ("k_ECitadelLobbyTeam_Team1"): the public
// match-data service wrote its documents that way before it wrote numbers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::matches {

// The number of the enumerator `name` of the field `field` of `message` (a
// full message name, "CMsgMatchMetaDataContents.MatchInfo"); nothing for a
// field this program knows no enumerators of, or a name it does not know.
std::optional<std::int32_t> metadata_enum_number(std::string_view message, std::string_view field,
                                                 std::string_view name);

}  // namespace qm::matches
