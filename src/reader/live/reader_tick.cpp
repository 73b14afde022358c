#include "reader/live/reader_tick.h"

#include <utility>

#include "reader/core/game_rules.h"
#include "reader/entity/entity_census.h"
#include "reader/entity/entity_class_name.h"
#include "reader/entity/game_state.h"
#include "reader/live/modifier_sample.h"
#include "reader/live/roster_changes.h"
#include "reader/live/roster_snapshot.h"
#include "reader/live/tick_compare.h"
#include "reader/memory/read_plan.h"
#include "reader/memory/reader_error.h"

namespace qm::reader {

namespace {

bool ready(const ReaderCore& reader) {
  return reader.attached() && reader.entity_system() && !reader.schema().class_fields.empty() && reader.process();
}

LiveCensus census_of(const EntityCensus& census, MemoryRead& memory, const SchemaIndex& schema) {
  if (!census.game_rules_proxy) return live_census_of(census, nullptr);
  auto state = game_state_read(memory, schema, *census.game_rules_proxy);
  return live_census_of(census, state ? &*state : nullptr);
}

// What the comparison carries from tick to tick lives in the attachment,
// where a reset drops it, and the event numbering in the reader; both
// travel through the comparison by move.
TickState take_tick_state(ReaderCore& reader) {
  return {std::move(reader.attachment->tick), reader.event_seq};
}

void keep_tick_state(ReaderCore& reader, TickState&& state) {
  reader.event_seq = state.event_seq;
  reader.attachment->tick = std::move(state);
}

}  // namespace

LiveCensus live_census_counts(const EntityCensus& census) {
  LiveCensus out;
  out.class_breakdown = entity_census_classes(census.class_counts);
  out.total_entities = census.total;
  out.player_controller_count = census.player_controllers.size();
  out.team_count = census.teams.size();
  out.has_game_rules_proxy = census.game_rules_proxy.has_value();
  return out;
}

LiveCensus live_census_of(const EntityCensus& census, const GameState* state) {
  LiveCensus out = live_census_counts(census);
  if (census.game_rules_proxy && state) {
    out.game_state_raw = state->value;
    out.game_state_name = std::string(state->name);
  }
  return out;
}

namespace {

// The document of a tick that read nothing of the match, kept as the
// reader's last one.
void hand_out(ReaderCore& reader, LiveTick& out, LiveSnapshot document) {
  auto shared = std::make_shared<const LiveSnapshot>(std::move(document));
  out.roster_changed = roster_snapshot_keep(reader, shared);
  out.roster = std::move(shared);
}

LiveSnapshot note_document(const ReaderCore& reader, std::uint64_t tick, std::string note) {
  LiveSnapshot document;
  document.seq = tick;
  document.attached = reader.attached();
  document.note = std::move(note);
  return document;
}

}  // namespace

LiveTick reader_tick(ReaderCore& reader) {
  const std::uint64_t tick = ++reader.tick_count;
  LiveTick out;
  // Asked of the process itself (its pidfd) in every attached tick: while
  // the schema is missing a tick reads nothing, so no failed read would
  // ever tell that the game has exited.
  if (reader.attached() && reader.process() && reader.process()->process_exited()) {
    hand_out(reader, out, note_document(reader, tick, "game process exited"));
    out.read_error = "game process exited";
    return out;
  }
  if (!ready(reader)) {
    LiveSnapshot document = roster_snapshot(reader);
    document.seq = tick;
    hand_out(reader, out, std::move(document));
    return out;
  }
  // The fields a tick reads stay where they were while their objects live:
  // what the last tick read arrives in a few scattered reads, and only what
  // is new since costs a read of its own.
  PlannedMemory memory(*reader.process(), reader.attachment->tick_plan, reader.attachment->tick_plan_room);
  auto entities = entity_list_walk(memory, reader.entity_class_names(), *reader.entity_system(),
                                   entity_class_is_static_world);
  if (!entities) {
    reader.attachment->tick_plan.clear();
    hand_out(reader, out, note_document(reader, tick, "entity walk failed"));
    out.read_error = reader_error_display(entities.error());
    return out;
  }

  // One census serves the roster read and the tick's own count. The
  // document is written over one an earlier tick made and no one holds any
  // more; the tick hands it out as it keeps it, shared.
  const EntityCensus census = entity_census(*entities);
  std::shared_ptr<LiveSnapshot> document = reader.attachment->snapshot_pool.take();
  roster_snapshot_read_into(*reader.attachment, reader.live_detail_full.load(std::memory_order_relaxed), memory,
                            *entities, census, *document);
  document->seq = tick;
  out.census = census_of(census, memory, reader.schema());
  const std::uint64_t match_id = game_rules_match_id(reader.schema(), memory, entities->entries);
  reader.attachment->tick_plan = memory.take_plan();

  TickComparison compared =
      tick_compare(take_tick_state(reader), {*document, out.census.game_state_name, reader.attachment->modifier_lists,
                                             match_id, reader.pid()});
  keep_tick_state(reader, std::move(compared.state));
  out.live_events = std::move(compared.events);
  out.state_notes = std::move(compared.state_notes);
  out.modifier_notes = std::move(compared.modifier_notes);
  out.match_end = compared.match_end;
  out.roster = std::shared_ptr<const LiveSnapshot>(document);
  out.roster_changed = roster_snapshot_keep(reader, std::move(document));
  return out;
}

}  // namespace qm::reader
