#include "capture/commands/editor_commands.h"

#include <cstdint>
#include <unordered_set>

#include "capture/commands/command_state.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_rows.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"

namespace qm::capture {
namespace {

using commands::CommandContext;

struct ProjectToSave {
  EditorProject project;
};

const record::Codec& codec_for(record::Tag<ProjectToSave>) {
  static const record::RecordCodec codec("ProjectToSave", {record::required<&ProjectToSave::project>("project")});
  return codec;
}

// Stored as its record writes it, so what the page sent beyond the record's
// keys is gone.
Result<void> save(CommandContext& c, const ProjectToSave& args, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  return capture_setting_put(*clips, kEditorProjectKey, editor_project_to_json(args.project));
}

// Null before the first save. Numbers come back in the record's form (a
// start of 3 as 3.0).
Result<std::optional<EditorProject>> load(CommandContext& c, commands::NoArgs, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  return editor_project_load(*clips);
}

}  // namespace

Result<std::optional<EditorProject>> editor_project_load(ClipStore& clips) {
  std::optional<std::string> stored = capture_setting_get(clips, kEditorProjectKey);
  if (!stored) return std::optional<EditorProject>{};
  EditorProject project = TRY(editor_project_from_json(std::string_view(*stored)));

  // Only which clips exist: the ids, not every record of the library.
  std::unordered_set<std::int64_t> existing;
  for (const store::Row& row : TRY(clips.query("SELECT id FROM clips")))
    if (auto id = row[0].integer()) existing.insert(*id);
  std::erase_if(project.clips, [&](const EditorReelClip& entry) { return !existing.contains(entry.clip_id); });
  return std::optional<EditorProject>(std::move(project));
}

void register_editor_project_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  capture.command({"editor_project_save", Declared::Async, Mode::Async}, save);
  capture.command({"editor_project_load", Declared::Async, Mode::Async}, load);
  for (const char* name : {"editor_project_save", "editor_project_load"})
    table.limit_message_bytes(name, commands::kPageDocumentMessageBytesMax);
  // Saves land in the order the editor made them: the last one is the project.
  table.run_in_order("editor_project_save", "editor project");
}

}  // namespace qm::capture
