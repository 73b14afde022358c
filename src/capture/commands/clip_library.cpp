#include "capture/commands/clip_library.h"

#include <cstdint>
#include <vector>

#include "capture/commands/command_state.h"
#include "capture/commands/commands_log.h"
#include "capture/store/clip_columns.h"
#include "capture/store/clip_rows.h"
#include "capture/store/display_name.h"
#include "capture/store/match_timeline.h"
#include "util/text.h"
#include "util/utf8.h"

namespace qm::capture {
namespace {

Json clip_records_json(const std::vector<ClipRecord>& records) {
  Json out = Json::array();
  for (const ClipRecord& record : records) out.push_back(clip_record_to_json(record));
  return out;
}

Json match_event_json(const MatchEventRecord& event) {
  Json out = Json::object();
  out["kind"] = event.kind;
  out["slot"] = event.slot ? Json(*event.slot) : Json(nullptr);
  out["clock"] = event.clock ? Json(*event.clock) : Json(nullptr);
  out["offset_ms"] = event.offset_ms;
  return out;
}

Result<Json> list(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  return clip_records_json(TRY(clip_rows_query(*clips, kClipsNewestFirst)));
}

// The same clips for the highlights page, which holds all of them at once.
// The page asks for the first screen first and the rest in parts after
// it, each after the last clip it holds; no arguments is every clip.
Result<Json> list_compact(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  ClipColumnsPage page;
  page.limit = TRY(c.opt<std::uint32_t>("limit"));
  auto after_created_at = TRY(c.opt<std::int64_t>("afterCreatedAt"));
  auto after_id = TRY(c.opt<std::int64_t>("afterId"));
  if (after_created_at.has_value() != after_id.has_value())
    return Err("afterCreatedAt and afterId go together");
  if (after_created_at) page.after = ClipColumnsPage::After{*after_created_at, *after_id};
  return clip_columns_query(*clips, page);
}

Result<Json> list_recent(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  auto since_ms = TRY(c.arg<std::int64_t>("sinceMs"));
  auto limit = TRY(c.arg<std::uint32_t>("limit"));
  return clip_records_json(TRY(clip_rows_query(*clips, kClipsRecentScored, {since_ms, limit})));
}

Result<Json> delete_one(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  auto id = TRY(c.arg<std::int64_t>("id"));
  TRY(clip_delete_with_files(*clips, id));
  return nullptr;
}

Result<Json> match_events(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  auto match_id = TRY(c.arg<std::string>("matchId"));
  Json out = Json::array();
  for (const MatchEventRecord& event : TRY(match_events_list(*clips, match_id))) out.push_back(match_event_json(event));
  return out;
}

Result<Json> rename(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  auto id = TRY(c.arg<std::int64_t>("id"));
  auto title = clip_title_normalise(TRY(c.opt<std::string>("title")));
  // An id without a row changes nothing and is no error.
  TRY(clips->exec("UPDATE clips SET title = ?2 WHERE id = ?1", {id, title}));
  return nullptr;
}

Result<Json> set_pinned(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  auto id = TRY(c.arg<std::int64_t>("id"));
  auto pinned = TRY(c.arg<bool>("pinned"));
  TRY(clips->exec("UPDATE clips SET pinned = ?2 WHERE id = ?1", {id, pinned}));
  return nullptr;
}

// One clip at a time, so the store is free between two deletions; a clip
// that fails is reported and the rest go on. A call names at most
// kClipBulkIdsMax clips, so that it holds its worker for seconds at most.
Result<Json> delete_bulk(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  auto ids = TRY(c.arg<std::vector<std::int64_t>>("ids"));
  if (ids.size() > kClipBulkIdsMax)
    return Err(c.invalid_args_text("ids", fmt::format("at most {} ids per call, {} given", kClipBulkIdsMax, ids.size())));
  std::uint64_t deleted = 0;
  for (std::int64_t id : ids) {
    if (auto done = clip_delete_with_files(*clips, id); done) ++deleted;
    else log::warn(kCaptureCommandsTarget, "bulk delete: clip {} failed: {}", id, done.error());
  }
  return deleted;
}

}  // namespace

std::optional<std::string> clip_title_normalise(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  std::string cleaned = display_name_clean(*title);
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

void register_clip_library_commands(commands::CommandTable& table) {
  table.async("clip_list", list);
  table.async("clip_list_compact", list_compact);
  table.async("clip_list_recent", list_recent);
  table.async("clip_delete", delete_one);
  table.async("clip_match_events", match_events);
  table.async("clip_rename", rename);
  table.async("clip_set_pinned", set_pinned);
  table.async("clip_delete_bulk", delete_bulk);
}

}  // namespace qm::capture
