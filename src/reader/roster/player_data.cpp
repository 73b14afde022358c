/*
 * Reads counted vectors of 32-bit words out of a player's data and names their tokens through the
 * token map. The functions that take field names resolve them to offsets and hand over to the ones
 * ending in _at, which do the reading. A vector's header is read and checked before its elements,
 * so a bad count never sizes a read. Pairs and items check differently: the item read has its own
 * bounds and drops token 0, which the pair read keeps.
 */
#include "reader/roster/player_data.h"

#include <algorithm>

#include "reader/roster/element_array.h"
#include "reader/schema/record_view.h"

namespace qm::reader {
namespace {

constexpr std::string_view kPlayerData = "PlayerDataGlobal_t";
constexpr std::size_t kWord = 4;

// The count and the address in one read: either failing leaves nothing to
// read, so one read serves both halves.
std::optional<CountedVector> counted_vector_read(MemoryRead& memory, std::uint64_t address) {
  // The count takes bytes 0 to 3 and the address bytes 8 to 15; bytes 4 to 7 are read but not
  // used.
  std::uint8_t header[16];
  if (!memory.read_into(address, header)) return std::nullopt;
  RecordView view(header);
  return CountedVector{view.at<std::int32_t>(0), view.at<std::uint64_t>(8)};
}

// The window of each element is the whole word, so the elements are read at offset 0 with no gaps
// between them.
ElementArray words(MemoryRead& memory, const CountedVector& vector, std::size_t count) {
  return ElementArray(memory, vector.elements, count, kWord, 0, kWord);
}

}  // namespace

std::optional<CountedVector> player_data_vector_at(MemoryRead& memory, std::uint64_t player_data,
                                                   std::optional<std::uint32_t> offset) {
  if (!offset) return std::nullopt;
  auto vector = counted_vector_read(memory, player_data + *offset);
  // A count of 0 passes, but its address must still lie above 0x10000. Negative counts go here,
  // before the cast below could turn them into large unsigned ones.
  if (!vector || vector->count < 0 || vector->elements <= 0x10000) return std::nullopt;
  if (!memory.count_within(caps::kPlayerDataEntries, static_cast<std::uint32_t>(vector->count))) return std::nullopt;
  return vector;
}

std::optional<CountedVector> player_data_field_read(const SchemaIndex& schema, MemoryRead& memory,
                                                    std::uint64_t player_data, std::string_view field) {
  return player_data_vector_at(memory, player_data, schema_field_offset(schema, kPlayerData, field));
}

std::vector<NamedValue> player_data_pairs_at(const StringTokenMap& tokens, MemoryRead& memory,
                                             std::uint64_t player_data, std::optional<std::uint32_t> token_offset,
                                             std::optional<std::uint32_t> value_offset) {
  std::vector<NamedValue> entries;
  auto token_vector = player_data_vector_at(memory, player_data, token_offset);
  auto value_vector = player_data_vector_at(memory, player_data, value_offset);
  if (!token_vector || !value_vector) return entries;
  // Neither count is negative after the checks above, so the cast is exact. With 5 tokens and 3
  // values, 3 pairs are read and the last 2 tokens are ignored.
  const auto count = static_cast<std::size_t>(std::min(token_vector->count, value_vector->count));
  ElementArray token_words = words(memory, *token_vector, count);
  ElementArray value_words = words(memory, *value_vector, count);
  for (std::size_t i = 0; i < count; ++i) {
    auto token = token_words.get<std::uint32_t>(i, 0);
    auto value = value_words.get<std::int32_t>(i, 0);
    // One index serves both arrays, so leaving out an unreadable half drops that pair without
    // shifting later tokens onto the wrong values.
    if (!token || !value) continue;
    entries.push_back({upgrade_name_lookup(tokens, *token), *value});
  }
  return entries;
}

std::vector<NamedValue> player_data_vectors_read(const SchemaIndex& schema, const StringTokenMap& tokens,
                                                 MemoryRead& memory, std::uint64_t player_data,
                                                 std::string_view token_field, std::string_view value_field) {
  return player_data_pairs_at(tokens, memory, player_data, schema_field_offset(schema, kPlayerData, token_field),
                              schema_field_offset(schema, kPlayerData, value_field));
}

std::vector<LiveItem> player_data_items_at(const StringTokenMap& tokens, MemoryRead& memory, std::uint64_t player_data,
                                           std::optional<std::uint32_t> offset) {
  std::vector<LiveItem> items;
  if (!offset) return items;
  // A half that cannot be read counts as 0, which ends the read either way.
  const CountedVector vector = counted_vector_read(memory, player_data + *offset).value_or(CountedVector{});
  // A negative count becomes at least 2147483648 here, far over the item limit, so the check below
  // refuses it without a test of the sign.
  const auto count = static_cast<std::uint32_t>(vector.count);
  if (vector.elements < 0x10000 || count == 0 || !memory.count_within(caps::kItems, count)) return items;
  ElementArray item_words = words(memory, vector, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto token = item_words.get<std::uint32_t>(i, 0);
    // Token 0 is skipped, so the result can be shorter than the count: tokens 7, 0, 7 give two
    // items, both with token 7.
    if (!token || *token == 0) continue;
    items.push_back({*token, upgrade_name_lookup(tokens, *token)});
  }
  return items;
}

std::vector<LiveItem> player_data_upgrades_read(const SchemaIndex& schema, const StringTokenMap& tokens,
                                                MemoryRead& memory, std::uint64_t player_data) {
  return player_data_items_at(tokens, memory, player_data, schema_field_offset(schema, kPlayerData, "m_vecUpgrades"));
}

}  // namespace qm::reader
