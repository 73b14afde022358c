#pragma once
// The reader's face: the one reader of the running game, managed state
// whose lock every operation holds from its start to its end (attach,
// resolve, tick, reset, status, the console's reads). The lock is the
// reader's own: an operation runs through `with_game`, which hands it the
// attached game and nothing while detached, or through `with_reader`, which
// hands it the whole reader (`ReaderCore`), so no two operations on the game
// ever run together.
//
// Other subsystems include this header and the reader's record headers
// (the list the include check reads, in cmake/QmLayers.cmake), never the
// reader's parts: what the reader is made of is declared here only by name,
// and the operations other subsystems run are functions of those record
// headers that take a `GameReader&` or a scan memory and hand back records
// (the scan memory itself: reader/core/reader_scans.h).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "util/locked.h"

namespace qm::reader {

// What the reader's lock guards and the game attached to
// (reader/core/reader_core.h).
struct ReaderCore;
struct Attached;
// How attach finds and opens the game.
struct GameSource;
// What the scans learn of the game attached to.
class ScanMemory;
// The records the short questions below answer (reader/core/reader_status.h,
// reader/roster/live_snapshot.h, reader/core/party_lobby_document.h).
struct ReaderStatus;
struct ReaderPublished;
struct LiveSnapshot;
struct PartyLobbyDocument;

class GameReader {
 public:
  GameReader();
  explicit GameReader(GameSource source);
  ~GameReader();
  GameReader(const GameReader&) = delete;
  GameReader& operator=(const GameReader&) = delete;

  // Runs `fn` on the attached game under the lock and returns what it
  // returns; nothing, and `fn` not run, while detached. The road of every
  // read of the game: what `fn` is handed exists only while attached.
  template <typename Fn, typename R = std::invoke_result_t<Fn&, Attached&>>
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> with_game(Fn&& fn) {
    return with_reader([&](ReaderCore& reader) -> std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> {
      Attached* game = attached_of(reader);
      if (!game) return {};
      if constexpr (std::is_void_v<R>) {
        fn(*game);
        return true;
      } else {
        return std::optional<R>(fn(*game));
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
  void live_detail_set(bool full);

 private:
  // The attached game of `reader`, or null while detached.
  static Attached* attached_of(ReaderCore& reader);
  // The caller holds the lock.
  void publish();
  template <typename Fn>
  std::invoke_result_t<Fn&, ReaderCore&> run_and_publish(Fn& fn) {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&, ReaderCore&>>) {
      fn(*state_);
      publish();
    } else {
      auto result = fn(*state_);
      publish();
      return result;
    }
  }

  std::mutex mutex_;
  const std::unique_ptr<ReaderCore> state_;
  // Taken at the end of each operation, behind locks of their own: what the
  // status and live commands answer while an operation holds `mutex_`, and
  // the scan memory the scans that run without it take.
  Locked<std::shared_ptr<const ReaderPublished>> published_;
  Locked<std::shared_ptr<ScanMemory>> scans_published_;
};

}  // namespace qm::reader
