/*
 * Gets the clip store in one place for the command bodies: the first overload finds the manager
 * and passes it to the second, which turns an empty store into an error.
 */
#include "capture/commands/command_state.h"

#include "capture/manager.h"

namespace qm::capture {

Result<std::shared_ptr<ClipStore>> command_clip_store(const commands::CommandContext& c) {
  std::shared_ptr<CaptureManager> manager = TRY(c.state<CaptureManager>("state"));
  return command_clip_store(c, *manager);
}

Result<std::shared_ptr<ClipStore>> command_clip_store(const commands::CommandContext& c, CaptureManager& manager) {
  std::shared_ptr<ClipStore> store = manager.clip_store.shared();
  if (!store) return Err(c.state_missing_text("state"));
  return store;
}

}  // namespace qm::capture
