#include "capture/commands/record_key_command.h"

#include "capture/triggers/manual_capture.h"

namespace qm::capture {

void register_record_key_command(commands::CommandTable& table) {
  table.async("capture_save_clip", [](commands::CommandContext& c) -> Result<Json> {
    TRY(manual_capture_action(c.app()));
    return nullptr;
  });
}

}  // namespace qm::capture
