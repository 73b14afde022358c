#include "capture/commands/command_state.h"

#include "capture/manager.h"

namespace qm::capture {

Result<std::shared_ptr<ClipStore>> command_clip_store(const commands::CommandContext& c) {
  std::shared_ptr<CaptureManager> manager = TRY(c.state<CaptureManager>("state"));
  if (!manager->clip_store) return Err(c.state_missing_text("state"));
  return manager->clip_store;
}

}  // namespace qm::capture
