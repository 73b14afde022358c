/*
 * Runs queued saves one by one on a worker that exists only while there is work, and tallies their
 * outcomes by recording. One mutex guards the queue, the tallies and the working flag, but is
 * released while a save runs. A tally with pending saves is never erased, so the worker always
 * finds the one it must update.
 */
#include "capture/triggers/highlight_saves.h"

namespace qm::capture {
namespace {

void count(SavesSettled& settled, ClipSaveOutcome::Kind kind) {
  switch (kind) {
    case ClipSaveOutcome::Kind::Stored: ++settled.stored; break;
    case ClipSaveOutcome::Kind::Skipped: ++settled.skipped; break;
    case ClipSaveOutcome::Kind::Failed: ++settled.failed; break;
  }
}

}  // namespace

std::shared_ptr<HighlightSaves> HighlightSaves::create(Spawn spawn) {
  return std::shared_ptr<HighlightSaves>(new HighlightSaves(std::move(spawn)));
}

Result<void> HighlightSaves::enqueue(const std::filesystem::path& recording, Save save) {
  {
    std::lock_guard lock(mutex_);
    ++tallies_[recording].pending;
    queue_.push_back({recording, std::move(save)});
    if (working_) return Ok();
    // Set before the lock is released, so a concurrent enqueue only adds to the queue and does not
    // start a second worker.
    working_ = true;
  }
  // The body holds a shared pointer, which keeps this object alive until the worker returns.
  Result<void> started = spawn_([self = shared_from_this()] { self->work(); });
  if (started) return started;
  // Nothing runs the queue now: its saves are failures, which keeps their
  // recordings.
  {
    std::lock_guard lock(mutex_);
    working_ = false;
    // Other callers may have queued saves while the start was being tried; they fail here too, or
    // their settle would wait forever.
    for (const Queued& queued : queue_) {
      Tally& tally = tallies_[queued.recording];
      --tally.pending;
      ++tally.settled.failed;
    }
    queue_.clear();
  }
  done_.notify_all();
  return started;
}

void HighlightSaves::work() {
  std::unique_lock lock(mutex_);
  while (!queue_.empty()) {
    Queued queued = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    ClipSaveOutcome outcome = ClipSaveOutcome::failed("the save ended unexpectedly");
    try {
      outcome = queued.save();
    } catch (const std::exception& error) {
      outcome = ClipSaveOutcome::failed(error.what());
    }
    lock.lock();
    Tally& tally = tallies_[queued.recording];
    --tally.pending;
    count(tally.settled, outcome.kind);
    done_.notify_all();
  }
  // Cleared under the same lock that found the queue empty, so a later enqueue sees false and
  // starts a new worker.
  working_ = false;
}

SavesSettled HighlightSaves::settle(const std::filesystem::path& recording) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] {
    auto it = tallies_.find(recording);
    // A missing tally also ends the wait, for a recording without saves or one another settle has
    // already taken.
    return it == tallies_.end() || it->second.pending == 0;
  });
  auto it = tallies_.find(recording);
  if (it == tallies_.end()) return {};
  SavesSettled settled = it->second.settled;
  tallies_.erase(it);
  return settled;
}

}  // namespace qm::capture
