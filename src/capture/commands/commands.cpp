#include "capture/commands/commands.h"

#include <cstdint>

#include "capture/commands/clip_clipboard.h"
#include "capture/commands/clip_reveal.h"
#include "capture/commands/capture_folder.h"
#include "capture/commands/clip_audio_tracks.h"
#include "capture/commands/media_base.h"
#include "capture/commands/clip_extract.h"
#include "capture/commands/clip_library.h"
#include "capture/commands/clip_rescore.h"
#include "capture/commands/command_state.h"
#include "capture/commands/editor_commands.h"
#include "platform/monitor_names.h"

namespace qm::capture {
namespace {

Result<Json> show_in_folder(commands::CommandContext& c) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c));
  auto id = TRY(c.arg<std::int64_t>("id"));
  TRY(clip_show_in_folder(*clips, id));
  return nullptr;
}

Result<Json> copy_file(commands::CommandContext& c) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c));
  auto id = TRY(c.arg<std::int64_t>("id"));
  TRY(clip_copy_file(c.app(), *clips, id));
  return nullptr;
}

Result<Json> display_names(commands::CommandContext&) {
  Json names = Json::object();
  for (auto& [output, monitor] : platform::monitor_names()) names[output] = monitor;
  return names;
}

}  // namespace

void register_capture_clip_commands(commands::CommandTable& table) {
  table.async("clip_show_in_folder", show_in_folder);
  table.async("clip_copy_file", copy_file);
  table.sync("monitor_names", display_names);
  // Pictures reach the page through the shell's media scheme; the media
  // engine reads video and audio under the base address, when there is one.
  table.sync("media_base_url", [](commands::CommandContext& c) -> Result<Json> {
    std::shared_ptr<MediaBase> base = c.app().state<MediaBase>();
    if (!base || !base->address) return nullptr;
    return Json(TRY(base->address()));
  });
  register_clip_library_commands(table);
  register_clip_extract_commands(table);
  register_editor_project_commands(table);
  register_clip_audio_track_commands(table);
  register_clip_upkeep_commands(table);
  register_capture_folder_commands(table);
}

}  // namespace qm::capture
