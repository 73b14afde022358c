/*
 * Reads the whole roster document from the attached game, and puts a reason into `note` when there
 * are no players to show. The entry points lead to `roster_snapshot_read_into`, which finds the
 * game rules through the census's proxy, reads the match state, gathers the pawn records, and then
 * fills one player per populated controller. The clock waits for the pawn records, since it needs
 * their latest simulation time, and the brawl score waits for the game mode. Lists are checked
 * against caps before they are read, so a corrupt count cannot drive an endless walk. Failed reads
 * mostly turn into zeros, empty text or absent values.
 */
#include "reader/live/roster_snapshot.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>

#include "reader/core/reader_log.h"
#include "reader/entity/entity_census.h"
#include "reader/entity/game_state.h"
#include "reader/live/controller_read.h"
#include "reader/live/roster_changes.h"
#include "reader/live/roster_kept.h"
#include "reader/live/roster_pawns.h"
#include "reader/roster/field_readers.h"

namespace qm::reader {

namespace {

constexpr std::string_view kRosterTarget = QM_TARGET("reader::roster");
// Below this a value read where a pointer belongs is no pointer.
constexpr std::uint64_t kPointerMin = 0x10001;

LiveSnapshot empty_document(const ReaderCore& reader) {
  LiveSnapshot snapshot;
  snapshot.attached = reader.attached();
  return snapshot;
}

// Only adds the offset and reads nothing; empty when the schema does not know the field.
std::optional<std::uint64_t> field_address(const SchemaIndex& schema, std::string_view class_name,
                                           std::string_view field, std::uint64_t object) {
  auto offset = schema_field_offset(schema, class_name, field);
  if (!offset) return std::nullopt;
  return object + *offset;
}

// Callers cannot tell a missing field or a failed read from a true zero.
std::int32_t read_i32_or_zero(const SchemaIndex& schema, MemoryRead& memory, std::string_view class_name,
                              std::string_view field, std::uint64_t object) {
  auto at = field_address(schema, class_name, field, object);
  return at ? memory.read_i32(*at).value_or(0) : 0;
}

// Four bytes are read but only the lowest is kept, so neighbouring bytes do not leak into the
// number: 0x00AB0302 gives 2.
std::int32_t team_number(const SchemaIndex& schema, MemoryRead& memory, std::uint64_t entity) {
  return read_i32_or_zero(schema, memory, "C_BaseEntity", "m_iTeamNum", entity) & 0xFF;
}

// `exchange` hands back the old value, so just one call logs, even across threads, and a later
// attachment does not log again.
void warn_pause_flag_missing_once() {
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true))
    log::warn(kRosterTarget,
              "pause flag m_bServerPaused not in the runtime schema — pause detection is dead (per-minute stats will "
              "decay through pauses)");
}

// Follows the proxy to the rules object. Null and other small values are rejected here, so callers
// may add field offsets to the result.
std::optional<std::uint64_t> game_rules_of(const SchemaIndex& schema, MemoryRead& memory,
                                           const std::optional<std::uint64_t>& proxy) {
  if (!proxy) return std::nullopt;
  auto rules = memory.read_u64(*proxy + game_rules_pointer_offset(schema));
  if (!rules || *rules < kPointerMin) return std::nullopt;
  return *rules;
}

void read_match_state(const SchemaIndex& schema, MemoryRead& memory, std::uint64_t rules, MatchState& state) {
  if (auto at = field_address(schema, "C_CitadelGameRules", "m_eGameState", rules))
    if (auto value = memory.read_u32(*at)) state.game_phase = game_phase_name(static_cast<std::int32_t>(*value));
  state.game_mode = schema_enum_field_read(schema, memory, "m_eGameMode", rules).value_or("");
  state.match_mode = schema_enum_field_read(schema, memory, "m_eMatchMode", rules).value_or("");
  // "0" stands for no match id, whether the field is missing, unreadable or zero. `tick_compare`
  // tests for this very text to hold back its match start, so it must not become empty.
  state.match_id = "0";
  if (auto at = field_address(schema, "C_CitadelGameRules", "m_unMatchID", rules))
    if (auto id = memory.read_u64(*at); id && *id != 0) state.match_id = std::to_string(*id);
  // A flag that cannot be read counts as not paused; one missing from the schema leaves `paused`
  // untouched and is logged.
  if (auto at = field_address(schema, "C_CitadelGameRules", "m_bServerPaused", rules))
    state.paused = memory.read_u8(*at).value_or(0) != 0;
  else
    warn_pause_flag_missing_once();
}

// The clock is the latest pawn simulation time less the game's start: 300.5 and 120.5 give 180. It
// stays as it was when no pawn gave a time, when the start is zero or lies after that time, or
// when either is NaN.
void read_clock_and_objectives(const SchemaIndex& schema, MemoryRead& memory, std::uint64_t rules,
                               float max_sim_time, MatchState& state) {
  if (max_sim_time > 0)
    if (auto at = field_address(schema, "C_CitadelGameRules", "m_flGameStartTime", rules))
      if (auto bits = memory.read_u32(*at)) {
        const float start = std::bit_cast<float>(*bits);
        if (start > 0 && max_sim_time >= start) state.clock = max_sim_time - start;
      }
  // A garbage read is held to a plausible range: -5 becomes 0 and 70000 becomes 1000.
  auto count = [&](std::string_view field) {
    return std::clamp(read_i32_or_zero(schema, memory, "C_CitadelGameRules", field, rules), 0, 1000);
  };
  state.midboss_kill_count = count("m_iMidbossKillCount");
  state.amber_rejuv_count = count("m_iAmberRejuvCount");
  state.sapphire_rejuv_count = count("m_iSapphireRejuvCount");
}

std::optional<BrawlScore> read_brawl_score(const SchemaIndex& schema, MemoryRead& memory,
                                           const std::vector<std::uint64_t>& teams) {
  if (!memory.count_within(caps::kTeams, teams.size())) return std::nullopt;
  // Tells a score of nil to nil from a list without team 2 or 3; in the latter case there is no
  // score at all.
  bool seen = false;
  BrawlScore score;
  for (std::uint64_t team : teams) {
    const std::int32_t number = team_number(schema, memory, team);
    const std::int32_t points = read_i32_or_zero(schema, memory, "C_CitadelTeam", "m_nStreetBrawlScore", team);
    if (number == 2) score.team2 = points;
    if (number == 3) score.team3 = points;
    seen = seen || number == 2 || number == 3;
  }
  if (!seen) return std::nullopt;
  return score;
}

// Finds the team named exactly "Spectator" and looks for the local player's controller among its
// members. Whatever cannot be read is skipped, so false also covers not knowing.
bool local_controller_spectates(const SchemaIndex& schema, MemoryRead& memory, const EntityList& entities,
                                const std::vector<std::uint64_t>& teams) {
  if (!memory.count_within(caps::kTeams, teams.size())) return false;
  for (std::uint64_t team : teams) {
    if (schema_string_field_read(schema, memory, "C_Team", team, "m_szTeamname", 32) != "Spectator") continue;
    auto vector_at = field_address(schema, "C_Team", "m_aPlayerControllers", team);
    if (!vector_at) continue;
    // The vector holds its count first and the pointer to its elements 8 bytes on; the elements
    // are 4-byte entity handles.
    auto count = memory.read_i32(*vector_at);
    if (!count) continue;
    auto elements = memory.read_u64(*vector_at + 8);
    if (!elements || *elements < kPointerMin) continue;
    // A longer list is read up to the cap, and logged.
    (void)memory.count_within(caps::kTeamControllers, static_cast<std::uint32_t>(std::max(*count, 0)));
    // A negative count becomes an empty loop.
    const std::int32_t n = std::clamp(*count, 0, static_cast<std::int32_t>(caps::kTeamControllers.max));
    for (std::int32_t i = 0; i < n; ++i) {
      auto handle = memory.read_u32(*elements + 4 * static_cast<std::uint64_t>(i));
      if (!handle) continue;
      auto controller = entity_by_handle(entities, *handle);
      if (!controller) continue;
      auto at = field_address(schema, "CCitadelPlayerController", "m_bIsLocalPlayerController", controller->address);
      if (at && memory.read_u8(*at).value_or(0) != 0) return true;
    }
  }
  return false;
}

std::vector<LiveWalker> read_walkers(const SchemaIndex& schema, MemoryRead& memory, const EntityList& entities) {
  std::vector<LiveWalker> walkers;
  const std::vector<std::uint64_t> bosses = entities_of_class(entities.entries, "C_NPC_Boss_Tier2");
  // Over the cap no walker is read, and the document simply has none.
  if (!memory.count_within(caps::kWalkers, bosses.size())) return walkers;
  for (std::uint64_t boss : bosses)
    walkers.push_back({team_number(schema, memory, boss),
                       read_i32_or_zero(schema, memory, "C_NPC_Boss_Tier2", "m_iLane", boss),
                       read_i32_or_zero(schema, memory, "C_BaseEntity", "m_iHealth", boss),
                       read_i32_or_zero(schema, memory, "C_BaseEntity", "m_iMaxHealth", boss)});
  return walkers;
}

// Why the players cannot be read: the game lists more controllers or pawns
// than a match holds. Nothing of them is read then.
std::optional<std::string> roster_refusal(MemoryRead& memory, const EntityCensus& census) {
  // The counts come from the census alone, so this can run before any pawn or controller is read.
  // The first list over its cap gives the text.
  const auto pawns = census.class_counts.find("C_CitadelPlayerPawn");
  const std::pair<const CountCap&, std::uint64_t> counts[] = {
      {caps::kPlayerControllers, census.player_controllers.size()},
      {caps::kPlayerPawns, pawns == census.class_counts.end() ? 0 : pawns->second}};
  for (const auto& [cap, count] : counts)
    if (!memory.count_within(cap, count)) return count_cap_text(cap, count);
  return std::nullopt;
}

// Takes its own copy to lower the case, so "Brawl" and "brawl" both match. The cast matters
// because `tolower` is undefined for negative char values.
bool contains_brawl(std::string mode) {
  for (char& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return mode.find("brawl") != std::string::npos;
}

}  // namespace

// The checks run in the order the walk depends on them: process, entity system, schema, entity
// list. The first that fails names itself in `note`, and the later ones may rely on the earlier.
LiveSnapshot roster_snapshot(ReaderCore& reader) {
  LiveSnapshot snapshot = empty_document(reader);
  if (!reader.process()) {
    snapshot.note = "not attached to deadlock.exe";
  } else if (!reader.entity_system()) {
    snapshot.note = "entity_system global unresolved";
  } else if (reader.schema().class_fields.empty()) {
    snapshot.note = "schema not resolved";
  } else if (auto entities =
                 entity_list_walk(*reader.process(), reader.entity_class_names(), *reader.entity_system());
             !entities) {
    snapshot.note = "entity walk failed";
  } else {
    // Relaxed is enough, as the flag is read on its own and orders no other data.
    return roster_snapshot_read(*reader.attachment, reader.live_detail_full.load(std::memory_order_relaxed),
                                *reader.process(), *entities);
  }
  return snapshot;
}

// Returns a copy by value, so the caller's document stays as it is when a later tick replaces the
// kept one.
LiveSnapshot roster_snapshot_kept(ReaderCore& reader) {
  if (reader.attachment && reader.attachment->last_snapshot) return *reader.attachment->last_snapshot;
  return roster_snapshot(reader);
}

LiveSnapshot roster_kept_or_read(GameReader& reader) { return reader.with_reader(roster_snapshot_kept); }

LiveSnapshot roster_snapshot_read(Attached& game, bool all_details, MemoryRead& memory, const EntityList& entities) {
  return roster_snapshot_read(game, all_details, memory, entities, entity_census(entities));
}

LiveSnapshot roster_snapshot_read(Attached& game, bool all_details, MemoryRead& memory, const EntityList& entities,
                                  const EntityCensus& census) {
  LiveSnapshot snapshot;
  roster_snapshot_read_into(game, all_details, memory, entities, census, snapshot);
  return snapshot;
}

void roster_snapshot_read_into(Attached& game, bool all_details, MemoryRead& memory, const EntityList& entities,
                               const EntityCensus& census, LiveSnapshot& snapshot) {
  // An empty document of the attached game, but for the players, whose
  // records are written over.
  std::vector<LivePlayer> players = std::move(snapshot.players);
  snapshot = LiveSnapshot{};
  snapshot.attached = true;
  snapshot.players = std::move(players);
  game.modifier_lists.restart();
  game.modifier_lists.entities_note(entities);
  const SchemaIndex& schema = game.schema;
  MatchState& state = snapshot.match_state;

  // Without rules the document stays out of a match with a default match state, but the players
  // and walkers are still read.
  const auto rules = game_rules_of(schema, memory, census.game_rules_proxy);
  if (rules) {
    snapshot.in_match = true;
    read_match_state(schema, memory, *rules, state);
  }

  // A refusal leaves the records empty, so no pawn, slot or statistic is read. The match state,
  // spectating and walkers do not depend on them and are still filled in.
  const std::optional<std::string> refused = roster_refusal(memory, census);
  RosterReadRecords records = refused ? RosterReadRecords{} : roster_read_records(game, memory, entities, census);
  records.all_modifier_details = all_details;
  // Needs the slot maps, so it comes after the records are read, and ahead of the players.
  game.modifier_views.players_note(records.slot_by_pawn, records.slot_identity);
  if (rules) read_clock_and_objectives(schema, memory, *rules, records.max_sim_time, state);
  // The mode was set by `read_match_state`; without rules it is empty and the score is skipped.
  if (contains_brawl(state.game_mode)) state.brawl_score = read_brawl_score(schema, memory, census.teams);
  snapshot.spectating = local_controller_spectates(schema, memory, entities, census.teams);

  // Counts the records written in this read, which may be fewer than `players` still holds from
  // the last one. A controller that yields no player does not advance it, so the next one writes
  // over the same record. With 12 old players and 10 read now, the first 10 are overwritten and
  // the last two are cut off below.
  std::size_t filled = 0;
  if (refused) {
    snapshot.note = *refused;
  } else {
    const PlayerFieldOffsets fields = player_field_offsets(schema);
    for (std::uint64_t controller : census.player_controllers) {
      if (filled == snapshot.players.size()) snapshot.players.emplace_back();
      filled += controller_read_into(game, memory, entities, controller, records, fields, snapshot.players[filled]);
    }
  }
  // Must come before the sort, which would otherwise mix leftover players of the previous read in
  // with the new ones.
  snapshot.players.resize(filled);
  roster_players_sort(snapshot.players);
  snapshot.walkers = read_walkers(schema, memory, entities);
  // A note set by the refusal is kept, being the more exact reason.
  if (snapshot.players.empty() && !snapshot.note)
    snapshot.note = snapshot.in_match ? "in a match but no populated player controllers yet"
                                      : "no game rules — not in a lobby/match";
}

}  // namespace qm::reader
