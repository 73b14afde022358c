#pragma once
// The reader's face, the one header of the reader other subsystems include
// (with the record headers below it names): the one reader of the running
// game, managed state whose lock every operation holds from its start to
// its end (attach, resolve, tick, reset, status, the console's reads). The
// lock is the reader's own: an operation runs through `with_game`, which
// hands it the attached game and nothing while detached, or through
// `with_reader`, which hands it the whole reader (`ReaderCore`), so no two
// operations on the game ever run together.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "reader/core/reader_core.h"
#include "util/locked.h"

namespace qm::reader {

class ScanMemory;

// The scan memory of the game attached now (each attach starts a memory of
// its own): work that outlives an attach asks for it at each use.
using ScanMemoryNow = std::function<std::shared_ptr<ScanMemory>()>;

class GameReader {
 public:
  GameReader() = default;
  explicit GameReader(GameSource source) { state_.source = std::move(source); }
  GameReader(const GameReader&) = delete;
  GameReader& operator=(const GameReader&) = delete;

  // Runs `fn` on the attached game under the lock and returns what it
  // returns; nothing, and `fn` not run, while detached. The road of every
  // read of the game: what `fn` is handed exists only while attached.
  template <typename Fn, typename R = std::invoke_result_t<Fn&, Attached&>>
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> with_game(Fn&& fn) {
    return with_reader([&](ReaderCore& reader) -> std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> {
      if (!reader.attachment) return {};
      if constexpr (std::is_void_v<R>) {
        fn(*reader.attachment);
        return true;
      } else {
        return std::optional<R>(fn(*reader.attachment));
      }
    });
  }

  // Runs `fn` on the whole reader under the lock and returns what it
  // returns: the road of what changes or reports the reader itself (attach,
  // resolve, tick, reset, status). The status and the live document are
  // published on the way out, so the callers that must not wait see what
  // this operation left.
  template <typename Fn>
  std::invoke_result_t<Fn&, ReaderCore&> with_reader(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return run_and_publish(fn);
  }
  // The same only when no operation holds the reader now; nothing else.
  template <typename Fn>
  std::optional<std::invoke_result_t<Fn&, ReaderCore&>> try_with_reader(Fn&& fn) {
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
  // first), the scan memory of the game attached to as the last operation
  // left it (of no game while detached) and the detail switch.
  std::shared_ptr<const ReaderPublished> last_published() const;
  std::shared_ptr<ScanMemory> scan_memory() const { return scans_published_.get(); }
  void live_detail_set(bool full) { state_.live_detail_full.store(full); }

 private:
  // The caller holds the lock.
  void publish();
  template <typename Fn>
  std::invoke_result_t<Fn&, ReaderCore&> run_and_publish(Fn& fn) {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&, ReaderCore&>>) {
      fn(state_);
      publish();
    } else {
      auto result = fn(state_);
      publish();
      return result;
    }
  }

  std::mutex mutex_;
  ReaderCore state_;
  // Taken at the end of each operation, behind locks of their own: what the
  // status and live commands answer while an operation holds `mutex_`, and
  // the scan memory the scans that run without it take.
  Locked<std::shared_ptr<const ReaderPublished>> published_;
  Locked<std::shared_ptr<ScanMemory>> scans_published_{state_.scans()};
};

}  // namespace qm::reader

// What the other subsystems use of the reader, all through this face: the
// records it names and the operations run through `with_game` and
// `with_reader` or on the copies they hand out.
#include "reader/commands/buildlab_reads.h"
#include "reader/commands/console_commands.h"
#include "reader/commands/game_assets.h"
#include "reader/commands/match_ids.h"
#include "reader/commands/reader_commands.h"
#include "reader/commands/walk_proof.h"
#include "reader/core/game_process.h"
#include "reader/core/game_target.h"
#include "reader/core/reader_attach.h"
#include "reader/core/reader_log.h"
#include "reader/core/reader_resolve.h"
#include "reader/core/reader_scans.h"
#include "reader/core/reader_status.h"
#include "reader/friends/friends_scan.h"
#include "reader/history/history_row_class.h"
#include "reader/history/history_rows.h"
#include "reader/live/live_event.h"
#include "reader/live/live_tick.h"
#include "reader/live/reader_tick.h"
#include "reader/live/roster_snapshot.h"
#include "reader/livedoc/entity_census_json.h"
#include "reader/livedoc/live_records.h"
#include "reader/livedoc/live_snapshot_json.h"
#include "reader/livedoc/live_snapshot_value.h"
#include "reader/memory/memory_read.h"
#include "reader/memory/process_memory.h"
#include "reader/memory/reader_error.h"
#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/salts.h"
#include "reader/memory_scans/scan_gate.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/scan_region.h"
#include "reader/memory_scans/searches.h"
#include "reader/metadata/cache_command_bodies.h"
#include "reader/metadata/cache_commands.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/gzip.h"
#include "reader/metadata/meta_backfill.h"
#include "reader/metadata/metadata_capture.h"
#include "reader/postmatch/backfill_pass.h"
#include "reader/postmatch/capture_from_game.h"
#include "reader/reflect/field_table.h"
#include "reader/reflect/proto_object.h"
#include "reader/reflect_live/overlay.h"
#include "reader/replay/ban_scan.h"
#include "reader/roster/live_snapshot.h"
#include "reader/roster/shared_snapshot.h"
#include "reader/scan_jobs/account_scan.h"
#include "reader/scan_jobs/bans_backfill.h"
#include "reader/scan_jobs/cache_index_scan.h"
#include "reader/scan_jobs/salts_resolve.h"
#include "reader/symbols/string_token.h"
