#include "reader/roster/modifier_view.h"

#include <cmath>
#include <optional>

#include "reader/modifiers/modifier_fields_dump.h"

namespace qm::reader {
namespace {

struct Caster {
  std::string relation;
  std::int32_t slot = -1;
  std::string name;
  std::int32_t team = 0;
};

std::optional<std::int32_t> slot_of_pawn(const SlotByPawn& slots, std::uint64_t pawn) {
  auto it = slots.find(pawn);
  if (it == slots.end()) return std::nullopt;
  return it->second;
}

// A player's caster takes the name and team of its slot; without them, no
// name and the owner's team.
void identify(Caster& caster, const ModifierViewOwner& owner) {
  caster.team = owner.team;
  auto identity = owner.slot_identity.find(caster.slot);
  if (identity == owner.slot_identity.end()) return;
  caster.name = identity->second.name;
  caster.team = identity->second.team;
}

Caster caster_of(const ModifierEntry& entry, const ModifierViewOwner& owner) {
  Caster caster;
  if (entry.caster_address == 0) {
    caster.relation = "system";
    return caster;
  }
  if (entry.caster_address == owner.pawn) {
    caster.relation = "self";
    if (auto slot = slot_of_pawn(owner.slot_by_pawn, owner.pawn)) {
      caster.slot = *slot;
      identify(caster, owner);
    } else {
      caster.team = owner.team;
    }
    return caster;
  }
  if (auto slot = slot_of_pawn(owner.slot_by_pawn, entry.caster_address)) {
    caster.slot = *slot;
    identify(caster, owner);
    caster.relation = caster.team == owner.team ? "ally" : "enemy";
    return caster;
  }
  // Anything else, a player's pawn without a lobby slot included.
  caster.relation = "npc";
  caster.name = entry.caster_class;
  return caster;
}

std::optional<float> remaining_of(const ModifierEntry& entry, float now) {
  if (!(entry.duration > 0) || !(now > 0)) return std::nullopt;
  return std::fmax(entry.creation_time + entry.duration - now, 0.0f);
}

}  // namespace

std::vector<LiveModifier> modifier_view_build(std::span<const ModifierEntry> entries, const ModifierViewOwner& owner,
                                              const ModifierViewReads& reads) {
  std::vector<LiveModifier> views;
  for (const ModifierEntry& entry : entries) {
    if (entry.disabled) continue;
    Caster caster = caster_of(entry, owner);
    LiveModifier view;
    view.id = static_cast<std::int32_t>(entry.serial);
    view.name = entry.class_name;
    view.source = entry.source_name;
    view.source_token = entry.subclass_id;
    view.ability = entry.ability_class;
    view.caster_slot = caster.slot;
    view.caster_name = std::move(caster.name);
    view.caster_team = caster.team;
    view.relation = std::move(caster.relation);
    view.stacks = entry.stack_count;
    view.max_stacks = entry.max_stack_count;
    view.duration = entry.duration;
    view.remaining = remaining_of(entry, owner.max_sim_time);
    if (owner.detail)
      view.fields = modifier_fields_dump(reads.memory, reads.schema, reads.entities, owner.slot_by_pawn,
                                         entry.class_name, entry.address, reads.field_cache);
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace qm::reader
