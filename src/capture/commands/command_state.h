#pragma once
// What every clip command takes first: the capture manager's clip store,
// asked for before any argument is read.
#include <memory>

#include "capture/store/clip_store.h"
#include "commands/dispatcher.h"
#include "util/result.h"

namespace qm::capture {

struct CaptureManager;

// The shared clip store of the managed CaptureManager (under the parameter
// name "state"), or the dispatcher's "state not managed" text. The caller
// holds its own reference until its work ends.
Result<std::shared_ptr<ClipStore>> command_clip_store(const commands::CommandContext& c);
// The same for a body that names the manager it was handed.
Result<std::shared_ptr<ClipStore>> command_clip_store(const commands::CommandContext& c, CaptureManager& manager);

}  // namespace qm::capture
