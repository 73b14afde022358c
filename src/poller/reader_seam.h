#pragma once
// The poller's view of the game reader: attach, resolve, tick, detach and
// the status snapshot, each one operation under the reader's lock. The
// program's reader is the shared GameReader; tests script their own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "poller/poller_host.h"
#include "reader/core/reader_status.h"
#include "reader/live/live_tick.h"
#include "reader/reader.h"
#include "util/result.h"

namespace qm::poller {

// What one short look at the reader sees.
struct ReaderView {
  bool attached = false;
  bool schema_resolved = false;
  GameIdentity game;
};

class PollerReader {
 public:
  virtual ~PollerReader() = default;

  virtual ReaderView view() = 0;
  // Success, or the reason no game could be attached.
  virtual Result<void> attach() = 0;
  // A resolution attempt while attached with the schema missing; true when
  // the schema is resolved afterwards (or was already). False when detached.
  virtual bool resolve() = 0;
  // One live read; a failed read comes back in the tick's `read_error`.
  virtual reader::LiveTick tick() = 0;
  // Stores `error` as the last error and goes back to detached.
  virtual void detach(const std::string& error) = 0;
  // While attached, what the status says of a schema still missing (the
  // last error); none takes that text away again once it is resolved.
  virtual void schema_note(std::optional<std::string> note) { (void)note; }
  virtual reader::ReaderStatus status() = 0;
  // The count of reads made of the game's memory so far; 0 without a
  // process to read.
  virtual std::uint64_t read_calls() { return 0; }
  // The id a match end is announced with: the last non-zero id the reader
  // saw, else the one the game rules hold now when the entity list can be
  // walked, else 0.
  virtual std::uint64_t match_end_event_id() { return 0; }
};

// The program's reader: the shared GameReader, locked per call.
std::shared_ptr<PollerReader> shared_game_reader(std::shared_ptr<reader::GameReader> reader);

}  // namespace qm::poller
