#pragma once
// The one reader of the running game: managed state whose lock every
// operation holds from its start to its end (attach, resolve, tick, reset,
// status, the console's reads). The lock is the reader's own: an operation
// runs through `with_reader`, which hands it the state only while the
// lock is held, so no two operations on the game ever run together.
//
// Everything that belongs to the game attached to lives in its `Attached`,
// which an attach fills and a reset drops: no field of one game can outlive
// it or reach the next. Beside it the state keeps what outlives a reset: the
// game source, the last error (only a successful attach, or a successful
// walk on demand, clears it), and the tick and event counters, which only
// grow. The scan memory, the detail switch and the published status are
// reached without the lock, each said where it is declared.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/proc_info.h"
#include "reader/core/game_process.h"
#include "reader/core/game_records.h"
#include "reader/core/live_snapshot_pool.h"
#include "reader/core/party_lobby_document.h"
#include "reader/core/reader_caches.h"
#include "reader/entity/entity_class_name.h"
#include "reader/memory/memory_read.h"
#include "reader/memory/read_plan.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/reader.h"
#include "reader/roster/modifier_view.h"
#include "reader/symbols/string_token.h"
#include "reader/schema/schema_index.h"
#include "util/json.h"
#include "util/locked.h"

namespace qm::reader {

// The live state document of the running game, kept from the last tick.
struct LiveSnapshot;
// The status, and the status with the live document as the reader's last
// operation left them (reader_status.h).
struct ReaderStatus;
struct ReaderPublished;

// The game opened for reading as every scan opens it, behind MemoryRead.
ReadResult<std::unique_ptr<MemoryRead>> game_memory_open(std::uint32_t pid);

// How attach lists the processes to look among and opens the game. The
// program looks among the system's processes named as the game; a test
// narrows the list to the fake games it started, so that games of tests
// running beside it are never taken.
struct GameSource {
  std::function<std::vector<platform::ProcessInfo>()> processes = game_process_candidates;
  std::function<ReadResult<std::unique_ptr<MemoryRead>>(std::uint32_t pid)> open = game_memory_open;
};

// The game the reader is attached to, what resolution found in it, and
// everything the reads of this game keep from one to the next. Only the
// reader's lock reaches it; the caches behind locks of their own take them
// for a lookup, an insertion or a swap, never across a game read.
struct Attached {
  // A game's scan memory starts empty and shares what outlives a game.
  explicit Attached(std::shared_ptr<ScanLearned> learned) : scans(std::make_shared<ScanMemory>(std::move(learned))) {}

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
  // What the last tick read, read at once at the start of the next, and
  // the room its blocks are read into.
  ReadPlan tick_plan;
  ReadPlanRoom tick_plan_room;

  // What the previous tick saw, for the live events of the next.
  TickMemory tick;
  // The live document the last tick kept; null before one.
  std::shared_ptr<const LiveSnapshot> last_snapshot;
  // The documents the ticks build in.
  LiveSnapshotPool snapshot_pool;

  // The roster read's caches, in the order their locks are taken.
  ModifierClassNameCache modifier_class_names;
  // The modifier lists of the last roster read (the reader's lock guards
  // them), which the tick compares with the previous tick's.
  ModifierLists modifier_lists;
  ModifierFieldCache modifier_fields;
  // The modifier views the last reads built, each pawn's with what it was
  // built from (the reader's lock guards them).
  KeptModifierViews modifier_views;
  // Both under one lock, as the labels are applied with what was seen.
  Locked<PowerupNotes> powerups;

  // The entity class names of this game.
  EntityClassNames entity_class_names;
  // Built by the first schema search.
  std::optional<SchemaSearchCache> schema_search_cache;

  // What the scans learn of this game process (the live field tables, the
  // anchors) beside what they share with every game; held by each scan that
  // runs without the reader's lock as long as it runs, so a scan that ends
  // after a reset writes into the game it scanned and never the next.
  const std::shared_ptr<ScanMemory> scans;

  // The last party and lobby document a scan of this game built (none until
  // one has): what the party commands answer while no scan can run. Shared
  // with that scan, which runs without the reader's lock: one that ends
  // after a reset keeps its document in the game it scanned.
  const std::shared_ptr<Locked<std::optional<PartyLobbyDocument>>> party_lobby =
      std::make_shared<Locked<std::optional<PartyLobbyDocument>>>();
};

// What the reader's lock guards. A function that takes one runs under that
// lock: the program's reader hands out its own only through
// `GameReader::with_reader`, and a test may hold one of its own.
struct ReaderCore {
  GameSource source;
  std::optional<Attached> attachment;  // empty while detached
  std::optional<std::string> last_error;
  std::uint64_t tick_count = 0;  // ticks since the program started
  std::uint64_t event_seq = 0;   // the last sequence number given to a live event

  // What the scans learn that outlives a game process; every attached
  // game's scan memory shares it.
  const std::shared_ptr<ScanLearned> learned = std::make_shared<ScanLearned>();
  // The scan memory of no game, for scans asked for while detached; a reset
  // replaces it, so nothing one of them learned reaches a later game.
  std::shared_ptr<ScanMemory> detached_scans = std::make_shared<ScanMemory>(learned);

  // Whether every player's modifiers carry their field dumps, or only the
  // local player's. Off at start; the interface turns it on and off without
  // the lock, and a reset leaves it as it is.
  std::atomic<bool> live_detail_full{false};

  // What the attachment holds, or nothing (an empty schema and token map,
  // no process) while detached.
  bool attached() const { return attachment.has_value(); }
  std::optional<std::uint32_t> pid() const;
  std::optional<ClientModule> client_module() const;
  std::optional<std::string> build_id() const;
  MemoryRead* process() const { return attachment ? attachment->process.get() : nullptr; }
  // The attached game's scan memory, or the detached one.
  const std::shared_ptr<ScanMemory>& scans() const { return attachment ? attachment->scans : detached_scans; }
  std::optional<std::uint64_t> entity_system() const;
  std::optional<std::uint64_t> entity_identity_list() const;
  std::optional<std::uint64_t> schema_system() const;
  const std::vector<ResolvedGlobal>& globals() const;
  const SchemaIndex& schema() const;
  const StringTokenMap& token_map() const;
  // The entity class names of the game attached to; while detached an
  // empty set that nothing fills, as nothing is read without a process.
  EntityClassNames& entity_class_names() { return attachment ? attachment->entity_class_names : no_game_names_; }

 private:
  EntityClassNames no_game_names_;
};

}  // namespace qm::reader
