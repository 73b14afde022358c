#pragma once
// The one reader of the running game: managed state behind one mutex that
// every user holds for the whole of an operation (attach, resolve, tick,
// reset, status). It owns the opened game process alone; dropping the
// process closes its handle.
//
// Everything that belongs to the game attached to lives in `attachment`,
// which an attach fills and a reset empties, so no field of a game can
// outlive it. `tick_count` and `event_seq` only grow.
// `last_error` outlives a reset: only a successful attach (or a successful
// walk on demand) clears it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/proc_info.h"
#include "reader/core/reader_caches.h"
#include "reader/entity/entity_class_name.h"
#include "reader/memory/memory_read.h"
#include "reader/memory/read_plan.h"
#include "reader/scan/scan_memory.h"
#include "reader/scanner/string_token.h"
#include "util/json.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// The live state document of the running game, kept from the last tick.
struct LiveSnapshot;
// The status and the live document as the reader's last operation left
// them (reader_status.h).
struct ReaderPublished;

// Where "client.dll" lies in the game process.
struct ClientModule {
  std::uint64_t base = 0;
  std::uint64_t size = 0;  // SizeOfImage; 0 when its header could not be read
  bool operator==(const ClientModule&) const = default;
};

// One engine global as resolution found it. `resolved` is true exactly when
// an address was computed; an address outside the module image stays
// resolved and carries a note saying it is suspect, a missing pattern has
// no address and the error text as its note.
struct ResolvedGlobal {
  std::string name;
  std::optional<std::uint64_t> address;
  std::optional<std::string> note;
  bool resolved = false;
  bool operator==(const ResolvedGlobal&) const = default;
};

// The game opened for reading as every scan opens it, behind MemoryRead.
ReadResult<std::unique_ptr<MemoryRead>> game_memory_open(std::uint32_t pid);

// How attach lists the processes to look among and opens the game. The
// program looks at the whole system; a test narrows the list to the fake
// games it started, so that games of tests running beside it are never
// taken.
struct GameSource {
  std::function<std::vector<platform::ProcessInfo>()> processes = platform::process_list;
  std::function<ReadResult<std::unique_ptr<MemoryRead>>(std::uint32_t pid)> open = game_memory_open;
};

// The game the reader is attached to, and what resolution found in it.
struct Attachment {
  std::uint32_t pid = 0;
  ClientModule client_module;
  std::string build_id;  // "unknown" when no steam.inf told it
  std::unique_ptr<MemoryRead> process;  // dropping the attachment closes it

  // The resolved globals by name (addresses of the game variables).
  std::optional<std::uint64_t> entity_system;
  std::optional<std::uint64_t> entity_identity_list;
  std::optional<std::uint64_t> schema_system;
  std::vector<ResolvedGlobal> globals;  // one per byte pattern, in pattern order
  SchemaIndex schema;                   // empty until resolution walks it
  StringTokenMap token_map;
  // What the last tick read, read at once at the start of the next.
  ReadPlan tick_plan;
};

struct GameReader {
  std::mutex mutex;
  GameSource source;

  std::optional<Attachment> attachment;  // empty while detached
  std::optional<std::string> last_error;
  std::optional<std::string> last_state_name;  // the game state the previous tick saw

  // What the attachment holds, or nothing (an empty schema and token map,
  // no process) while detached.
  bool attached() const { return attachment.has_value(); }
  std::optional<std::uint32_t> pid() const;
  std::optional<ClientModule> client_module() const;
  std::optional<std::string> build_id() const;
  MemoryRead* process() const { return attachment ? attachment->process.get() : nullptr; }
  std::optional<std::uint64_t> entity_system() const;
  std::optional<std::uint64_t> entity_identity_list() const;
  std::optional<std::uint64_t> schema_system() const;
  const std::vector<ResolvedGlobal>& globals() const;
  const SchemaIndex& schema() const;
  const StringTokenMap& token_map() const;

  // What the previous tick saw, for the live events of the next.
  ModifierPrev modifier_prev;
  std::unordered_map<std::int32_t, KdaCounts> kda_prev;  // by player slot
  std::unordered_map<std::int32_t, float> ult_prev;      // the local player's last ult_cast_completed
  std::unordered_map<std::int32_t, float> parry_prev;    // parried_by_local at each player's last parry

  // The roster read's caches, in the order their locks are taken.
  ModifierClassNameCache modifier_class_names;
  Locked<ModifierSummaries> modifier_summaries;  // filled by the roster read, taken by each tick
  ModifierFieldCache modifier_fields;
  Locked<PowerupLabels> powerup_labels;
  Locked<PowerupSeen> powerup_seen;

  // The entity class names of the game attached to; a reset empties it.
  EntityClassNames entity_class_names;

  // What the scans have learned of the game, shared with every scan that
  // runs without the reader's lock (each holds it as long as it runs). A
  // reset empties the overlay and the anchors; the rest outlives it.
  const std::shared_ptr<ScanMemory> scans = std::make_shared<ScanMemory>();

  // Whether every player's modifiers carry their field dumps, or only the
  // local player's. Off at start; the interface turns it on and off, and a
  // reset leaves it as it is.
  std::atomic<bool> live_detail_full{false};

  // Built by the first schema search after an attach; a reset drops it.
  std::optional<SchemaSearchCache> schema_search_cache;

  // The last party and lobby document a scan built (null until one has):
  // what the party commands answer while no scan can run. A reset forgets it.
  Locked<Json> party_lobby;

  std::uint64_t last_match_id = 0;  // the last non-zero match id a tick read
  std::shared_ptr<const LiveSnapshot> last_snapshot;
  // Taken at the end of each operation, behind a lock of its own: what the
  // status and live commands answer while an operation holds `mutex`.
  Locked<std::shared_ptr<const ReaderPublished>> published;
  std::uint64_t tick_count = 0;  // ticks since the program started
  std::uint64_t event_seq = 0;   // the last sequence number given to a live event
  bool match_end_seen = false;
  bool match_start_owed = false;
  bool paused_prev = false;
};

}  // namespace qm::reader
