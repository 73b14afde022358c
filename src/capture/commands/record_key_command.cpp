#include "capture/commands/record_key_command.h"

#include "capture/triggers/manual_capture.h"

namespace qm::capture {

void register_record_key_command(commands::CommandTable& table) {
  table.async("capture_save_clip", [](commands::CommandContext& c, commands::NoArgs) -> Result<void> {
    return manual_capture_action(c.app());
  });
}

}  // namespace qm::capture
