#include "matches/commands.h"

#include <string>

#include "matches/recency.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "matches/setters.h"
#include "store/app_store.h"
#include "store/history_queries.h"

namespace qm::matches {
namespace {

using commands::CommandContext;
using store::AppStore;
using store::MatchHistoryFilter;

constexpr std::int64_t kDefaultLimit = 100;

constexpr std::string_view kByStatus = "SELECT data FROM match_history WHERE status = ?1";
constexpr std::string_view kPending =
    "SELECT data FROM match_history\n"
    "             WHERE status IN ('played', 'deadlock_ingested')\n"
    "             ORDER BY stored_at DESC";
constexpr std::string_view kRetryable =
    "SELECT data FROM match_history\n"
    "             WHERE status IN ('played', 'deadlock_ingested')\n"
    "               AND cluster_id IS NOT NULL AND metadata_salt IS NOT NULL\n"
    "             ORDER BY stored_at DESC";
constexpr std::string_view kForPlayer =
    "SELECT data FROM match_history\n"
    "             WHERE local_player_account_id = ?1 ORDER BY stored_at DESC";
constexpr std::string_view kSince = "SELECT data FROM match_history WHERE stored_at BETWEEN ?1 AND ?2";
constexpr std::string_view kDelete = "DELETE FROM match_history WHERE match_id = ?1";
constexpr std::string_view kClear = "DELETE FROM match_history";

const std::string& played_statement() {
  static const std::string statement =
      recency_statement("local_player_account_id IS NOT NULL AND status IS NOT 'unavailable'");
  return statement;
}

Json rows_reply(std::vector<Json> rows) {
  Json array = Json::array();
  for (Json& row : rows) array.push_back(std::move(row));
  return array;
}

Result<Json> rows_of(AppStore& store, std::string_view sql, const store::Params& params = {}) {
  return rows_reply(TRY(store::store_query_json_rows(store, sql, params)));
}

Result<std::int64_t> limit_arg(const CommandContext& c) {
  return TRY(c.opt<std::int64_t>("limit")).value_or(kDefaultLimit);
}

// `extra` is copied over the record key by key; a `matchId` of another
// match among them would store this record under that match's row.
Result<void> check_extra_names_this_match(const CommandContext& c, const Json& extra, std::string_view match_id) {
  if (!extra.is_object() || !extra.contains("matchId")) return Ok();
  auto named = json_field_as_string(extra, "matchId");
  if (named == match_id) return Ok();
  return Err(c.invalid_args_text(
      "extra", fmt::format("extra.matchId {} names another match than {}",
                           named ? *named : json_dump(extra["matchId"]), match_id)));
}

Result<Json> mark_available(CommandContext& c) {
  auto store = TRY(c.state<AppStore>("state"));
  auto match_id = TRY(c.arg<std::string>("matchId"));
  auto extra = TRY(c.opt<Json>("extra"));
  if (extra) TRY(check_extra_names_this_match(c, *extra, match_id));
  return Json(TRY(match_record_update(*store, match_id, [&](Json& record) {
    if (!record.is_object()) return false;
    record["status"] = "available";
    record["isIngested"] = true;
    if (extra && extra->is_object())
      for (auto it = extra->begin(); it != extra->end(); ++it) record[it.key()] = it.value();
    return true;
  })));
}

Result<Json> update_metadata(CommandContext& c) {
  auto store = TRY(c.state<AppStore>("state"));
  auto match_id = TRY(c.arg<std::string>("matchId"));
  auto cluster_id = json_value_as_string(TRY(c.arg<Json>("clusterId")));
  auto metadata_salt = json_value_as_string(TRY(c.arg<Json>("metadataSalt")));
  return Json(TRY(match_record_set_salts(*store, match_id, cluster_id, metadata_salt)));
}

Json stats(AppStore& store) {
  return store.with_connection([](store::Connection& db) {
    const std::int64_t total = store::match_history_count_where(db, MatchHistoryFilter::All);
    const std::int64_t played = store::match_history_count_where(db, MatchHistoryFilter::Played);
    const std::int64_t ingested = store::match_history_count_where(db, MatchHistoryFilter::DeadlockIngested);
    const std::int64_t available = store::match_history_count_where(db, MatchHistoryFilter::Available);
    const std::int64_t pending = store::match_history_count_where(db, MatchHistoryFilter::Pending);
    Json reply = Json::object();
    reply["total"] = total;
    reply["played"] = played;
    reply["deadlock_ingested"] = ingested;
    reply["available"] = available;
    reply["ingested"] = available;
    reply["pending"] = pending;
    return reply;
  });
}

}  // namespace

void register_match_history_commands(commands::CommandTable& table) {
  table.blocking("match_history_upsert", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto record = TRY(c.arg<Json>("record"));
    return Json(TRY(match_record_store(*store, record)));
  });
  table.blocking("match_history_get", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto match_id = TRY(c.arg<std::string>("matchId"));
    return match_record_load(*store, match_id).value_or(nullptr);
  });
  table.blocking("match_history_list", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto limit = TRY(limit_arg(c));
    return rows_reply(TRY(match_history_select_recent(*store, limit)));
  });
  table.blocking("match_history_list_played", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto limit = TRY(limit_arg(c));
    return rows_of(*store, played_statement(), {limit});
  });
  table.blocking("match_history_get_by_status", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto status = TRY(c.arg<std::string>("status"));
    return rows_of(*store, kByStatus, {status});
  });
  table.blocking("match_history_get_pending", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    return rows_of(*store, kPending);
  });
  table.blocking("match_history_get_retryable", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    return rows_of(*store, kRetryable);
  });
  table.blocking("match_history_get_for_player", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto account = TRY(c.arg<std::string>("accountId"));
    return rows_of(*store, kForPlayer, {account});
  });
  table.blocking("match_history_update_status", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto match_id = TRY(c.arg<std::string>("matchId"));
    auto status = TRY(c.arg<std::string>("status"));
    return Json(TRY(match_record_set_status(*store, match_id, status)));
  });
  table.blocking("match_history_update_metadata", update_metadata);
  table.blocking("match_history_mark_available", mark_available);
  table.blocking("match_history_delete", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto match_id = TRY(c.arg<std::string>("matchId"));
    return Json(TRY(store->exec(kDelete, {match_id})) > 0);
  });
  table.blocking("match_history_has", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto match_id = TRY(c.arg<std::string>("matchId"));
    return match_record_exists(*store, match_id);
  });
  table.blocking("match_history_since", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto since = TRY(c.arg<std::int64_t>("since"));
    auto until = TRY(c.arg<std::int64_t>("until"));
    return rows_of(*store, kSince, {since, until});
  });
  table.blocking("match_history_clear", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    TRY(store->exec(kClear));
    return nullptr;
  });
  table.blocking("match_history_stats", [](CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    return stats(*store);
  });
}

}  // namespace qm::matches
