/*
 * Gathers what one pass over the entity list tells about the player pawns and cross-indexes it for
 * the read of the players. The pawns are summarised first; the indexes by controller and by net
 * worth are built from that list, and the lobby slots and the local pawn are then found through
 * the controllers noted there, so the order of calls matters. The indexes hold positions in
 * `pawns`, which must not be reordered once they exist. A field that is missing or unreadable
 * leaves a zero or an absent entry and does not stop the pass.
 */
#include "reader/live/roster_pawns.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "reader/roster/field_readers.h"
#include "reader/roster/tracked_stats.h"
#include "reader/schema/schema_lookups.h"

namespace qm::reader {

namespace {

constexpr std::string_view kPawn = "C_CitadelPlayerPawn";
// Used where the schema gives no offset for the statistics vector; the stride below likewise
// stands in for an unknown element size.
constexpr std::uint32_t kTrackedStatsFallback = 0x5F0;
constexpr std::size_t kTrackedStatStride = 56;

using Offset = std::optional<std::uint32_t>;

// The pawn's fields, looked up once for the read of every pawn.
struct PawnFieldOffsets {
  Offset currencies, spent, team, health, max_health, level, sim_time, build, controller;
  explicit PawnFieldOffsets(const SchemaIndex& schema) {
    auto at = [&](std::string_view field) { return schema_field_offset(schema, kPawn, field); };
    currencies = at("m_nCurrencies");
    spent = at("m_nSpentCurrencies");
    team = at("m_iTeamNum");
    health = at("m_iHealth");
    max_health = at("m_iMaxHealth");
    level = at("m_nLevel");
    sim_time = at("m_flSimulationTime");
    build = at("m_unHeroBuildID");
    controller = at("m_hController");
  }
};

// Zero stands for a field the schema lacks, a read that failed and a true zero alike. The
// controller is kept apart as an optional: it is set only when its handle can be read, is not all
// ones and leads to an entity in `entities`.
PawnSummary pawn_summary(const PawnFieldOffsets& fields, MemoryRead& memory, const EntityList& entities,
                         std::uint64_t pawn) {
  auto field = [&](const Offset& offset) { return offset ? memory.read_u32(pawn + *offset).value_or(0) : 0; };
  PawnSummary s;
  s.pawn = pawn;
  // Wrapping, as the game's own sum would.
  s.net_worth = static_cast<std::int32_t>(field(fields.currencies) + field(fields.spent));
  s.team = static_cast<std::int32_t>(field(fields.team));
  s.health = static_cast<std::int32_t>(field(fields.health));
  s.max_health = static_cast<std::int32_t>(field(fields.max_health));
  s.level = static_cast<std::int32_t>(field(fields.level));
  // The four bytes are the float itself, so they are reinterpreted, not converted: 0x3F800000
  // gives 1.0.
  s.sim_time = std::bit_cast<float>(field(fields.sim_time));
  s.hero_build_id = field(fields.build);
  if (fields.controller)
    if (auto handle = memory.read_u32(pawn + *fields.controller); handle && *handle != 0xFFFFFFFF)
      if (const EntityEntry* entity = entity_at_handle(entities, *handle)) s.controller = entity->address;
  return s;
}

// The first pawn naming a controller keeps it. A net worth stays indexed only while a single pawn
// has it: of three pawns with 5000, the first enters it, the second erases it and marks it
// ambiguous, and the third is skipped. Without the set the third would enter it again as if it
// were unique.
void index_pawns(RosterReadRecords& records) {
  std::unordered_set<std::int32_t> ambiguous;
  for (std::size_t i = 0; i < records.pawns.size(); ++i) {
    const PawnSummary& pawn = records.pawns[i];
    if (pawn.controller) records.pawn_by_controller.try_emplace(*pawn.controller, i);
    // Zero is also what an unread net worth looks like, so it must not identify a pawn.
    if (pawn.net_worth < 1 || ambiguous.contains(pawn.net_worth)) continue;
    if (records.pawn_by_net_worth.erase(pawn.net_worth) != 0)
      ambiguous.insert(pawn.net_worth);
    else
      records.pawn_by_net_worth.emplace(pawn.net_worth, i);
    }
  // A NaN time compares false and so never replaces the maximum.
  for (const PawnSummary& pawn : records.pawns) records.max_sim_time = std::max(records.max_sim_time, pawn.sim_time);
}

void read_slots(const SchemaIndex& schema, MemoryRead& memory, RosterReadRecords& records) {
  const Offset slot_at = schema_field_offset(schema, "CCitadelPlayerController", "m_unLobbyPlayerSlot");
  const Offset name_at = schema_field_offset(schema, "CCitadelPlayerController", "m_iszPlayerName");
  for (const PawnSummary& pawn : records.pawns) {
    if (!pawn.controller) continue;
    // A pawn whose controller gives no slot appears in neither slot map.
    auto slot = controller_lobby_slot_at(memory, *pawn.controller, slot_at);
    if (!slot) continue;
    records.slot_by_pawn.insert_or_assign(pawn.pawn, *slot);
    std::optional<std::string> name;
    if (name_at) name = inline_text_read(memory, *pawn.controller + *name_at, 128);
    // An unreadable name becomes an empty one, so the slot still keeps its team. A later pawn with
    // the same slot overwrites the entry.
    records.slot_identity.insert_or_assign(*slot, SlotIdentityEntry{pawn.team, std::move(name).value_or("")});
  }
}

void read_tracked_stats(const Attached& game, MemoryRead& memory, const EntityList& entities,
                        RosterReadRecords& records) {
  const SchemaIndex& schema = game.schema;
  std::vector<const EntityEntry*> holders;
  for (const EntityEntry& entry : entities.entries)
    if (entry.class_name->find("PlayerTrackedStatsEntity") != std::string::npos) holders.push_back(&entry);
  // The holders are collected before any of them is read, so that a list over the cap is refused
  // whole.
  if (!memory.count_within(caps::kPlayerStatEntities, holders.size())) return;
  for (const EntityEntry* holder : holders) {
    const EntityEntry& entry = *holder;
    const std::string& cls = *entry.class_name;
    // Holders are matched by a part of the class name, so each offset is looked up in the entity's
    // own class.
    auto slot_offset = schema_field_offset(schema, cls, "m_nPlayerSlot");
    if (!slot_offset) continue;
    auto slot = memory.read_i32(entry.address + *slot_offset);
    if (!slot) continue;
    const std::uint64_t vector_at =
        entry.address + schema_field_offset(schema, cls, "m_vecTrackedStats").value_or(kTrackedStatsFallback);
    // A negative count turns into a huge unsigned one, -1 into 4294967295, and is held against the
    // cap below like any other. The element pointer lies 8 bytes after the count.
    const auto count = static_cast<std::uint32_t>(memory.read_i32(vector_at).value_or(0));
    const std::uint64_t elements = memory.read_u64(vector_at + 8).value_or(0);
    if (elements == 0 || !memory.count_within(caps::kTrackedStats, count)) continue;
    const std::size_t stride =
        schema_class_size(schema, memory, "TrackedStatNetworkData_t").value_or(kTrackedStatStride);
    records.tracked_by_slot.insert_or_assign(
        *slot, tracked_stats_decode(memory, game.token_map, elements, stride, 0, count));
  }
}

// The first controller flagged as local decides: if no pawn is indexed for it the answer is 0, and
// the remaining controllers are not tried. 0 means no local pawn.
std::uint64_t local_pawn(const SchemaIndex& schema, MemoryRead& memory, const EntityCensus& census,
                         const RosterReadRecords& records) {
  auto offset = schema_field_offset(schema, "CCitadelPlayerController", "m_bIsLocalPlayerController");
  if (!offset) return 0;
  for (std::uint64_t controller : census.player_controllers) {
    auto local = memory.read_u8(controller + *offset);
    if (!local || *local == 0) continue;
    auto found = records.pawn_by_controller.find(controller);
    if (found == records.pawn_by_controller.end() || found->second >= records.pawns.size()) return 0;
    return records.pawns[found->second].pawn;
  }
  return 0;
}

}  // namespace

RosterReadRecords roster_read_records(const Attached& game, MemoryRead& memory, const EntityList& entities,
                                      const EntityCensus& census) {
  RosterReadRecords records;
  const PawnFieldOffsets fields(game.schema);
  for (std::uint64_t pawn : entities_of_class(entities.entries, kPawn))
    records.pawns.push_back(pawn_summary(fields, memory, entities, pawn));
  index_pawns(records);
  read_slots(game.schema, memory, records);
  read_tracked_stats(game, memory, entities, records);
  records.local_pawn = local_pawn(game.schema, memory, census, records);
  return records;
}

}  // namespace qm::reader
