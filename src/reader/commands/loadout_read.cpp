/*
 * Assembles one player's loadout by going from a slot to a controller entity and from there to the
 * player data inside it. Each stage that finds nothing returns early with an error and the
 * requested slot. Once the controller is known there is no further error: single fields fall back
 * to defaults.
 */
#include "reader/commands/loadout_read.h"

#include <string>

#include <fmt/format.h>

#include "reader/commands/buildlab_reads.h"
#include "reader/memory/reader_error.h"
#include "reader/roster/entity_roles.h"
#include "reader/roster/field_readers.h"
#include "reader/roster/hero_names.h"
#include "reader/roster/player_data.h"

namespace qm::reader {
namespace {

constexpr char kController[] = "CCitadelPlayerController";
constexpr char kPlayerData[] = "PlayerDataGlobal_t";

// Returns 0 for a field missing from the schema, for a failed read and for an id out of range: 400
// is kept, 401 becomes 0.
std::int32_t hero_id_read(const SchemaIndex& schema, MemoryRead& memory, std::uint64_t player_data) {
  auto offset = schema_field_offset(schema, kPlayerData, "m_nHeroID");
  if (!offset) return 0;
  const std::int32_t id = memory.read_i32(player_data + *offset).value_or(0);
  return id >= 1 && id <= kHeroIdMax ? id : 0;
}

std::optional<std::string> held_item_read(const Attached& game, MemoryRead& memory, std::uint64_t player_data) {
  auto offset = schema_field_offset(game.schema, kPlayerData, "m_tHeldItem");
  if (!offset) return std::nullopt;
  const std::uint32_t id = memory.read_u32(player_data + *offset).value_or(0);
  // A failed read was turned into 0 above, so it looks the same as an empty hand.
  if (id == 0) return std::nullopt;
  return upgrade_name_lookup(game.token_map, id);
}

}  // namespace

const record::Codec& codec_for(record::Tag<LoadoutItem>) {
  static const record::RecordCodec codec(
      "LoadoutItem", {record::required<&LoadoutItem::token>("token"), record::required<&LoadoutItem::name>("name")});
  return codec;
}

const record::Codec& codec_for(record::Tag<PlayerLoadout>) {
  // Only slot is required, being the one field that both the error form and the full form carry.
  static const record::RecordCodec codec("PlayerLoadout",
                                         {record::defaulted<&PlayerLoadout::error>("error"),
                                          record::required<&PlayerLoadout::slot>("slot"),
                                          record::defaulted<&PlayerLoadout::hero_id>("hero_id"),
                                          record::defaulted<&PlayerLoadout::hero_name>("hero_name"),
                                          record::defaulted<&PlayerLoadout::items>("items"),
                                          record::defaulted<&PlayerLoadout::held_item>("held_item")});
  return codec;
}

PlayerLoadout player_loadout_not_attached(std::int32_t slot) {
  // The members not named here stay empty, which is what sets an error apart from a loadout.
  return {.error = std::string(kNotAttachedText), .slot = slot};
}

PlayerLoadout player_loadout_read(Attached& game, std::int32_t slot) {
  // Takes the raw process pointer, which may be null. The dereference of game.process further down
  // relies on this call having returned a list.
  auto list = command_entity_walk(game.process.get(), game.entity_class_names, game.entity_system);
  if (!list) return {.error = std::move(list).error(), .slot = slot};
  auto controller = controller_for_slot(game, list->entries, slot);
  if (!controller) {
    const std::string who = slot < 0 ? std::string("local player") : fmt::format("slot {}", slot);
    return {.error = "no player for " + who, .slot = slot};
  }
  MemoryRead& memory = *game.process;
  const SchemaIndex& schema = game.schema;
  // The player data is embedded in the controller, so its address is a plain sum; no pointer is
  // read.
  const std::uint64_t data =
      *controller + schema_field_offset(schema, kController, "m_PlayerDataGlobal").value_or(kPlayerDataFallbackOffset);
  const std::int32_t hero_id = hero_id_read(schema, memory, data);

  std::vector<LoadoutItem> items;
  for (LiveItem& item : player_data_upgrades_read(schema, game.token_map, memory, data))
    items.push_back({item.token, std::move(item.name)});

  // The slot is the controller's own where it can be read, so asking for -1 reports the local
  // player's real slot. The outer optional of held_item is always set here, even if the inner one
  // is empty: an empty hand is thereby distinct from a field that was not filled in.
  return {
      .slot = controller_lobby_slot(schema, memory, *controller).value_or(slot),
      .hero_id = hero_id,
      .hero_name = hero_display_name(hero_id),
      .items = std::move(items),
      .held_item = held_item_read(game, memory, data),
  };
}

}  // namespace qm::reader
