#pragma once
// The lifecycle ledger: one row in app.db's `events` table per stage an
// object reaches (the application session, an update, a match), kept across
// sessions so the path of one object is one query.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace qm::store {

class AppStore;

// Appends one row (when a store is given) and always logs "<kind>.stage" at
// INFO, or WARN when the stage failed. Never fails.
void ledger_record(AppStore* store, std::string_view subject_kind, std::optional<std::string> subject_id,
                   std::string_view stage, bool ok, std::optional<Json> detail = std::nullopt);

// Rows with ts at or after `since_ms`, newest first, at most `limit`, each as
// {ts, sessionId, subjectKind, subjectId, stage, ok, detail}. Errors read as
// the rows gathered so far.
std::vector<Json> ledger_query_since(AppStore& store, std::uint64_t since_ms, std::uint32_t limit);

// Drops rows older than 14 days, then all but the newest 5000.
void ledger_prune(AppStore& store);

// Warns about every (kind, id, stage) recorded in 5 or more sessions with
// the latest within 48 hours: a repair that never reaches its own end.
void ledger_repeat_check(AppStore& store);

// The setup step's record of this run: "app"/"session_start".
void ledger_record_session_start(AppStore* store);

// Now minus `window_ms`, or 0 when the clock reads less.
std::uint64_t ledger_window_start(std::uint64_t window_ms);

inline constexpr std::uint64_t kLedgerKeepMs = 1'209'600'000;  // 14 days
inline constexpr std::uint32_t kLedgerKeepRows = 5000;

}  // namespace qm::store
