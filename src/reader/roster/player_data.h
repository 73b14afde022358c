#pragma once
// The per-player lists of a controller's PlayerDataGlobal_t: counted
// vectors of 32-bit string tokens with parallel value vectors, turned into
// named lists. Nothing here fails: unreadable entries are left out and
// unreadable vectors are empty.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "reader/memory/memory_read.h"
#include "reader/roster/live_snapshot.h"
#include "reader/symbols/string_token.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// A counted vector as the game lays it out: a signed 32-bit count at the
// field, the element array's address 8 bytes on.
struct CountedVector {
  std::int32_t count = 0;
  std::uint64_t elements = 0;
  bool operator==(const CountedVector&) const = default;
};

// The field of PlayerDataGlobal_t at `player_data`; nothing unless its
// count is 0 to 256 and its array lies above 0x10000.
std::optional<CountedVector> player_data_field_read(const SchemaIndex& schema, MemoryRead& memory,
                                                    std::uint64_t player_data, std::string_view field);

// Token i of one field paired with value i of the other, for as many as
// both have, named through the token map (token 0 gives the empty name).
std::vector<NamedValue> player_data_vectors_read(const SchemaIndex& schema, const StringTokenMap& tokens,
                                                 MemoryRead& memory, std::uint64_t player_data,
                                                 std::string_view token_field, std::string_view value_field);

// The items of m_vecUpgrades in the game's order, duplicates kept, token 0
// left out; at most 128.
std::vector<LiveItem> player_data_upgrades_read(const SchemaIndex& schema, const StringTokenMap& tokens,
                                                MemoryRead& memory, std::uint64_t player_data);

// The same three at fields the caller resolved once (none: not in the
// schema), for a read of every player.
std::optional<CountedVector> player_data_vector_at(MemoryRead& memory, std::uint64_t player_data,
                                                   std::optional<std::uint32_t> offset);
std::vector<NamedValue> player_data_pairs_at(const StringTokenMap& tokens, MemoryRead& memory,
                                             std::uint64_t player_data, std::optional<std::uint32_t> token_offset,
                                             std::optional<std::uint32_t> value_offset);
std::vector<LiveItem> player_data_items_at(const StringTokenMap& tokens, MemoryRead& memory, std::uint64_t player_data,
                                           std::optional<std::uint32_t> offset);

}  // namespace qm::reader
