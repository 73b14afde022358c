/*
 * Reads one player's ability upgrades and stat viewer values out of the attached game's memory.
 * The path runs from the entity list to the player's controller, on to the player data embedded in
 * it, and then to a vector header whose elements are read one by one. Field offsets come from the
 * game's schema, with fixed fallbacks for some of them. player_sheet_read joins both lists with
 * the player's roster entry under one hold of the reader's lock; the other functions expect the
 * caller to hold it.
 */
#include "reader/commands/buildlab_reads.h"

#include <algorithm>
#include <bit>

#include "reader/entity/entity_class_name.h"
#include "reader/entity/entity_list.h"
#include "reader/live/roster_snapshot.h"
#include "reader/roster/field_readers.h"
#include "reader/schema/schema_lookups.h"

namespace qm::reader {
namespace {

constexpr char kController[] = "CCitadelPlayerController";
constexpr char kPlayerData[] = "PlayerDataGlobal_t";
constexpr char kUpgradeState[] = "AbilityUpgradeState_t";
constexpr char kUpgradeInfo[] = "CitadelAbilityUpgradeInfoPacked_t";
constexpr char kStatValues[] = "StatViewerModifierValues_t";

// Offsets into a schema type record, not into a game object; schema_vector_elem_size is their
// reader.
constexpr std::uint64_t kTypeCategoryOffset = 25;
constexpr std::uint8_t kTypeCategoryVector = 2;
constexpr std::uint64_t kTypeElementSizeOffset = 64;
constexpr std::uint32_t kMaxElementSize = 16384;
// The fallback sizes match the fallback offsets used below: an upgrade's 4-byte value at 4 ends at
// 8, and a stat's 4-byte value at 56 ends at 60, within 64.
constexpr std::uint32_t kUpgradeStateFallbackSize = 8;
constexpr std::uint32_t kStatValuesFallbackSize = 64;

// Dereferences game.process, so callers check it first. A field the schema does not resolve
// silently yields the fallback.
std::uint32_t field_offset_or(Attached& game, std::string_view class_name, std::string_view field,
                              std::uint32_t fallback) {
  auto info = schema_field_resolve_cached(game.schema, *game.process, class_name, field);
  return info ? static_cast<std::uint32_t>(info->offset) : fallback;
}

// A missing schema field or a failed read counts as not local, so the search goes on to the next
// controller.
bool is_local_controller(Attached& game, std::uint64_t controller) {
  auto offset = schema_field_offset(game.schema, kController, "m_bIsLocalPlayerController");
  if (!offset) return false;
  auto flag = game.process->read_u8(controller + *offset);
  return flag && *flag != 0;
}

// The vector field of the player's PlayerDataGlobal_t with its schema
// record; none without a controller or the field.
struct LocatedVector {
  GameVector vector;
  std::uint64_t type_record = 0;
};

std::optional<LocatedVector> player_vector(Attached& game, std::int32_t slot, std::string_view field,
                                           std::uint32_t limit) {
  if (!game.process || !game.entity_system) return std::nullopt;
  auto controller = buildlab_controller(game, slot);
  if (!controller) return std::nullopt;
  MemoryRead& memory = *game.process;
  auto info = schema_field_resolve_cached(game.schema, memory, kPlayerData, field);
  if (!info) return std::nullopt;
  // The player data lies inside the controller, so the offsets add up without following a pointer.
  // With the fallback 0x8F0 and a field at 0x40, the header is at controller + 0x930.
  const std::uint64_t header = *controller +
                               field_offset_or(game, kController, "m_PlayerDataGlobal", kPlayerDataFallbackOffset) +
                               static_cast<std::uint32_t>(info->offset);
  LocatedVector located;
  located.vector.count = memory.read_i32(header).value_or(0);
  located.vector.elements = memory.read_u64(header + 8).value_or(0);
  located.type_record = info->type_address;
  // The cast turns a negative count into a huge one, so a single comparison refuses both: -1
  // becomes 4294967295. An unreadable element pointer was read as 0 and falls below the lowest
  // address. This check bounds the loops of the collectors.
  if (located.vector.elements < kLowestElementAddress || static_cast<std::uint32_t>(located.vector.count) > limit)
    return std::nullopt;
  return located;
}

}  // namespace

std::uint32_t schema_vector_elem_size(MemoryRead& memory, std::uint64_t type_record) {
  if (type_record == 0) return 0;
  auto category = memory.read_u8(type_record + kTypeCategoryOffset);
  if (!category || *category != kTypeCategoryVector) return 0;
  auto word = memory.read_u32(type_record + kTypeElementSizeOffset);
  if (!word) return 0;
  // The size is the low 16 bits of the word: 0x00010040 gives 0x40, or 64. A result of 0 tells the
  // caller to find the size another way.
  const std::uint32_t size = *word & 0xFFFF;
  return size >= 1 && size <= kMaxElementSize ? size : 0;
}

std::optional<std::uint64_t> buildlab_controller(Attached& game, std::int32_t slot) {
  // controller_for_slot uses the process without a check of its own, so it is tested here.
  if (!game.process || !game.entity_system) return std::nullopt;
  auto list = entity_list_walk(*game.process, game.entity_class_names, *game.entity_system,
                               entity_class_is_static_world);
  if (!list) return std::nullopt;
  return controller_for_slot(game, list->entries, slot);
}

std::optional<std::uint64_t> controller_for_slot(Attached& game, std::span<const EntityEntry> entries,
                                                 std::int32_t slot) {
  const std::vector<std::uint64_t> controllers = entities_of_class(entries, kController);
  // When the number of controllers fails the cap, the answer is no controller at all, not a search
  // among some of them.
  if (!game.process->count_within(caps::kPlayerControllers, controllers.size())) return std::nullopt;
  for (std::uint64_t controller : controllers) {
    // Slot 0 is a real lobby slot; a negative one asks for the local player's flag instead.
    if (slot >= 0 ? controller_lobby_slot(game.schema, *game.process, controller) == slot
                  : is_local_controller(game, controller))
      return controller;
  }
  return std::nullopt;
}

std::vector<AbilityUpgradeRecord> ability_upgrade_states_collect(Attached& game, const GameVector& vector) {
  MemoryRead& memory = *game.process;
  const std::uint32_t size = schema_class_size(game.schema, memory, kUpgradeState).value_or(kUpgradeStateFallbackSize);
  const std::uint32_t item_offset = field_offset_or(game, kUpgradeState, "m_ItemID", 0);
  // The value sits in a struct nested in the element, so two offsets add up; with both fallbacks
  // that is 4 + 0.
  const std::uint32_t value_offset = field_offset_or(game, kUpgradeState, "m_nUpgradeInfo", 4) +
                                     field_offset_or(game, kUpgradeInfo, "m_Value", 0);
  std::vector<AbilityUpgradeRecord> out;
  // The count is taken as given, and a negative one would become a huge unsigned bound. Callers
  // must limit it first, as player_vector does.
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(vector.count); ++i) {
    const std::uint64_t element = vector.elements + std::uint64_t{i} * size;
    auto item = memory.read_u32(element + item_offset);
    if (!item || *item == 0) continue;
    auto packed = memory.read_u32(element + value_offset);
    if (!packed) continue;
    // Counts the set bits among bits 16 to 19, so the result is 0 to 4: a packed 0x00070002 gives
    // 7, which has 3 bits set. The whole word is kept beside it.
    out.push_back({*item, static_cast<std::uint32_t>(std::popcount((*packed >> 16) & 0xFu)), *packed});
  }
  return out;
}

std::vector<StatViewerRecord> stat_viewer_values_collect(Attached& game, const GameVector& vector,
                                                         std::uint64_t vector_type) {
  MemoryRead& memory = *game.process;
  std::vector<StatViewerRecord> out;
  // A record carries the name of its value type, so without this field or its enum there is
  // nothing to answer and the list stays empty.
  auto type_field = schema_field_resolve_cached(game.schema, memory, kStatValues, "m_eValType");
  if (!type_field) return out;
  auto value_enum = schema_enum_info(game.schema, memory, type_field->type_address);
  if (!value_enum) return out;
  // The element size comes from the vector's own type record if possible, then from the class
  // size, then from the fallback. A wrong size would shift every element after the first.
  std::uint32_t size = schema_vector_elem_size(memory, vector_type);
  if (size == 0) size = schema_class_size(game.schema, memory, kStatValues).value_or(kStatValuesFallbackSize);
  const std::uint32_t type_offset = static_cast<std::uint32_t>(type_field->offset);
  const std::uint32_t value_offset = field_offset_or(game, kStatValues, "m_flValue", 56);
  const std::uint32_t source_offset = field_offset_or(game, kStatValues, "m_SourceModifierID", 48);
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(vector.count); ++i) {
    const std::uint64_t element = vector.elements + std::uint64_t{i} * size;
    auto type = memory.read_u32(element + type_offset);
    if (!type) continue;
    auto value = memory.read_f32(element + value_offset);
    if (!value) continue;
    // An unreadable source reads as 0 and the record stays, whereas an unreadable type or value,
    // or a type without an enum name, drops it.
    const std::uint32_t source = memory.read_u32(element + source_offset).value_or(0);
    auto name = schema_enum_value_name(game.schema, memory, value_enum->address, *type);
    if (!name) continue;
    out.push_back({std::move(*name), static_cast<double>(*value), source});
  }
  return out;
}

std::vector<AbilityUpgradeRecord> buildlab_surface_read(Attached& game, std::int32_t slot) {
  auto located = player_vector(game, slot, "m_vecAbilityUpgradeState", kAbilityUpgradeLimit);
  if (!located) return {};
  return ability_upgrade_states_collect(game, located->vector);
}

std::vector<StatViewerRecord> buildlab_stat_viewer_read(Attached& game, std::int32_t slot) {
  auto located = player_vector(game, slot, "m_vecStatViewerModifierValues", kStatViewerLimit);
  if (!located) return {};
  return stat_viewer_values_collect(game, located->vector, located->type_record);
}

PlayerSheetInputs player_sheet_read(GameReader& game_reader, std::int32_t slot) {
  return game_reader.with_reader([slot](ReaderCore& reader) {
    PlayerSheetInputs inputs;
    if (!reader.attachment) return inputs;
    // The roster and both vector reads happen inside this one callback, so the lock is not
    // released between them.
    const LiveSnapshot roster = roster_snapshot_kept(reader);
    const auto player = std::find_if(roster.players.begin(), roster.players.end(), [slot](const LivePlayer& p) {
      return slot < 0 ? p.is_local : p.slot == slot;
    });
    if (player == roster.players.end()) return inputs;
    inputs.player = *player;
    // Prefers the slot the roster found: a request for -1 whose local player has slot 3 reads slot
    // 3. If the roster has no slot for that player, the negative request goes on and the
    // controller is found by its local flag.
    const std::int32_t controller_slot = player->slot >= 0 ? player->slot : slot;
    inputs.upgrades = buildlab_surface_read(*reader.attachment, controller_slot);
    inputs.stat_viewer = buildlab_stat_viewer_read(*reader.attachment, controller_slot);
    return inputs;
  });
}

}  // namespace qm::reader
