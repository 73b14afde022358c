#pragma once
// The game's string tokens: abilities, items, stats and modifier sources
// are named by 32-bit hashes of their lower-case names. The map turns a
// token back into its name.
//
// string_token_hash is the program's one token hash: whatever needs the
// token of a name computes it here, over the lower-cased bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm::reader {

struct SchemaIndex;

// MurmurHash2 (32-bit) with the game's seed 0x31415926.
std::uint32_t string_token_hash(std::span<const std::uint8_t> bytes);
std::uint32_t string_token_hash(std::string_view bytes);

// Token → lower-case name. Each token keeps the first name inserted with it.
using StringTokenMap = std::unordered_map<std::uint32_t, std::string>;

// Trims white space, lower-cases ASCII letters and stores the name under
// its token, unless the name is shorter than 3 bytes or the token is taken.
void string_token_map_insert(StringTokenMap& map, std::string_view name);

// The built-in names first, then every class of the index with the short
// forms the game uses for it (C_CitadelTeam also as citadelteam,
// CCitadel_X also as citadel_x).
StringTokenMap string_token_map_build(const SchemaIndex& index);

std::optional<std::string_view> string_token_lookup(const StringTokenMap& map, std::uint32_t token);

// A name for every token, whatever it names (an item, an ability, a stat, a
// modifier source): the empty text for 0, the map's name, else "0x" and
// eight lower-case hexadecimal digits, so an unknown token is still told
// apart from the others.
std::string upgrade_name_lookup(const StringTokenMap& map, std::uint32_t token);
// The same name written over `out`, whose room it reuses.
void upgrade_name_assign(const StringTokenMap& map, std::uint32_t token, std::string& out);

}  // namespace qm::reader
