/*
 * Maps a JSON match record to one match_history row and back. Storing writes the whole document
 * and its mirrored columns in one upsert keyed by the record's own `matchId`; loading reads only
 * `data`. An update nests the load and the store inside one connection hold, so the store must
 * accept nested calls from the same thread.
 */
#include "matches/record_store.h"

#include <cstdint>
#include <limits>

#include "matches/record_json.h"

namespace qm::matches {
namespace {

// A conflict updates the existing row in place, so it keeps its rowid. A new mirrored column needs
// an entry in the column list, the values, the update list and the parameters.
constexpr std::string_view kUpsert =
    "INSERT INTO match_history\n"
    "               (match_id, local_player_account_id, stored_at, status, game_mode, cluster_id, metadata_salt, data)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)\n"
    "             ON CONFLICT(match_id) DO UPDATE SET\n"
    "               local_player_account_id = excluded.local_player_account_id,\n"
    "               stored_at               = excluded.stored_at,\n"
    "               status                  = excluded.status,\n"
    "               game_mode               = excluded.game_mode,\n"
    "               cluster_id              = excluded.cluster_id,\n"
    "               metadata_salt           = excluded.metadata_salt,\n"
    "               data                    = excluded.data";

constexpr std::string_view kLoad = "SELECT data FROM match_history WHERE match_id = ?1";
constexpr std::string_view kExists = "SELECT 1 FROM match_history WHERE match_id = ?1";

// An INTEGER column takes only a JSON integer that fits the signed range:
// a float or a text would sort and compare unlike its neighbours.
std::optional<std::int64_t> integer_column(const Json& record, std::string_view key) {
  const Json* value = json_member(record, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Compared as unsigned, because 2^63 read as a signed value would come out negative.
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return value->get<std::int64_t>();
}

}  // namespace

Result<bool> match_record_store(store::AppStore& store, const Json& record) {
  auto match_id = json_field_as_string(record, "matchId");
  if (!match_id) return false;
  return store.with_connection([&](store::Connection&) -> Result<bool> {
    // Bound by position, so the order must match ?1 through ?8.
    store::Params params = {
        *match_id,
        json_field_as_string(record, "localPlayerAccountId"),
        integer_column(record, "storedAt"),
        json_field_as_string(record, "status"),
        integer_column(record, "gameMode"),
        json_field_as_string(record, "clusterId"),
        json_field_as_string(record, "metadataSalt"),
        json_dump(record),
    };
    TRY(store.exec(kUpsert, params));
    return true;
  });
}

std::optional<Json> match_record_load(store::AppStore& store, std::string_view match_id) {
  auto rows = store.query(kLoad, {match_id});
  if (!rows || rows->empty()) return std::nullopt;
  const std::string* text = (*rows)[0][0].text();
  if (!text) return std::nullopt;
  auto parsed = json_parse(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// Does not look at `data`, so a row whose document does not parse exists here although it cannot
// be loaded.
bool match_record_exists(store::AppStore& store, std::string_view match_id) {
  auto rows = store.query(kExists, {match_id});
  return rows && !rows->empty();
}

// The record is stored under the `matchId` it holds after the change, not under the argument, so
// the callback must leave that key alone. When the callback returns false, its edits to the loaded
// copy are discarded.
Result<bool> match_record_update(store::AppStore& store, std::string_view match_id, const RecordChange& change) {
  return store.with_connection([&](store::Connection&) -> Result<bool> {
    auto record = match_record_load(store, match_id);
    if (!record) return false;
    if (!change(*record)) return false;
    return match_record_store(store, *record);
  });
}

}  // namespace qm::matches
