/*
 * Answers the two audio listings and announces the microphone level event to the command table.
 * Each handler calls its listing function on every request and keeps no state here. The process
 * listing is first reshaped into a reply record, whose codec defines the JSON keys.
 */
#include "capture/audio/commands.h"

#include "capture/audio/audio_listing.h"
#include "capture/audio/mic_level.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"

namespace qm::capture {
namespace {

// {"processes": [[display name, file name], ...], "discord_running": ...}
struct AudioProcessReply {
  // Each inner list holds two strings in a fixed order, so a reader goes by position: {"Firefox",
  // "firefox"} has the display name at 0.
  std::vector<std::vector<std::string>> processes;
  bool discord_running = false;
};

const record::Codec& codec_for(record::Tag<AudioProcessReply>) {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const record::RecordCodec codec("AudioProcessList",
                                         {
                                             record::required<&AudioProcessReply::processes>("processes"),
                                             record::required<&AudioProcessReply::discord_running>("discord_running"),
                                         });
  return codec;
}

Result<std::vector<AudioInputDevice>> inputs(commands::CommandContext&, commands::NoArgs) {
  return audio_input_devices();
}

Result<AudioProcessReply> processes(commands::CommandContext&, commands::NoArgs) {
  AudioProcessList list = audio_process_list();
  AudioProcessReply reply{{}, list.discord_running};
  for (auto& [display, file_name] : list.processes) reply.processes.push_back({std::move(display), std::move(file_name)});
  return reply;
}

}  // namespace

void register_capture_audio_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem engine(table, commands::owners::kCaptureEngine);
  engine.event(kMicLevelEvent);
  engine.command({"capture_audio_inputs", Declared::Async, Mode::Async}, inputs);
  engine.command({"capture_audio_processes", Declared::Async, Mode::Async}, processes);
}

}  // namespace qm::capture
