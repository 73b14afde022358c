#pragma once
// What saving a clip reaches beyond the recording it cuts from: the
// settings whose minimum impact filters it, the clip index it is stored in,
// and the interface it is announced to (`clip_saved`). Made once where the
// objects are wired and handed to every save by value: each member is a
// share or a sender, so a save queued for later keeps what it needs.
#include <memory>

#include "capture/clip_store_slot.h"
#include "capture/manager.h"
#include "capture/store/clip_record.h"
#include "shell_interface/event_sender.h"
#include "store/app_store.h"

namespace qm::capture {

struct ClipSaving {
  std::shared_ptr<store::AppStore> settings;  // none: no minimum impact
  std::shared_ptr<const ClipStoreSlot> clips;  // none: a save fails "the clip store is not open"
  shell::EventSender<ClipRecord> clip_saved;

  // The clip index once its opening has ended (waits for it); none when
  // there is none.
  std::shared_ptr<ClipStore> clip_store() const { return clips ? clips->shared() : nullptr; }
};

// The manager's clip index, kept alive with the manager; none without a
// manager.
inline std::shared_ptr<const ClipStoreSlot> clip_index_of(const std::shared_ptr<CaptureManager>& manager) {
  if (!manager) return nullptr;
  return std::shared_ptr<const ClipStoreSlot>(manager, &manager->clip_store);
}

}  // namespace qm::capture
