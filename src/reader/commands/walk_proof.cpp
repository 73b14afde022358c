/*
 * Drops the reader's attachment, and checks on demand that the entity list can be walked by
 * walking it once and reducing it to a census.
 */
#include "reader/commands/walk_proof.h"

#include <string>

#include "reader/core/reader_attach.h"
#include "reader/core/reader_log.h"
#include "reader/entity/entity_census.h"
#include "reader/entity/entity_list.h"
#include "reader/entity/game_state.h"
#include "reader/live/reader_tick.h"

namespace qm::reader {

// The question must come before the reset, after which there is no attachment left to report.
void reader_detach(ReaderCore& reader) {
  if (reader.attached()) log::info(kReaderTarget, "detaching from game process");
  reader_reset(reader);
}

ReadResult<LiveCensus> walk_proof(ReaderCore& reader) {
  if (!reader.entity_system()) return std::unexpected(ReaderError::schema("entity-system global unresolved"));
  if (!reader.process()) return std::unexpected(ReaderError::not_attached());
  MemoryRead& memory = *reader.process();
  auto list = entity_list_walk(memory, reader.entity_class_names(), *reader.entity_system());
  if (!list) return std::unexpected(list.error());
  const EntityCensus census = entity_census(*list);

  // The census without a game state is the fallback: a failed state read is only logged, and the
  // walk still counts as a success and clears the last error.
  LiveCensus out = live_census_of(census, nullptr);
  if (census.game_rules_proxy) {
    auto state = game_state_read(memory, reader.schema(), *census.game_rules_proxy);
    if (state) out = live_census_of(census, &*state);
    else log::debug(kReaderTarget, "game-state proof unavailable: {}", reader_error_display(state.error()));
  }
  reader.last_error.reset();
  return out;
}

}  // namespace qm::reader
