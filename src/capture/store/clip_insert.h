#pragma once
// Adding one clip row, and holding the clip library under its quota.
#include <cstdint>
#include <optional>

#include "capture/store/clip_record.h"
#include "capture/store/clip_store.h"
#include "util/result.h"

namespace qm::capture {

// Inserts the record's values (its id, `pinned`, `title`, picture size, frame
// rate and track labels are not written: the database assigns the id and the
// rest take their defaults) and returns the new row's id, read under the same
// hold of the lock so it is this insert's. SQLite's message on failure.
Result<std::int64_t> clip_row_insert(ClipStore& store, const ClipRecord& record);

// The clip quota in bytes: `quota_gb` GiB, a stored 0 counting as 1.
std::uint64_t clip_quota_bytes(std::uint32_t quota_gb);

// Walks every clip newest first with a running total of their stored sizes;
// once the total passes `quota_bytes`, every older unpinned clip is deleted
// with its video, thumbnail and track files (files only when they are
// regular files; removal failures are passed over). Pinned clips and the
// clip `keep_id` stay, their sizes still counted. The lock is held for the
// whole walk, the file removals included. The rows go in one statement:
// when it fails (SQLite's message) none was deleted.
Result<void> clip_quota_prune(ClipStore& store, std::uint64_t quota_bytes, std::optional<std::int64_t> keep_id);

}  // namespace qm::capture
