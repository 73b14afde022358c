/*
 * Writes lifecycle events to the events table and the log, reads them back, trims them and looks
 * for stages that keep recurring. Writing goes through ledger_record, session starts included, and
 * a null store leaves just the log line. Reading, pruning and the repeat check need a store and
 * compare against the ts that ledger_record took from diag_clock. Database errors stay inside: a
 * failed statement means a lost row, fewer results or a count of 0, not an error for the caller.
 */
#include "store/ledger.h"

#include "diag/diag_clock.h"
#include "diag/diag_init.h"
#include "diag/log.h"
#include "diag/session_identity.h"
#include "diag/session_marker.h"
#include "store/app_store.h"

namespace qm::store {
namespace {

constexpr std::string_view kTarget = QM_TARGET("diag::ledger");
constexpr std::uint64_t kRepeatWindowMs = 172'800'000;  // 48 hours
constexpr std::int64_t kRepeatSessions = 5;

// Rows written without a session id all carry "unknown", so COUNT(DISTINCT session_id) in
// ledger_repeat_check counts them as one session, however many runs they came from.
std::string session_or_unknown() {
  const std::string& id = diag::current_session_id();
  return id.empty() ? "unknown" : id;
}

// SQLite integers are signed 64-bit: a larger value is held at INT64_MAX, since a plain cast would
// make it negative and sort it before every real time.
std::int64_t as_sql_int(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
}

Json text_or(const Value& value, Json fallback) {
  if (const std::string* text = value.text()) return *text;
  return fallback;
}

}  // namespace

std::uint64_t ledger_window_start(std::uint64_t window_ms) {
  std::uint64_t now = diag::diag_clock().unix_ms();
  // The values are unsigned, so the subtraction needs the guard: with a clock at 1000 and a window
  // of 5000 it would wrap to a huge start that no row reaches.
  return now > window_ms ? now - window_ms : 0;
}

void ledger_record(AppStore* store, std::string_view subject_kind, std::optional<std::string> subject_id,
                   std::string_view stage, bool ok, std::optional<Json> detail) {
  std::optional<std::string> detail_text;
  if (detail) detail_text = json_dump(*detail);
  if (store) {
    (void)store->exec(
        "INSERT INTO events (ts, session_id, subject_kind, subject_id, stage, ok, detail) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {as_sql_int(diag::diag_clock().unix_ms()), session_or_unknown(), subject_kind, subject_id, stage, ok, detail_text});
  }
  log::emit(ok ? log::Level::Info : log::Level::Warn, kTarget, fmt::format("{}.stage", subject_kind),
            {log::F("subject", subject_kind), log::F("id", subject_id.value_or("-")), log::F("stage", stage),
             log::F("ok", ok), log::F("detail", detail_text.value_or(""))});
}

std::vector<Json> ledger_query_since(AppStore& store, std::uint64_t since_ms, std::uint32_t limit) {
  std::vector<Json> rows;
  (void)store.query_each(
      "SELECT ts, session_id, subject_kind, subject_id, stage, ok, detail FROM events "
      "WHERE ts >= ?1 ORDER BY ts DESC LIMIT ?2",
      {as_sql_int(since_ms), static_cast<std::int64_t>(limit)}, [&](const Row& row) {
        Json item = Json::object();
        item["ts"] = row[0].integer().value_or(0);
        item["sessionId"] = text_or(row[1], "");
        item["subjectKind"] = text_or(row[2], "");
        item["subjectId"] = text_or(row[3], nullptr);
        item["stage"] = text_or(row[4], "");
        // A NULL ok stays null for the reader, so it is not mistaken for a failed stage.
        if (auto ok = row[5].integer()) item["ok"] = *ok != 0;
        else item["ok"] = nullptr;
        item["detail"] = text_or(row[6], nullptr);
        rows.push_back(std::move(item));
        return true;
      });
  return rows;
}

void ledger_prune(AppStore& store) {
  std::int64_t cutoff = as_sql_int(ledger_window_start(kLedgerKeepMs));
  // Both deletes run under one hold of the connection, but nothing here opens a transaction: if
  // the second fails, the rows removed by the first stay removed.
  std::int64_t removed = store.with_connection([&](Connection& db) {
    std::int64_t by_age = db.exec("DELETE FROM events WHERE ts < ?1", {cutoff}).value_or(0);
    // With 5200 rows left after the age cut, the 200 oldest go. Which of several rows sharing the
    // ts at the edge are kept is not fixed.
    std::int64_t by_count =
        db.exec("DELETE FROM events WHERE rowid NOT IN (SELECT rowid FROM events ORDER BY ts DESC LIMIT ?1)",
                {static_cast<std::int64_t>(kLedgerKeepRows)})
            .value_or(0);
    return by_age + by_count;
  });
  if (removed > 0) log::emit(log::Level::Debug, kTarget, "pruned lifecycle ledger", {log::F("removed", removed)});
}

// The window applies to the latest row alone: five sessions spread over ten days count when the
// last was 47 hours ago, and not when it was 49 hours ago.
void ledger_repeat_check(AppStore& store) {
  struct Repeat {
    std::string kind, id, stage;
    std::int64_t sessions;
  };
  std::vector<Repeat> repeats;
  (void)store.query_each(
      "SELECT subject_kind, COALESCE(subject_id, ''), stage, COUNT(DISTINCT session_id) AS n FROM events "
      "WHERE subject_id IS NOT NULL GROUP BY subject_kind, subject_id, stage "
      "HAVING n >= ?1 AND MAX(ts) >= ?2 ORDER BY n DESC",
      {kRepeatSessions, as_sql_int(ledger_window_start(kRepeatWindowMs))}, [&](const Row& row) {
        const std::string* kind = row[0].text();
        const std::string* id = row[1].text();
        const std::string* stage = row[2].text();
        auto n = row[3].integer();
        if (kind && id && stage && n) repeats.push_back({*kind, *id, *stage, *n});
        return true;
      });
  for (const Repeat& r : repeats)
    log::emit(log::Level::Warn, kTarget,
              fmt::format("ledger.repeat: this stage has re-run for the same object across {} sessions; it is "
                          "probably a repair that can never satisfy its own exit condition",
                          r.sessions),
              {log::F("subject", r.kind), log::F("id", r.id), log::F("stage", r.stage), log::F("sessions", r.sessions)});
}

void ledger_record_session_start(AppStore* store) {
  Json detail = Json::object();
  detail["version"] = diag::kAppVersion;
  detail["platform"] = "linux";
  detail["firstRun"] = diag::first_run_flag_set() && diag::first_run_flag();
  detail["uncleanPrevious"] = diag::previous_session_get().has_value();
  ledger_record(store, "app", std::nullopt, "session_start", true, std::move(detail));
}

}  // namespace qm::store
