#include "capture/commands/record_key_command.h"

#include "capture/store/capture_error_event.h"
#include "capture/store/clip_record.h"
#include "capture/triggers/manual_capture.h"
#include "commands/owners.h"
#include "commands/subsystem.h"

namespace qm::capture {

void register_record_key_command(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  capture.command(
      {"capture_save_clip", Declared::Async, Mode::Async},
      [](commands::CommandContext& c, commands::NoArgs) -> Result<void> {
        // Looked up here, not taken as a parameter: a press before
        // auto-capture is managed answers "auto-capture unavailable".
        return manual_capture_action(c.app().state<AutoCapture>());
      });
  commands::Subsystem triggers(table, commands::owners::kClipTriggers);
  triggers.event(kClipSavedEvent);
  triggers.event(kCaptureErrorEvent);
}

}  // namespace qm::capture
