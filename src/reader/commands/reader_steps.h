#pragma once
// The steps the session poller drives the reader with, each one operation
// under the reader's lock: a short look, attach, the schema's resolution,
// the live tick, detach, and the two counts it reports.
#include <cstdint>
#include <optional>
#include <string>

#include "reader/live/live_tick.h"
#include "util/result.h"

namespace qm::reader {

class GameReader;

// What one short look at the reader sees.
struct ReaderLook {
  bool attached = false;
  bool schema_resolved = false;  // the schema's classes were read
  std::optional<std::uint32_t> pid;
  std::optional<std::uint64_t> client_base;
  std::optional<std::string> build_id;
};
ReaderLook reader_look(GameReader& reader);

// Attaches to the game (reader_attach.h); the display text of why none
// could be attached.
Result<void> reader_attach_now(GameReader& reader);

// While attached with the schema missing, one more resolution, logged;
// whether the schema is resolved afterwards (or already was). False while
// detached.
bool reader_schema_resolve(GameReader& reader);

// One live read of the attached game (reader_tick.h).
LiveTick reader_tick_now(GameReader& reader);

// Stores `error` as the last error and goes back to detached.
void reader_detach_with(GameReader& reader, const std::string& error);

// While attached, puts `note` (what is said of a schema still missing) in
// the last error, or with none takes `previous` (the note put there before)
// out of it again; false, and nothing changed, while detached.
bool reader_schema_note_put(GameReader& reader, const std::optional<std::string>& note,
                            const std::optional<std::string>& previous);

// The id a match end is announced with: the last non-zero id the reader
// saw, else the one the game rules hold now when the entity list can be
// walked, else 0.
std::uint64_t reader_match_end_id(GameReader& reader);

// The count of reads made of the game's memory so far; 0 without a process
// to read.
std::uint64_t reader_read_calls(GameReader& reader);

}  // namespace qm::reader
