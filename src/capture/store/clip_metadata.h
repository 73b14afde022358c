#pragma once
// The small statements that complete a stored clip (picture size, audio
// track labels), the rule that names audio tracks, the match-mode labels,
// and the row the clip quota prune reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/store/clip_store.h"
#include "store/db.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::capture {

// Sets `width`, `height` and `fps` of the clip; SQLite's message on failure.
Result<void> clip_video_meta_set(ClipStore& store, std::int64_t clip_id, std::uint32_t width, std::uint32_t height,
                                 double fps);

// One label per audio stream, in stream order: the stream's own title when it
// has one; else "Audio" for the only stream, "Mix" for stream 0 of several,
// and "Track <i>" for the others.
std::vector<std::string> audio_track_labels_build(const std::vector<std::optional<std::string>>& titles);

// Stores the labels as a compact JSON array of strings.
Result<void> clip_audio_tracks_set(ClipStore& store, std::int64_t clip_id, const std::vector<std::string>& labels);

// The label stored in `match_mode` for the game's match-mode number: 1
// "Unranked", 2 "PrivateLobby", 3 "CoopBot", 4 "Ranked", 7 "HeroLabs",
// 8 "NewPlayerPlacement"; any other number has none.
std::optional<std::string_view> match_mode_label(std::int64_t match_mode);
// The same for a match record's `matchMode`, which must be a JSON integer.
std::optional<std::string_view> match_mode_label_of_record(const Json& match_record);

// One clip as the quota prune weighs it.
struct ClipPruneRow {
  std::int64_t id = 0;
  std::string file_path;
  std::optional<std::string> thumbnail_path;
  std::int64_t size_bytes = 0;  // 0 when never measured
  bool pinned = false;
  bool operator==(const ClipPruneRow&) const = default;
};

// Every clip, newest first (within one millisecond the later insert first),
// on a connection the prune already holds (it keeps the lock while it
// deletes). A row with columns of the wrong types ends the reading with that
// error.
Result<std::vector<ClipPruneRow>> clip_prune_rows_read(store::Connection& db);

}  // namespace qm::capture
