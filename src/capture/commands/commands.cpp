/*
 * Registers the clip commands of the capture feature and holds the bodies of four small ones. The
 * two that act on a clip's file read its id, fetch the shared clip store and pass both to a
 * helper; the other two report monitor names and the media base address without touching the
 * store. The remaining commands are added to the same table by the register functions called at
 * the end.
 */
#include "capture/commands/commands.h"

#include <cstdint>

#include "capture/commands/capture_folder.h"
#include "capture/commands/clip_audio_tracks.h"
#include "capture/commands/clip_clipboard.h"
#include "capture/commands/clip_extract.h"
#include "capture/commands/clip_library.h"
#include "capture/commands/clip_rescore.h"
#include "capture/commands/clip_reveal.h"
#include "capture/commands/command_state.h"
#include "capture/commands/editor_commands.h"
#include "capture/commands/media_base.h"
#include "capture/manager.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "platform/monitor_names.h"
#include "util/record_table.h"
#include "util/record_text_map.h"

namespace qm::capture {
namespace {

using commands::CommandContext;
using commands::NoArgs;

// The argument record shared by the two file commands; codec_for below maps it to the page's "id"
// key.
struct FileOfClip {
  std::int64_t id = 0;
};

const record::Codec& codec_for(record::Tag<FileOfClip>) {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const record::RecordCodec codec("FileOfClip", {record::required<&FileOfClip::id>("id")});
  return codec;
}

Result<void> show_in_folder(CommandContext& c, const FileOfClip& args, CaptureManager& manager) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c, manager));
  return clip_show_in_folder(*clips, args.id);
}

Result<void> copy_file(CommandContext& c, const FileOfClip& args, CaptureManager& manager) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c, manager));
  return clip_copy_file(c.app(), *clips, args.id);
}

// Output name to monitor name, sorted by output name.
Result<record::TextMap<std::string>> display_names(CommandContext&, NoArgs) {
  record::TextMap<std::string> names;
  // The monitor name is moved out of the map being walked, while the output name is a map key and
  // so cannot be.
  for (auto& [output, monitor] : platform::monitor_names()) names.put(output, std::move(monitor));
  return names;
}

// Pictures reach the page through the shell's media scheme; the media
// engine reads video and audio under the base address, when there is one.
Result<std::optional<std::string>> media_base_url(CommandContext& c, NoArgs) {
  std::shared_ptr<MediaBase> base = c.app().state<MediaBase>();
  // Both a missing MediaBase and one with an empty function answer null; calling an empty
  // std::function would throw. An error from address() itself is different: it rejects the
  // command.
  if (!base || !base->address) return std::nullopt;
  return TRY(base->address());
}

}  // namespace

void register_capture_clip_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  // Names the owner for the four commands below; the register functions after them get the bare
  // table and declare their own.
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  capture.command({"clip_show_in_folder", Declared::Async, Mode::Async}, show_in_folder);
  capture.command({"clip_copy_file", Declared::Async, Mode::Async}, copy_file);
  capture.command({"monitor_names", Declared::Sync, Mode::Sync}, display_names);
  capture.command({"media_base_url", Declared::Sync, Mode::Sync}, media_base_url);
  register_clip_library_commands(table);
  register_clip_extract_commands(table);
  register_editor_project_commands(table);
  register_clip_audio_track_commands(table);
  register_clip_upkeep_commands(table);
  register_capture_folder_commands(table);
}

}  // namespace qm::capture
