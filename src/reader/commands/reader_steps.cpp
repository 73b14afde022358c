/*
 * Offers the reader's work as single steps for a caller that does not hold the lock: look, attach,
 * resolve the schema, tick, detach. Each step takes the lock once and lets it go, so the reader
 * may change between two steps and an earlier look can be out of date.
 */
#include "reader/commands/reader_steps.h"

#include "reader/commands/match_ids.h"
#include "reader/commands/walk_proof.h"
#include "reader/core/reader_attach.h"
#include "reader/core/reader_core.h"
#include "reader/core/reader_log.h"
#include "reader/core/reader_resolve.h"
#include "reader/live/reader_tick.h"
#include "reader/memory/reader_error.h"

namespace qm::reader {
namespace {

// An empty field table is the one sign of an unresolved schema.
bool schema_resolved(const ReaderCore& reader) { return !reader.schema().class_fields.empty(); }

}  // namespace

ReaderLook reader_look(GameReader& game_reader) {
  return game_reader.with_reader([](ReaderCore& reader) {
    ReaderLook look;
    look.attached = reader.attached();
    look.schema_resolved = schema_resolved(reader);
    look.pid = reader.pid();
    if (reader.client_module()) look.client_base = reader.client_module()->base;
    look.build_id = reader.build_id();
    return look;
  });
}

Result<void> reader_attach_now(GameReader& game_reader) {
  auto attached = game_reader.with_reader(reader_attach);
  if (!attached) return Err(reader_error_display(attached.error()));
  return {};
}

bool reader_schema_resolve(GameReader& game_reader) {
  return game_reader.with_reader([](ReaderCore& reader) {
    // Covers two cases at once: false when detached, true when attached with a schema already
    // there.
    if (!reader.attached() || schema_resolved(reader)) return reader.attached();
    log::info(kReaderTarget, "schema unresolved while attached — retrying resolution");
    return reader_resolve(reader);
  });
}

LiveTick reader_tick_now(GameReader& game_reader) { return game_reader.with_reader(reader_tick); }

void reader_detach_with(GameReader& game_reader, const std::string& error) {
  // Both changes share one hold, so no other user of the lock comes between them.
  game_reader.with_reader([&](ReaderCore& reader) {
    reader.last_error = error;
    reader_detach(reader);
  });
}

bool reader_schema_note_put(GameReader& game_reader, const std::optional<std::string>& note,
                            const std::optional<std::string>& previous) {
  return game_reader.with_reader([&](ReaderCore& reader) {
    if (!reader.attached()) return false;
    if (note) reader.last_error = note;
    else if (reader.last_error == previous) reader.last_error.reset();
    return true;
  });
}

std::uint64_t reader_match_end_id(GameReader& game_reader) { return game_reader.with_reader(current_match_id); }

std::uint64_t reader_read_calls(GameReader& game_reader) {
  // Both a missing game and a game without a process count as 0 reads.
  return game_reader.with_game([](Attached& game) -> std::uint64_t { return game.process ? game.process->reads() : 0; })
      .value_or(0);
}

}  // namespace qm::reader
