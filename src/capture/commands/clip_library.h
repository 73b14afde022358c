#pragma once
// The clip library as the interface reads it: every clip (as records, or in
// the columns the highlights page reads), the best recent ones, one clip's
// deletion with its files, and a recorded match's event timeline; and the
// clip edits: title, pin, deletion of many clips.
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "util/json.h"

namespace qm::capture {

// The most clips one bulk deletion names: more than a library under its
// quota holds (a few thousand clips at most).
inline constexpr std::size_t kClipBulkIdsMax = 10000;

void register_clip_library_commands(commands::CommandTable& table);

}  // namespace qm::capture
