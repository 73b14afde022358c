#include "capture/store/clip_schema.h"

#include <string_view>

namespace qm::capture {
namespace {

// Times are INTEGER milliseconds since 1970 unless the name says seconds;
// match ids are decimal TEXT so 64-bit ids survive every reader.
constexpr std::string_view kClipSchema = R"SQL(
CREATE TABLE IF NOT EXISTS clips (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  match_id TEXT,
  hero_id INTEGER,
  event_type TEXT NOT NULL DEFAULT 'manual',
  timestamp INTEGER NOT NULL,
  file_path TEXT NOT NULL,
  duration_s REAL,
  game_mode TEXT,
  thumbnail_path TEXT,
  events TEXT,
  created_at INTEGER NOT NULL,
  file_size_bytes INTEGER,
  impact_score INTEGER,
  impact_breakdown TEXT,
  pinned INTEGER NOT NULL DEFAULT 0,
  title TEXT,
  width INTEGER,
  height INTEGER,
  fps REAL,
  match_offset_s REAL,
  match_mode TEXT,
  audio_tracks TEXT
);
CREATE INDEX IF NOT EXISTS idx_clips_created_at ON clips(created_at);
CREATE INDEX IF NOT EXISTS idx_clips_match_id ON clips(match_id);
CREATE TABLE IF NOT EXISTS match_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  match_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  slot INTEGER,
  clock REAL,
  offset_ms INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_match_events_match ON match_events(match_id);
CREATE TABLE IF NOT EXISTS capture_settings (
  key TEXT PRIMARY KEY,
  value TEXT
);
)SQL";

// A file written before these columns existed gains them in this order, so
// old and new files end up with the same table.
constexpr std::string_view kAddedColumns[] = {
    "ALTER TABLE clips ADD COLUMN file_size_bytes INTEGER",
    "ALTER TABLE clips ADD COLUMN impact_score INTEGER",
    "ALTER TABLE clips ADD COLUMN impact_breakdown TEXT",
    "ALTER TABLE clips ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE clips ADD COLUMN title TEXT",
    "ALTER TABLE clips ADD COLUMN width INTEGER",
    "ALTER TABLE clips ADD COLUMN height INTEGER",
    "ALTER TABLE clips ADD COLUMN fps REAL",
    "ALTER TABLE clips ADD COLUMN match_offset_s REAL",
    "ALTER TABLE clips ADD COLUMN match_mode TEXT",
    "ALTER TABLE clips ADD COLUMN audio_tracks TEXT",
};

}  // namespace

Result<void> clip_db_create_schema(store::Connection& db) { return db.exec_batch(kClipSchema); }

void clip_db_add_columns(store::Connection& db) {
  // A column an earlier run added is refused as a duplicate: that is the
  // failure expected here.
  for (std::string_view statement : kAddedColumns) (void)db.exec(statement, {}, store::Prepare::Fresh);
}

}  // namespace qm::capture
