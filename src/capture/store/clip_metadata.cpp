/*
 * Writes facts found late into single clip rows, turns stream titles and mode numbers into the
 * labels stored there, and reads the clips in pruning order. The two setters each run one UPDATE
 * by id and replace what is stored, so keeping an existing value is up to the caller. Track labels
 * are built from the titles first and then handed to their setter.
 */
#include "capture/store/clip_metadata.h"

#include <fmt/format.h>

#include "capture/store/clip_record.h"
#include "store/columns.h"

namespace qm::capture {

Result<void> clip_video_meta_set(ClipStore& store, std::int64_t clip_id, std::uint32_t width, std::uint32_t height,
                                 double fps) {
  TRY(store.exec("UPDATE clips SET width = ?2, height = ?3, fps = ?4 WHERE id = ?1", {clip_id, width, height, fps}));
  return Ok();
}

std::vector<std::string> audio_track_labels_build(const std::vector<std::optional<std::string>>& titles) {
  std::vector<std::string> labels;
  labels.reserve(titles.size());
  // Three streams of which only the second has a title, "Game", give "Mix", "Game" and "Track 2":
  // the number is the stream's index, so titled streams count too.
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (titles[i]) labels.push_back(*titles[i]);
    else if (titles.size() == 1) labels.emplace_back("Audio");
    else if (i == 0) labels.emplace_back("Mix");
    else labels.push_back(fmt::format("Track {}", i));
  }
  return labels;
}

Result<void> clip_audio_tracks_set(ClipStore& store, std::int64_t clip_id, const std::vector<std::string>& labels) {
  // An empty list is stored as an empty array, not as NULL, so a clip without audio no longer
  // counts as lacking its track labels.
  TRY(store.exec("UPDATE clips SET audio_tracks = ?2 WHERE id = ?1", {clip_id, audio_track_labels_text(labels)}));
  return Ok();
}

std::optional<std::string_view> match_mode_label(std::int64_t match_mode) {
  switch (match_mode) {
    case 1: return "Unranked";
    case 2: return "PrivateLobby";
    case 3: return "CoopBot";
    case 4: return "Ranked";
    case 7: return "HeroLabs";
    case 8: return "NewPlayerPlacement";
    // The backfill writes nothing for such a number, so the clip's `match_mode` stays NULL.
    default: return std::nullopt;
  }
}

std::optional<std::string_view> match_mode_label_of_record(const Json& match_record) {
  auto mode = json_int(match_record, "matchMode");
  if (!mode) return std::nullopt;
  return match_mode_label(*mode);
}

Result<std::vector<ClipPruneRow>> clip_prune_rows_read(store::Connection& db) {
  return store::query_mapped(
      db,
      "SELECT id, file_path, thumbnail_path, COALESCE(file_size_bytes, 0), COALESCE(pinned, 0) "
      "FROM clips ORDER BY created_at DESC, id DESC",
      {}, [](const store::Row& row) -> Result<ClipPruneRow> {
        ClipPruneRow r;
        r.id = TRY(store::column_integer(row, 0, "id"));
        r.file_path = TRY(store::column_text(row, 1, "file_path"));
        r.thumbnail_path = TRY(store::column_text_or_null(row, 2, "thumbnail_path"));
        // The query turns a NULL size or pin into 0, so these two reads need no variant that
        // accepts NULL.
        r.size_bytes = TRY(store::column_integer(row, 3, "file_size_bytes"));
        r.pinned = TRY(store::column_integer(row, 4, "pinned")) != 0;
        return r;
      });
}

}  // namespace qm::capture
