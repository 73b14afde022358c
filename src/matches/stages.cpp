/*
 * Raises a flag in a match's stored record and announces it, and writes ledger rows for a match.
 * The two are independent: marking a stage adds no ledger row, and a ledger row changes no record.
 */
#include "matches/stages.h"

#include <string>

#include "store/ledger.h"
#include "matches/match_status.h"
#include "matches/record_store.h"
#include "store/app_store.h"

namespace qm::matches {

void match_record_mark_stage(const MatchWork& work, std::uint64_t match_id, std::string_view flag) {
  auto store = work.store;
  if (!store) return;
  const std::string id = std::to_string(match_id);
  std::string status;
  // The status is copied inside the update, so the event carries the one from the very record that
  // got the flag. Returning false for a raised flag keeps a repeated call from sending a second
  // event.
  auto stored = match_record_update(*store, id, [&](Json& record) {
    if (!record.is_object()) return false;
    if (json_bool(record, flag) == true) return false;
    record[std::string(flag)] = true;
    status = match_record_status_text(record);
    return true;
  });
  if (!stored || !*stored) return;
  match_status_emit(work.status, id, status, flag);
}

void ledger_match_stage(const MatchWork& work, std::uint64_t match_id, std::string_view stage, bool ok,
                        std::optional<Json> detail) {
  auto store = work.store;
  store::ledger_record(store.get(), "match", std::to_string(match_id), stage, ok, std::move(detail));
}

}  // namespace qm::matches
