/*
 * Brings one pawn's kept modifier list up to date, then derives everything else from it: the power
 * values, the latest parry and the views. The numbers are worked out on every call, while the
 * views come from a per-pawn store unless their key changed. The refresh has to come first,
 * because the key includes the read that last wrote the list.
 */
#include "reader/live/player_modifiers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "reader/live/powerup_labels.h"
#include "reader/modifiers/modifier_list.h"
#include "reader/roster/modifier_view.h"

namespace qm::reader {

namespace {

constexpr std::string_view kBonusesClass = "CCitadel_Modifier_HeroUpgradeBonuses";
constexpr float kPowerLimit = 1'000'000.0f;

float power_field(const SchemaIndex& schema, MemoryRead& memory, std::uint64_t modifier, std::string_view field,
                  std::uint32_t fallback) {
  // The schema's offset wins; the fallback serves only when the schema lacks the field. A failed
  // read gives 0, the same as an implausible value.
  const std::uint32_t offset = schema_field_offset(schema, kBonusesClass, field).value_or(fallback);
  auto bits = memory.read_u32(modifier + offset);
  return bits ? hero_power_value(std::bit_cast<float>(*bits)) : 0.0f;
}

}  // namespace

float hero_power_value(float value) {
  // The finite test is needed besides the limit, since NaN compares false with everything and
  // would pass. The limit itself is excluded: 999999 is kept, 1000000 and -1000000 become 0, and
  // smaller negative values pass through.
  if (!std::isfinite(value) || std::fabs(value) >= kPowerLimit) return 0;
  return value;
}

float parried_by(const std::vector<ModifierEntry>& entries, std::uint64_t local_pawn) {
  float latest = 0;
  // Without this return, entries whose caster address is 0 would match a missing local pawn.
  if (local_pawn == 0) return latest;
  // Starting from 0 makes 0 mean no parry found; stuns created at 98 and 120.5 give 120.5,
  // whatever their order in the list.
  for (const auto& e : entries)
    if (!e.disabled && e.caster_address == local_pawn && e.class_name == std::string_view("CCitadel_Modifier_ParriedStun") &&
        std::isfinite(e.creation_time) && e.creation_time > 0)
      latest = std::max(latest, e.creation_time);
  return latest;
}

PlayerModifiers player_modifiers_read(Attached& game, MemoryRead& memory, const EntityList& entities,
                                      const PlayerModifierRead& player, SharedList<LiveModifier>& views) {
  ModifierLists& lists = game.modifier_lists;
  PawnModifierList& list = lists.list_for(player.pawn);
  if (modifier_list_refresh(memory, entities, game.schema, game.token_map, player.pawn, game.modifier_class_names,
                            list.entries, lists.scratch(), list.taken, lists.entities_same()))
    lists.written(list);
  const std::vector<ModifierEntry>& entries = list.entries;

  PlayerModifiers out;
  // Takes the first bonuses modifier only; with none in the list the three powers stay 0.
  auto bonuses = std::ranges::find(entries, kBonusesClass, &ModifierEntry::class_name);
  if (bonuses != entries.end()) {
    out.weapon_power = power_field(game.schema, memory, bonuses->address, "m_flWeaponPower", 0xC8);
    out.armor_power = power_field(game.schema, memory, bonuses->address, "m_flArmorPower", 0xCC);
    out.tech_power = power_field(game.schema, memory, bonuses->address, "m_flTechPower", 0xD0);
  }
  out.parried_by_local = parried_by(entries, player.local_pawn);

  // The views are built again only when what they are built of changed;
  // labels included, since a power-up once labelled or seen keeps what it
  // got for the rest of the attach.
  const bool detail = player.detail;
  // Comparing the time by its bits makes the match exact, so any change in max_sim_time, however
  // small, leads to a rebuild.
  const KeptModifierViews::Source source{list.written_read, player.team,
                                         std::bit_cast<std::uint32_t>(player.max_sim_time), detail};
  if (const SharedList<LiveModifier>* kept = game.modifier_views.find(player.pawn, source)) {
    views = *kept;
    return out;
  }
  SharedList<LiveModifier>& room = game.modifier_views.room(player.pawn, source);
  std::vector<LiveModifier>& built = room.edit();
  // Build, label, then share: the labels are written into the stored list itself, so a later call
  // that finds it kept gets them without applying them again.
  modifier_view_build_into(
      entries, {player.pawn, player.team, player.slot_by_pawn, player.slot_identity, detail, player.max_sim_time},
      {memory, game.schema, entities, game.modifier_fields}, built);
  game.powerups.with([&](PowerupNotes& notes) { powerup_labels_apply(built, notes.labels, notes.seen); });
  views = room;
  return out;
}

}  // namespace qm::reader
