#pragma once
// The one reader of the running game: managed state whose lock every
// operation holds from its start to its end (attach, resolve, tick, reset,
// status, the console's reads). The lock is the reader's own: an operation
// runs through `with_attachment`, which hands it the state only while the
// lock is held, so no two operations on the game ever run together.
//
// Everything that belongs to the game attached to lives in its `Attachment`,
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
#include "reader/core/live_snapshot_pool.h"
#include "reader/core/party_lobby_document.h"
#include "reader/core/reader_caches.h"
#include "reader/entity/entity_class_name.h"
#include "reader/memory/memory_read.h"
#include "reader/memory/read_plan.h"
#include "reader/memory_scans/scan_memory.h"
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
  Locked<PowerupLabels> powerup_labels;
  Locked<PowerupSeen> powerup_seen;

  // The entity class names of this game.
  EntityClassNames entity_class_names;
  // Built by the first schema search.
  std::optional<SchemaSearchCache> schema_search_cache;

  // The last party and lobby document a scan of this game built (none until
  // one has): what the party commands answer while no scan can run. Shared
  // with that scan, which runs without the reader's lock: one that ends
  // after a reset keeps its document in the game it scanned.
  const std::shared_ptr<Locked<std::optional<PartyLobbyDocument>>> party_lobby =
      std::make_shared<Locked<std::optional<PartyLobbyDocument>>>();
};

// What the reader's lock guards. A function that takes one runs under that
// lock: the program's reader hands out its own only through
// `GameReader::with_attachment`, and a test may hold one of its own.
struct ReaderState {
  GameSource source;
  std::optional<Attachment> attachment;  // empty while detached
  std::optional<std::string> last_error;
  std::uint64_t tick_count = 0;  // ticks since the program started
  std::uint64_t event_seq = 0;   // the last sequence number given to a live event

  // What the scans have learned of the game, shared with every scan that
  // runs without the reader's lock (each holds it as long as it runs). A
  // reset empties the overlay and the anchors; the rest outlives it.
  const std::shared_ptr<ScanMemory> scans = std::make_shared<ScanMemory>();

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

class GameReader {
 public:
  GameReader() = default;
  explicit GameReader(GameSource source) { state_.source = std::move(source); }
  GameReader(const GameReader&) = delete;
  GameReader& operator=(const GameReader&) = delete;

  // Runs `fn` on the reader's state under the lock and returns what it
  // returns: the road of the long operations (attach, resolve, tick, reset,
  // the reads that need the process). The status and the live document are
  // published on the way out, so the callers that must not wait see what
  // this operation left.
  template <typename Fn>
  std::invoke_result_t<Fn&, ReaderState&> with_attachment(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return run_and_publish(fn);
  }
  // The same only when no operation holds the reader now; nothing else.
  template <typename Fn>
  std::optional<std::invoke_result_t<Fn&, ReaderState&>> try_with_attachment(Fn&& fn) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return run_and_publish(fn);
  }

  // Short questions, each one hold of the lock.
  ReaderStatus status();
  // The live document the last tick of this game kept; null before one and
  // while detached.
  std::shared_ptr<const LiveSnapshot> kept_snapshot();
  // The last party and lobby document a scan of this game built; none
  // before one and while detached.
  std::optional<PartyLobbyDocument> party_lobby_kept();
  void game_source_set(GameSource source);

  // Without the lock: what the last operation published (null before the
  // first), the scan memory and the detail switch.
  std::shared_ptr<const ReaderPublished> last_published() const;
  const std::shared_ptr<ScanMemory>& scan_memory() const { return state_.scans; }
  void live_detail_set(bool full) { state_.live_detail_full.store(full); }

 private:
  // The caller holds the lock.
  void publish();
  template <typename Fn>
  std::invoke_result_t<Fn&, ReaderState&> run_and_publish(Fn& fn) {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&, ReaderState&>>) {
      fn(state_);
      publish();
    } else {
      auto result = fn(state_);
      publish();
      return result;
    }
  }

  std::mutex mutex_;
  ReaderState state_;
  // Taken at the end of each operation, behind a lock of its own: what the
  // status and live commands answer while an operation holds `mutex_`.
  Locked<std::shared_ptr<const ReaderPublished>> published_;
};

}  // namespace qm::reader
