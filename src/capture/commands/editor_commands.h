#pragma once
// The clip editor's one project, kept in the capture settings: saved as the
// interface sends it (normalised), loaded without the reel entries whose
// clip is gone. The stored text keeps those entries until the next save.
#include "capture/store/clip_store.h"
#include "capture/store/editor_project.h"
#include "commands/dispatcher.h"
#include "util/result.h"

namespace qm::capture {

// The stored project with the reel filtered to clips that exist; nothing
// when none is stored. A stored text that does not read rejects with the
// reader's message and position; the text is left as it is.
Result<std::optional<EditorProject>> editor_project_load(ClipStore& clips);

void register_editor_project_commands(commands::CommandTable& table);

}  // namespace qm::capture
