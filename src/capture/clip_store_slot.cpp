/*
 * Hands out a store that may still be opening. A mutex guards the store and a pending flag, and
 * readers wait on a condition until the flag clears, by a finished opening or by a direct
 * assignment.
 */
#include "capture/clip_store_slot.h"

#include "diag/log.h"

namespace qm::capture {

ClipStoreSlot& ClipStoreSlot::operator=(std::shared_ptr<ClipStore> store) {
  std::lock_guard lock(state_->mutex);
  state_->store = std::move(store);
  state_->pending = false;
  state_->opened.notify_all();
  return *this;
}

bool ClipStoreSlot::open_in_background(std::function<std::shared_ptr<ClipStore>()> open) {
  {
    // Set before the thread starts, so a reader arriving right after this call waits instead of
    // seeing no store.
    std::lock_guard lock(state_->mutex);
    state_->pending = true;
  }
  // Captures the shared state rather than `this`, so the body does not depend on the slot object.
  auto body = [state = state_, open] {
    std::shared_ptr<ClipStore> store;
    try {
      store = open();
    } catch (const std::exception& e) {
      // Not even an index in memory: the clip commands answer that the
      // state is missing, and nobody waits for ever.
      log::error(QM_TARGET("capture::store"), "{}", e.what());
    }
    std::lock_guard lock(state->mutex);
    // A store assigned during the opening has already cleared the flag and is kept; the late
    // result is dropped.
    if (state->pending) state->store = std::move(store);
    state->pending = false;
    state->opened.notify_all();
  };
  if (log::thread_started(QM_TARGET("capture::store"), "clips-open", threads_.start("clips-open", body))) return true;
  body();
  return false;
}

std::shared_ptr<ClipStore> ClipStoreSlot::shared() const {
  std::unique_lock lock(state_->mutex);
  state_->opened.wait(lock, [&] { return !state_->pending; });
  return state_->store;
}

bool ClipStoreSlot::ready() const {
  std::lock_guard lock(state_->mutex);
  return !state_->pending;
}

}  // namespace qm::capture
