#include "capture/triggers/match_timeline_persist.h"

#include <limits>

namespace qm::capture {

namespace {

constexpr std::string_view kInsertEvent =
    "INSERT INTO match_events (match_id, kind, slot, clock, offset_ms, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

Result<void> events_insert(store::Connection& db, std::string_view match_id, std::span<const MatchEventRecord> events,
                           std::int64_t created_at) {
  // The cached statement is prepared once and stepped for every event.
  for (const MatchEventRecord& e : events)
    TRY(db.exec(kInsertEvent, {match_id, e.kind, e.slot, e.clock, e.offset_ms, created_at}));
  TRY(db.exec("COMMIT"));
  return Ok();
}

}  // namespace

Result<void> match_events_persist(ClipStore& store, std::string_view match_id,
                                  std::span<const MatchEventRecord> events, std::uint64_t created_at_ms) {
  if (events.empty()) return Ok();
  const auto created_at =
      static_cast<std::int64_t>(std::min<std::uint64_t>(created_at_ms, std::numeric_limits<std::int64_t>::max()));
  return store.with_connection([&](store::Connection& db) -> Result<void> {
    TRY(db.exec("BEGIN DEFERRED"));
    Result<void> stored = events_insert(db, match_id, events, created_at);
    // A failed COMMIT may leave the transaction open; outside one the
    // ROLLBACK only fails, which changes nothing.
    if (!stored) (void)db.exec("ROLLBACK");
    return stored;
  });
}

}  // namespace qm::capture
