#pragma once
// Completing stored clips: rows written before some columns existed, or
// whose thumbnail or probe failed at save time, get what can still be
// learned from their file, the match's timeline and the match record.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "capture/store/clip_store.h"
#include "store/app_store.h"
#include "util/result.h"

namespace qm::capture {

// Walks every clip with a gap, newest first, and fills duration, size and
// thumbnail (never replacing a stored value), picture size, frame rate,
// track labels, the place on the match timeline and the match mode
// (`app_store` nothing: the mode is left alone). A clip whose file is gone
// is passed over. Returns how many clips reached their final update. Only
// the selection can fail; every later failure leaves that gap for the next
// run. The store's lock is taken per statement, never while ffmpeg runs.
Result<std::uint64_t> clip_meta_backfill(ClipStore& store, store::AppStore* app_store);

// The number a backfilled thumbnail is named by: the digits of a
// "clip_<n>" file name, or the clip's id for any other name.
std::uint64_t backfill_thumbnail_number(const std::filesystem::path& clip_file, std::int64_t clip_id);

// 15 % into the clip, within 0.5 s and 5 s; 1 s when the length is unknown.
double backfill_thumbnail_time(std::optional<double> duration_s);

}  // namespace qm::capture
