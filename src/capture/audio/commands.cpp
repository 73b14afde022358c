#include "capture/audio/commands.h"

#include "capture/audio/audio_listing.h"

namespace qm::capture {

void register_capture_audio_commands(commands::CommandTable& table) {
  table.async("capture_audio_inputs",
              [](commands::CommandContext&) -> Result<Json> { return audio_inputs_json(audio_input_devices()); });
  table.async("capture_audio_processes",
              [](commands::CommandContext&) -> Result<Json> { return audio_processes_json(audio_process_list()); });
}

}  // namespace qm::capture
