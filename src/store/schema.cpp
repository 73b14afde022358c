/*
 * Holds the tables and indexes of app.db as one batch of SQL, and opens the database. Each
 * statement creates its table or index only if it is missing, so the batch can run on a file that
 * already has data. For the same reason, a column changed or added in this text does not reach a
 * table that already exists.
 */
#include "store/db.h"
#include "store/db_open.h"

namespace qm::store {
namespace {

// Identifiers are decimal TEXT so 64-bit ids reach the interface unchanged;
// times are INTEGER milliseconds since 1970 unless the name says seconds.
constexpr std::string_view kAppSchema = R"SQL(
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT
);
CREATE TABLE IF NOT EXISTS match_history (
  match_id TEXT PRIMARY KEY,
  local_player_account_id TEXT,
  stored_at INTEGER,
  status TEXT,
  game_mode INTEGER,
  cluster_id TEXT,
  metadata_salt TEXT,
  data TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_match_history_status ON match_history(status);
CREATE INDEX IF NOT EXISTS idx_match_history_stored_at ON match_history(stored_at);
-- The newest records are found through the record's own playedAt: kept
-- here, a list of the newest reads only the rows it returns.
CREATE INDEX IF NOT EXISTS idx_match_history_played_at
  ON match_history(CASE WHEN json_valid(data) THEN json_extract(data, '$.playedAt') END);
CREATE TABLE IF NOT EXISTS c4_games (
  game_code TEXT PRIMARY KEY,
  account_id TEXT,
  browser_session_id TEXT,
  game_type TEXT,
  saved_at INTEGER,
  ttl_ms INTEGER
);
CREATE TABLE IF NOT EXISTS events (
  ts INTEGER NOT NULL,
  session_id TEXT NOT NULL,
  subject_kind TEXT NOT NULL,
  subject_id TEXT,
  stage TEXT NOT NULL,
  ok INTEGER,
  detail TEXT
);
CREATE INDEX IF NOT EXISTS idx_events_subject ON events(subject_kind, subject_id);
CREATE INDEX IF NOT EXISTS idx_events_ts ON events(ts);
CREATE TABLE IF NOT EXISTS in_game_history (
  match_id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  hero_id INTEGER,
  match_result INTEGER,
  player_team INTEGER,
  match_mode INTEGER,
  game_mode INTEGER,
  start_time INTEGER,
  duration_s INTEGER,
  kills INTEGER,
  deaths INTEGER,
  assists INTEGER,
  net_worth INTEGER,
  brawl_score_team0 INTEGER,
  brawl_score_team1 INTEGER,
  brawl_avg_round_s INTEGER,
  outcome INTEGER,
  low_pri INTEGER,
  source TEXT NOT NULL,
  first_seen_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_igh_account ON in_game_history(account_id, match_id DESC);
CREATE TABLE IF NOT EXISTS ingest_backend_ids (
  match_id TEXT NOT NULL,
  account_id TEXT NOT NULL,
  synced_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, match_id)
);
CREATE TABLE IF NOT EXISTS ingest_community_ids (
  match_id TEXT NOT NULL,
  account_id TEXT NOT NULL,
  synced_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, match_id)
);
)SQL";

}  // namespace

// match_history and in_game_history key on match_id alone, so a match has one row whichever
// account it came from; the two ingest tables key on account and match together. events declares
// no key: repeated stages are all kept, and ledger_prune picks rows by rowid. match_id is text, so
// idx_igh_account sorts it by characters, with "9" ahead of "10" in descending order.
Result<void> app_db_create_schema(Connection& db) { return db.exec_batch(kAppSchema); }

Result<Connection> app_db_open_with_schema(const std::filesystem::path& path) {
  auto db = app_db_open_classified(path);
  // Only the message goes on to the caller; the rest of the classified error is dropped here.
  if (!db) return Err(std::move(db.error().message));
  return std::move(*db);
}

}  // namespace qm::store
