#pragma once
// The per-tick fold of the running match into its pending record.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "enriched/enriched_pending.h"
#include "enriched/local_player.h"
#include "reader/live/live_event.h"
#include "reader/live/live_tick.h"
#include "reader/roster/live_snapshot.h"

namespace qm::enriched {

// Buffers one tick builds and drops; kept between ticks only for their
// capacity.
struct TickScratch {
  struct HeroEntry {
    std::string_view hero_name;
    std::int32_t team = 0;
    std::int32_t slot = 0;
    bool ambiguous = false;
  };
  struct SignatureHit {
    std::string_view key;
    std::int32_t caster = 0;
    float window = 0;
  };
  struct LocalHit {
    std::size_t ability = 0;  // index into local_abilities
    std::uint32_t stacks = 1;
  };
  std::string normalised;
  std::vector<HeroEntry> heroes;
  std::vector<LocalAbility> local_abilities;
  std::vector<std::int32_t> seen_slots;
  std::vector<std::pair<std::int32_t, std::uint8_t>> tags_by_slot;
  std::vector<SlotKind> cc;
  std::vector<std::int32_t> rejuv_holders;
  std::vector<SlotRow> signature;
  std::vector<SlotName> local_hits;
  std::vector<SlotKind> cc_applied;
  std::vector<SignatureHit> pending_signature;
  std::vector<LocalHit> pending_local;
  std::map<TeamLane, std::int32_t> walker_health;
};

// The pending slot's content, behind the slot's lock.
struct PendingState {
  std::optional<EnrichedPending> pending;
  // A copy of the last record handed on. A match that flaps out of play (a
  // phase change or one unreadable match id) comes back to it, so the next
  // file holds the whole match rather than replacing the first half with
  // the second.
  std::optional<EnrichedPending> last_flushed;
  TickScratch scratch;
};

// A tick's match counts while it is played and carries a real id.
bool tick_match_current(const reader::MatchState& state);

// Folds one tick; hands a finished record to `flush` on a match change.
void enriched_analyze_match(PendingState& state, const reader::LiveTick& tick,
                            std::span<const reader::LiveEvent> events, const EnrichedFlush& flush);

// Takes the record out of the slot (keeping a copy to resume) and hands it
// to `flush`; nothing when the slot is empty.
void enriched_flush_pending(PendingState& state, const EnrichedFlush& flush);

}  // namespace qm::enriched
