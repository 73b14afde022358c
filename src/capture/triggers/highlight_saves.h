#pragma once
// The highlight saves of automatic capture, one after another on one
// worker: the windows a match closes queue up instead of each starting
// ffmpeg at once, so a match's twenty highlights never compete for the
// processor (or the disk) with each other. Each save is counted under the
// recording it cuts from, so the end of the match learns whether every
// highlight of its recording was stored.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "capture/triggers/clip_save_outcome.h"
#include "util/result.h"

namespace qm::capture {

// What became of the saves of one recording.
struct SavesSettled {
  std::uint32_t stored = 0;
  std::uint32_t skipped = 0;
  std::uint32_t failed = 0;
  bool operator==(const SavesSettled&) const = default;
};

class HighlightSaves : public std::enable_shared_from_this<HighlightSaves> {
 public:
  // Starts a thread for a body (the worker, when none runs).
  using Spawn = std::function<Result<void>(std::function<void()> body)>;
  using Save = std::function<ClipSaveOutcome()>;

  static std::shared_ptr<HighlightSaves> create(Spawn spawn);

  // Queues `save` behind the others and starts the worker when none runs.
  // A worker that cannot start is the error; the saves it would have run
  // count as failed (the caller logs it).
  Result<void> enqueue(const std::filesystem::path& recording, Save save);

  // Waits until no save of `recording` is queued or running, and forgets
  // it: what became of its saves since the last settle.
  SavesSettled settle(const std::filesystem::path& recording);

 private:
  explicit HighlightSaves(Spawn spawn) : spawn_(std::move(spawn)) {}
  void work();

  struct Queued {
    std::filesystem::path recording;
    Save save;
  };
  struct Tally {
    std::uint32_t pending = 0;
    SavesSettled settled;
  };

  Spawn spawn_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<Queued> queue_;
  std::map<std::filesystem::path, Tally> tallies_;
  bool working_ = false;
};

}  // namespace qm::capture
