/*
 * Answers the requests that list, rename, pin and delete stored clips. Each handler first obtains
 * the clip store and ends with the error if that fails, then runs one query or statement or calls
 * a store helper. Single and bulk deletion share clip_delete_with_files, whereas renaming and
 * pinning each write a single column of the row. No list is kept here between calls, so each
 * listing is a new query.
 */
#include "capture/commands/clip_library.h"

#include <cstdint>
#include <vector>

#include "capture/commands/command_state.h"
#include "capture/commands/commands_log.h"
#include "capture/manager.h"
#include "capture/store/clip_columns.h"
#include "capture/store/clip_rows.h"
#include "capture/store/display_name.h"
#include "capture/store/match_timeline.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"
#include "util/text.h"
#include "util/utf8.h"

namespace qm::capture {
namespace {

using commands::CommandContext;
using commands::NoArgs;

// The arguments of the library's commands.
struct RecentClips {
  std::int64_t since_ms = 0;
  std::uint32_t limit = 0;
};
struct ClipId {
  std::int64_t id = 0;
};
struct MatchOfClips {
  std::string match_id;
};
struct ClipTitle {
  std::int64_t id = 0;
  std::optional<std::string> title;  // none clears it
};
struct ClipPin {
  std::int64_t id = 0;
  bool pinned = false;
};
struct ClipIds {
  std::vector<std::int64_t> ids;
};
// A part of the library: at most `limit` clips after the clip the page holds
// last; none of them is every clip.
struct CompactPage {
  std::optional<std::uint32_t> limit;
  // The time and the id together mark one place in the listing; a time alone could not tell apart
  // two clips created at the same moment.
  std::optional<std::int64_t> after_created_at;
  std::optional<std::int64_t> after_id;
};

// The keys are camelCase while the members are snake_case, so each pair is spelled out; changing a
// key here breaks the callers that send it.
const record::Codec& codec_for(record::Tag<RecentClips>) {
  static const record::RecordCodec codec("RecentClips", {
                                                            record::required<&RecentClips::since_ms>("sinceMs"),
                                                            record::required<&RecentClips::limit>("limit"),
                                                        });
  return codec;
}
const record::Codec& codec_for(record::Tag<CompactPage>) {
  static const record::RecordCodec codec("CompactPage", {record::defaulted<&CompactPage::limit>("limit"),
                                                         record::defaulted<&CompactPage::after_created_at>("afterCreatedAt"),
                                                         record::defaulted<&CompactPage::after_id>("afterId")});
  return codec;
}
const record::Codec& codec_for(record::Tag<ClipId>) {
  static const record::RecordCodec codec("ClipId", {record::required<&ClipId::id>("id")});
  return codec;
}
const record::Codec& codec_for(record::Tag<MatchOfClips>) {
  static const record::RecordCodec codec("MatchOfClips", {record::required<&MatchOfClips::match_id>("matchId")});
  return codec;
}
// `id` must be given, but `title` may be left out, and leaving it out clears the title.
const record::Codec& codec_for(record::Tag<ClipTitle>) {
  static const record::RecordCodec codec("ClipTitle", {
                                                          record::required<&ClipTitle::id>("id"),
                                                          record::defaulted<&ClipTitle::title>("title"),
                                                      });
  return codec;
}
const record::Codec& codec_for(record::Tag<ClipPin>) {
  static const record::RecordCodec codec("ClipPin", {
                                                        record::required<&ClipPin::id>("id"),
                                                        record::required<&ClipPin::pinned>("pinned"),
                                                    });
  return codec;
}
const record::Codec& codec_for(record::Tag<ClipIds>) {
  static const record::RecordCodec codec("ClipIds", {record::required<&ClipIds::ids>("ids")});
  return codec;
}

Result<std::vector<ClipRecord>> list(CommandContext& c, NoArgs, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  return clip_rows_query(*clips, kClipsNewestFirst);
}

Result<std::vector<ClipRecord>> list_recent(CommandContext& c, const RecentClips& args, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  // The values are bound by position: the start time first, the limit second. Both are plain
  // integers, so swapping them would still compile.
  return clip_rows_query(*clips, kClipsRecentScored, {args.since_ms, args.limit});
}

// The same clips for the highlights page, which holds all of them at once.
// The page asks for the first screen first and the rest in parts after
// it, each after the last clip it holds; no arguments is every clip.
Result<Json> list_compact(CommandContext& c, const CompactPage& args, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  // The comparison is true when exactly one of the two is given: a time without an id is true
  // against false and is refused, while both or neither go on.
  if (args.after_created_at.has_value() != args.after_id.has_value())
    return Err("afterCreatedAt and afterId go together");
  ClipColumnsPage page;
  page.limit = args.limit;
  // Testing one of the two is enough, since the check above has ruled out a lone value. With
  // neither given, `page.after` stays unset and the listing starts from the beginning.
  if (args.after_created_at) page.after = ClipColumnsPage::After{*args.after_created_at, *args.after_id};
  return clip_columns_query(*clips, page);
}

// A failed deletion is this command's reply, unlike in the bulk command, which logs it and goes
// on.
Result<void> delete_one(CommandContext& c, const ClipId& args, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  return clip_delete_with_files(*clips, args.id);
}

Result<std::vector<MatchEventRecord>> match_events(CommandContext& c, const MatchOfClips& args,
                                                   CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  return match_events_list(*clips, args.match_id);
}

// The numbered parameters take their values by number: {id, title} fills ?1 and ?2, although ?2
// stands first in the statement. The title is bound rather than pasted into the SQL, so quotes in
// it are plain text. It passes through clip_title_normalise first, so the stored title can differ
// from the text sent.
Result<void> rename(CommandContext& c, const ClipTitle& args, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  // An id without a row changes nothing and is no error.
  TRY(clips->exec("UPDATE clips SET title = ?2 WHERE id = ?1", {args.id, clip_title_normalise(args.title)}));
  return Ok();
}

Result<void> set_pinned(CommandContext& c, const ClipPin& args, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  // Writes the state it is given instead of toggling, so repeating a call gives the same result.
  // As in rename, an id without a row is no error.
  TRY(clips->exec("UPDATE clips SET pinned = ?2 WHERE id = ?1", {args.id, args.pinned}));
  return Ok();
}

// One clip at a time, so the store is free between two deletions; a clip
// that fails is reported and the rest go on. A call names at most
// kClipBulkIdsMax clips, so that it holds its worker for seconds at most.
Result<std::uint64_t> delete_bulk(CommandContext& c, const ClipIds& args, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  // Comes before the first deletion, so a call with too many ids deletes nothing at all instead of
  // stopping part of the way.
  if (args.ids.size() > kClipBulkIdsMax)
    return Err(c.invalid_args_text("ids", fmt::format("at most {} ids per call, {} given", kClipBulkIdsMax,
                                                      args.ids.size())));
  std::uint64_t deleted = 0;
  for (std::int64_t id : args.ids) {
    // Only successful deletions are counted: three ids of which one fails give 2, and the command
    // still succeeds. A count below the number of ids is the reply's only sign of a failure; which
    // clip failed, and why, is in the log.
    if (auto done = clip_delete_with_files(*clips, id); done) ++deleted;
    else log::warn(kCaptureCommandsTarget, "bulk delete: clip {} failed: {}", id, done.error());
  }
  return deleted;
}

}  // namespace

void register_clip_library_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  // The text is the name callers use and need not match the function: "clip_delete" leads to
  // delete_one. Handlers can be renamed freely, the texts cannot.
  capture.command({"clip_list", Declared::Async, Mode::Async}, list);
  capture.command({"clip_list_compact", Declared::Async, Mode::Async}, list_compact);
  capture.command({"clip_list_recent", Declared::Async, Mode::Async}, list_recent);
  capture.command({"clip_delete", Declared::Async, Mode::Async}, delete_one);
  capture.command({"clip_match_events", Declared::Async, Mode::Async}, match_events);
  capture.command({"clip_rename", Declared::Async, Mode::Async}, rename);
  capture.command({"clip_set_pinned", Declared::Async, Mode::Async}, set_pinned);
  capture.command({"clip_delete_bulk", Declared::Async, Mode::Async}, delete_bulk);
}

}  // namespace qm::capture
