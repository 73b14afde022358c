#pragma once
// The interface's entry to clip export: `clip_export` (answers the job id at
// once; the outcome comes as events), `clip_export_cancel` and
// `clip_export_estimate`.
#include "commands/dispatcher.h"

namespace qm::capture {

void register_clip_export_commands(commands::CommandTable& table);

}  // namespace qm::capture
