/*
 * Wires the page's match_history_ commands to the store. Each argument struct has a codec_for
 * overload naming its JSON keys, and the handlers receive the decoded struct together with the
 * store. List commands other than match_history_list run a fixed statement through rows_of, while
 * single-record commands other than the delete go through the match_record_ functions. The
 * handlers share no mutable state, only statement texts and codecs that are built once.
 */
#include "matches/commands.h"

#include <optional>
#include <string>

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "history/progress.h"
#include "matches/enriched_event.h"
#include "matches/match_status.h"
#include "matches/recency.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "matches/setters.h"
#include "store/app_store.h"
#include "store/history_queries.h"
#include "util/record_table.h"

namespace qm::matches {
namespace {

using commands::CommandContext;
using store::AppStore;
using store::MatchHistoryFilter;

// Applied by the list commands that take a limit when the caller sends none.
constexpr std::int64_t kDefaultLimit = 100;

// No ORDER BY here, so callers must not rely on the order of the rows.
constexpr std::string_view kByStatus = "SELECT data FROM match_history WHERE status = ?1";
// A match is pending while its status is one of these two; the newest stored record comes first.
constexpr std::string_view kPending =
    "SELECT data FROM match_history\n"
    "             WHERE status IN ('played', 'deadlock_ingested')\n"
    "             ORDER BY stored_at DESC";
// Narrows kPending to rows that hold both values; one with a cluster id but no metadata salt is
// left out.
constexpr std::string_view kRetryable =
    "SELECT data FROM match_history\n"
    "             WHERE status IN ('played', 'deadlock_ingested')\n"
    "               AND cluster_id IS NOT NULL AND metadata_salt IS NOT NULL\n"
    "             ORDER BY stored_at DESC";
// A row whose account is NULL never equals the parameter, so it appears for no player.
constexpr std::string_view kForPlayer =
    "SELECT data FROM match_history\n"
    "             WHERE local_player_account_id = ?1 ORDER BY stored_at DESC";
// BETWEEN includes both ends, so a record stored exactly at `since` or `until` is returned; a
// `since` above `until` finds nothing.
constexpr std::string_view kSince = "SELECT data FROM match_history WHERE stored_at BETWEEN ?1 AND ?2";
constexpr std::string_view kDelete = "DELETE FROM match_history WHERE match_id = ?1";
constexpr std::string_view kClear = "DELETE FROM match_history";

const std::string& played_statement() {
  // Built on the first call and then reused; C++ makes that one initialization thread-safe, which
  // matters as commands run on worker threads. IS NOT keeps rows whose status is NULL, where <>
  // would drop them.
  static const std::string statement =
      recency_statement("local_player_account_id IS NOT NULL AND status IS NOT 'unavailable'");
  return statement;
}

// The stored records as they stand, whatever keys each carries: the page
// reads them with its own type, so the list is sent as one array of them.
Result<Json> rows_of(AppStore& store, std::string_view sql, const store::Params& params = {}) {
  // TRY hands a store error straight to the caller, so an empty array means that no row matched.
  return Json(TRY(store::store_query_json_rows(store, sql, params)));
}

// Shared by the get, delete and has commands. The id stays text, as the store functions and the
// delete statement take it.
struct MatchIdArgs {
  std::string match_id;
};

// The codec is a function-local static, so it is built once and the returned reference stays
// valid; the other overloads below work the same way.
const record::Codec& codec_for(record::Tag<MatchIdArgs>) {
  static const record::RecordCodec codec("MatchHistoryIdArgs", {record::required<&MatchIdArgs::match_id>("matchId")});
  return codec;
}

struct LimitArgs {
  // Stays empty when the caller leaves it out, and the handlers then fall back to kDefaultLimit.
  std::optional<std::int64_t> limit;
};

const record::Codec& codec_for(record::Tag<LimitArgs>) {
  static const record::RecordCodec codec("MatchHistoryLimitArgs", {record::defaulted<&LimitArgs::limit>("limit")});
  return codec;
}

// The text is bound to the query as it came, so an unknown status gives an empty list, not an
// error.
struct StatusArgs {
  std::string status;
};

const record::Codec& codec_for(record::Tag<StatusArgs>) {
  static const record::RecordCodec codec("MatchHistoryStatusArgs", {record::required<&StatusArgs::status>("status")});
  return codec;
}

struct PlayerArgs {
  std::string account_id;
};

const record::Codec& codec_for(record::Tag<PlayerArgs>) {
  static const record::RecordCodec codec("MatchHistoryPlayerArgs",
                                         {record::required<&PlayerArgs::account_id>("accountId")});
  return codec;
}

struct StatusUpdateArgs {
  std::string match_id;
  std::string status;
};

const record::Codec& codec_for(record::Tag<StatusUpdateArgs>) {
  static const record::RecordCodec codec("MatchHistoryStatusUpdateArgs",
                                         {record::required<&StatusUpdateArgs::match_id>("matchId"),
                                          record::required<&StatusUpdateArgs::status>("status")});
  return codec;
}

// The salts arrive as texts or numbers, as older callers sent them.
struct MetadataArgs {
  std::string match_id;
  // Held as raw JSON so that both forms decode; update_metadata turns the two into text before
  // they reach the store.
  Json cluster_id;
  Json metadata_salt;
};

const record::Codec& codec_for(record::Tag<MetadataArgs>) {
  static const record::RecordCodec codec("MatchHistoryMetadataArgs",
                                         {record::required<&MetadataArgs::match_id>("matchId"),
                                          record::required<&MetadataArgs::cluster_id>("clusterId"),
                                          record::required<&MetadataArgs::metadata_salt>("metadataSalt")});
  return codec;
}

struct MarkAvailableArgs {
  std::string match_id;
  // Further record keys to set along with the status; a value that is no object is ignored.
  std::optional<Json> extra;
};

const record::Codec& codec_for(record::Tag<MarkAvailableArgs>) {
  static const record::RecordCodec codec("MatchHistoryMarkAvailableArgs",
                                         {record::required<&MarkAvailableArgs::match_id>("matchId"),
                                          record::defaulted<&MarkAvailableArgs::extra>("extra")});
  return codec;
}

struct RangeArgs {
  // Both bounds are compared with stored_at, so they are in milliseconds since 1970.
  std::int64_t since = 0;
  std::int64_t until = 0;
};

const record::Codec& codec_for(record::Tag<RangeArgs>) {
  static const record::RecordCodec codec("MatchHistoryRangeArgs", {record::required<&RangeArgs::since>("since"),
                                                                   record::required<&RangeArgs::until>("until")});
  return codec;
}

// Any JSON value: one that is no record is refused by the store, not here.
struct RecordArgs {
  Json record;
};

const record::Codec& codec_for(record::Tag<RecordArgs>) {
  static const record::RecordCodec codec("MatchHistoryRecordArgs", {record::required<&RecordArgs::record>("record")});
  return codec;
}

// `ingested` repeats `available` under the name older pages read.
struct MatchStats {
  std::int64_t total = 0;
  std::int64_t played = 0;
  std::int64_t deadlock_ingested = 0;
  std::int64_t available = 0;
  std::int64_t ingested = 0;
  // Counted through its own filter, not summed from the fields above.
  std::int64_t pending = 0;
};

const record::Codec& codec_for(record::Tag<MatchStats>) {
  static const record::RecordCodec codec("MatchStats", {
                                                           record::required<&MatchStats::total>("total"),
                                                           record::required<&MatchStats::played>("played"),
                                                           record::required<&MatchStats::deadlock_ingested>(
                                                               "deadlock_ingested"),
                                                           record::required<&MatchStats::available>("available"),
                                                           record::required<&MatchStats::ingested>("ingested"),
                                                           record::required<&MatchStats::pending>("pending"),
                                                       });
  return codec;
}

// `extra` is copied over the record key by key; a `matchId` of another
// match among them would store this record under that match's row.
Result<void> check_extra_names_this_match(const CommandContext& c, const Json& extra, std::string_view match_id) {
  // Without a matchId among the extra keys there is nothing to compare, and an `extra` that is no
  // object is never copied.
  if (!extra.is_object() || !extra.contains("matchId")) return Ok();
  // A matchId that cannot be read as text leaves `named` empty, which equals no id and is refused;
  // the message then shows the raw JSON value.
  auto named = json_field_as_string(extra, "matchId");
  if (named == match_id) return Ok();
  return Err(c.invalid_args_text(
      "extra", fmt::format("extra.matchId {} names another match than {}",
                           named ? *named : json_dump(extra["matchId"]), match_id)));
}

Result<bool> mark_available(CommandContext& c, const MarkAvailableArgs& args, AppStore& store) {
  const auto& extra = args.extra;
  // Checked before the update, so a refused call leaves the record as it was.
  if (extra) TRY(check_extra_names_this_match(c, *extra, args.match_id));
  return match_record_update(store, args.match_id, [&](Json& record) {
    // Setting a key on JSON that is no object would throw or, for null, change its type, so such a
    // record is declined.
    if (!record.is_object()) return false;
    record["status"] = "available";
    record["isIngested"] = true;
    // Copied last, so a key in `extra` wins over the two values set above.
    if (extra && extra->is_object())
      for (auto it = extra->begin(); it != extra->end(); ++it) record[it.key()] = it.value();
    return true;
  });
}

Result<bool> update_metadata(CommandContext&, const MetadataArgs& args, AppStore& store) {
  return match_record_set_salts(store, args.match_id, json_value_as_string(args.cluster_id),
                                json_value_as_string(args.metadata_salt));
}

MatchStats stats(AppStore& store) {
  // The counts are taken in one with_connection call, on the same connection.
  return store.with_connection([](store::Connection& db) {
    MatchStats counts;
    counts.total = store::match_history_count_where(db, MatchHistoryFilter::All);
    counts.played = store::match_history_count_where(db, MatchHistoryFilter::Played);
    counts.deadlock_ingested = store::match_history_count_where(db, MatchHistoryFilter::DeadlockIngested);
    counts.available = store::match_history_count_where(db, MatchHistoryFilter::Available);
    // Copied, not counted again, so the two names cannot differ within one answer.
    counts.ingested = counts.available;
    counts.pending = store::match_history_count_where(db, MatchHistoryFilter::Pending);
    return counts;
  });
}

}  // namespace

void register_match_history_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem history(table, commands::owners::kMatchTracker);
  history.event(kMatchStatusEvent);
  history.event(kMatchEnrichedEvent);
  history.event(qm::history::kHistoryProgressEvent);
  using commands::NoArgs;
  history.command(
      {"match_history_upsert", Declared::Sync, Mode::Blocking},
      [](CommandContext&, const RecordArgs& args, AppStore& store) { return match_record_store(store, args.record); });
  history.command({"match_history_get", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const MatchIdArgs& args, AppStore& store) -> Result<Json> {
                    // When the load yields no record the answer is JSON null, which the page gets
                    // as a normal result.
                    return match_record_load(store, args.match_id).value_or(nullptr);
                  });
  history.command({"match_history_list", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const LimitArgs& args, AppStore& store) -> Result<Json> {
                    return Json(TRY(match_history_select_recent(store, args.limit.value_or(kDefaultLimit))));
                  });
  history.command({"match_history_list_played", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const LimitArgs& args, AppStore& store) {
                    // The limit is the only value bound to the recency statement.
                    return rows_of(store, played_statement(), {args.limit.value_or(kDefaultLimit)});
                  });
  history.command({"match_history_get_by_status", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const StatusArgs& args, AppStore& store) {
                    return rows_of(store, kByStatus, {args.status});
                  });
  history.command({"match_history_get_pending", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, NoArgs, AppStore& store) { return rows_of(store, kPending); });
  history.command({"match_history_get_retryable", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, NoArgs, AppStore& store) { return rows_of(store, kRetryable); });
  history.command({"match_history_get_for_player", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const PlayerArgs& args, AppStore& store) {
                    return rows_of(store, kForPlayer, {args.account_id});
                  });
  history.command({"match_history_update_status", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const StatusUpdateArgs& args, AppStore& store) {
                    return match_record_set_status(store, args.match_id, args.status);
                  });
  history.command({"match_history_update_metadata", Declared::Sync, Mode::Blocking}, update_metadata);
  history.command({"match_history_mark_available", Declared::Sync, Mode::Blocking}, mark_available);
  history.command({"match_history_delete", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const MatchIdArgs& args, AppStore& store) -> Result<bool> {
                    // exec gives the number of rows deleted, so an id without a row answers false.
                    return TRY(store.exec(kDelete, {args.match_id})) > 0;
                  });
  history.command({"match_history_has", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const MatchIdArgs& args, AppStore& store) -> Result<bool> {
                    return match_record_exists(store, args.match_id);
                  });
  history.command({"match_history_since", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const RangeArgs& args, AppStore& store) {
                    // Order matters: `since` fills ?1 and `until` fills ?2; swapped, a proper
                    // range would find nothing.
                    return rows_of(store, kSince, {args.since, args.until});
                  });
  history.command({"match_history_clear", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, NoArgs, AppStore& store) -> Result<void> {
                    // The count of deleted rows is dropped; clearing an empty table succeeds as
                    // well.
                    TRY(store.exec(kClear));
                    return Ok();
                  });
  history.command({"match_history_stats", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, NoArgs, AppStore& store) -> Result<MatchStats> { return stats(store); });
}

}  // namespace qm::matches
