#include "capture/commands/editor_commands.h"

#include <cstdint>
#include <unordered_set>

#include "capture/commands/command_state.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_rows.h"

namespace qm::capture {
namespace {

// The reply is the written form itself, so numbers keep the form the store
// gives them (a start of 3 comes back as 3.0).
Result<Json> project_json(const EditorProject& project) {
  auto parsed = json_parse(editor_project_to_json(project));
  if (!parsed) return Unexpected(parsed.error());
  return std::move(*parsed);
}

Result<Json> save(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  auto value = TRY(c.arg<Json>("project"));
  auto project = editor_project_from_json(value);
  if (!project) return Err(c.invalid_args_text("project", project.error()));
  TRY(capture_setting_put(*clips, kEditorProjectKey, editor_project_to_json(*project)));
  return nullptr;
}

Result<Json> load(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  auto project = TRY(editor_project_load(*clips));
  if (!project) return nullptr;
  return project_json(*project);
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
  table.async("editor_project_save", save);
  table.async("editor_project_load", load);
}

}  // namespace qm::capture
