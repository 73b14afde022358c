#pragma once
// What one roster read learns of the pawns before it reads the players:
// who controls which pawn, the lobby slots, the tracked statistics and the
// game time. They live for that one read.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/modifiers/modifier_field.h"
#include "reader/roster/live_snapshot.h"

namespace qm::reader {

// One C_CitadelPlayerPawn, in entity-list order.
struct PawnSummary {
  std::optional<std::uint64_t> controller;  // the entity its m_hController names
  std::uint64_t pawn = 0;
  std::int32_t team = 0;
  std::int32_t health = 0;
  std::int32_t max_health = 0;
  std::int32_t level = 0;
  std::int32_t net_worth = 0;  // currencies + spent currencies, wrapping
  float sim_time = 0;
  std::uint32_t hero_build_id = 0;
  bool operator==(const PawnSummary&) const = default;
};

// The team of a slot's pawn and its controller's player name.
struct SlotIdentityEntry {
  std::int32_t team = 0;
  std::string name;
  bool operator==(const SlotIdentityEntry&) const = default;
};

using PawnByController = std::unordered_map<std::uint64_t, std::size_t>;  // controller → pawn index
using PawnByNetWorth = std::unordered_map<std::int32_t, std::size_t>;     // a net worth only one pawn has
using SlotIdentity = std::unordered_map<std::int32_t, SlotIdentityEntry>;
using TrackedBySlot = std::unordered_map<std::int32_t, std::vector<NamedValue>>;

struct RosterReadRecords {
  std::vector<PawnSummary> pawns;
  PawnByController pawn_by_controller;
  PawnByNetWorth pawn_by_net_worth;
  SlotByPawn slot_by_pawn;
  SlotIdentity slot_identity;
  TrackedBySlot tracked_by_slot;
  float max_sim_time = 0;        // the largest pawn sim_time and 0; NaN never wins
  std::uint64_t local_pawn = 0;  // 0 when there is none
  // Whether every player's modifiers carry their field dumps, or only the
  // local player's (the reader's detail switch, as the read began).
  bool all_modifier_details = false;
};

}  // namespace qm::reader
