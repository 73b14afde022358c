#include "reader/roster/modifier_view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "reader/modifiers/modifier_fields_dump.h"

namespace qm::reader {
namespace {

std::optional<std::int32_t> slot_of_pawn(const SlotByPawn& slots, std::uint64_t pawn) {
  auto it = slots.find(pawn);
  if (it == slots.end()) return std::nullopt;
  return it->second;
}

// A player's caster takes the name and team of its slot; without them, no
// name and the owner's team.
void identify(LiveModifier& view, const ModifierViewOwner& owner) {
  view.caster_team = owner.team;
  auto identity = owner.slot_identity.find(view.caster_slot);
  if (identity == owner.slot_identity.end()) return;
  view.caster_name.assign(identity->second.name);
  view.caster_team = identity->second.team;
}

// Who cast the modifier, written over the view's caster fields.
void caster_assign(const ModifierEntry& entry, const ModifierViewOwner& owner, LiveModifier& view) {
  view.caster_slot = -1;
  view.caster_name.clear();
  view.caster_team = 0;
  if (entry.caster_address == 0) {
    view.relation.assign("system");
    return;
  }
  if (entry.caster_address == owner.pawn) {
    view.relation.assign("self");
    if (auto slot = slot_of_pawn(owner.slot_by_pawn, owner.pawn)) {
      view.caster_slot = *slot;
      identify(view, owner);
    } else {
      view.caster_team = owner.team;
    }
    return;
  }
  if (auto slot = slot_of_pawn(owner.slot_by_pawn, entry.caster_address)) {
    view.caster_slot = *slot;
    identify(view, owner);
    view.relation.assign(view.caster_team == owner.team ? "ally" : "enemy");
    return;
  }
  // Anything else, a player's pawn without a lobby slot included.
  view.relation.assign("npc");
  view.caster_name.assign(entry.caster_class);
}

std::optional<float> remaining_of(const ModifierEntry& entry, float now) {
  if (!(entry.duration > 0) || !(now > 0)) return std::nullopt;
  return std::fmax(entry.creation_time + entry.duration - now, 0.0f);
}

}  // namespace

void modifier_view_build_into(std::span<const ModifierEntry> entries, const ModifierViewOwner& owner,
                              const ModifierViewReads& reads, std::vector<LiveModifier>& views) {
  std::size_t filled = 0;
  for (const ModifierEntry& entry : entries) {
    if (entry.disabled) continue;
    if (filled == views.size()) views.emplace_back();
    // Every member is written: the record held another modifier before.
    LiveModifier& view = views[filled++];
    view.id = static_cast<std::int32_t>(entry.serial);
    view.name.assign(entry.class_name);
    view.source.assign(entry.source_name);
    view.source_token = entry.subclass_id;
    view.ability.assign(entry.ability_class);
    caster_assign(entry, owner, view);
    view.stacks = entry.stack_count;
    view.max_stacks = entry.max_stack_count;
    view.duration = entry.duration;
    view.remaining = remaining_of(entry, owner.max_sim_time);
    view.disabled = false;
    view.label.clear();
    if (owner.detail)
      view.fields = modifier_fields_dump(reads.memory, reads.schema, reads.entities, owner.slot_by_pawn,
                                         entry.class_name, entry.address, reads.field_cache);
    else
      view.fields.clear();
  }
  views.resize(filled);
}

void KeptModifierViews::players_note(const SlotByPawn& slot_by_pawn, const SlotIdentity& slot_identity) {
  if (slot_by_pawn == slot_by_pawn_ && slot_identity == slot_identity_) return;
  slot_by_pawn_ = slot_by_pawn;
  slot_identity_ = slot_identity;
  ++players_version_;
}

const SharedList<LiveModifier>* KeptModifierViews::find(std::uint64_t pawn, const Source& source) const {
  if (source.detail) return nullptr;
  for (const Pawn& kept : pawns_)
    if (kept.pawn == pawn)
      return kept.source == source && kept.players_version == players_version_ ? &kept.rooms[kept.last] : nullptr;
  return nullptr;
}

SharedList<LiveModifier>& KeptModifierViews::room(std::uint64_t pawn, const Source& source) {
  auto kept = std::ranges::find(pawns_, pawn, &Pawn::pawn);
  if (kept == pawns_.end()) {
    // The room of a pawn no document shows any more, else room of its own.
    kept = std::ranges::find_if(pawns_, [](const Pawn& p) {
      return std::ranges::all_of(p.rooms, &SharedList<LiveModifier>::alone);
    });
    if (kept == pawns_.end()) kept = pawns_.emplace(pawns_.end());
    kept->pawn = pawn;
  }
  kept->source = source;
  kept->players_version = players_version_;
  // A room no document holds; when the documents hold every one (a command
  // kept copies), the next one is given up to them and made anew.
  std::size_t at = (kept->last + 1) % kept->rooms.size();
  for (std::size_t i = 0; i < kept->rooms.size() && !kept->rooms[at].alone(); ++i) at = (at + 1) % kept->rooms.size();
  if (!kept->rooms[at].alone()) kept->rooms[at] = SharedList<LiveModifier>();
  kept->last = at;
  return kept->rooms[at];
}

std::vector<LiveModifier> modifier_view_build(std::span<const ModifierEntry> entries, const ModifierViewOwner& owner,
                                              const ModifierViewReads& reads) {
  std::vector<LiveModifier> views;
  modifier_view_build_into(entries, owner, reads, views);
  return views;
}

}  // namespace qm::reader
