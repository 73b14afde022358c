/*
 * Runs one match's ingest again on request, first putting a match retired as `unavailable` back to
 * `played`. The id text is parsed, the record's status is looked up in the store, and only a match
 * with a status goes on to the runner. The shorter overload passes the same ingest as the page's
 * button.
 */
#include "ingest/ingest_retry.h"

#include <string>

#include "ingest/ingest_log.h"
#include "ingest/ingest_match.h"
#include "matches/match_status.h"
#include "matches/record_store.h"
#include "matches/setters.h"
#include "store/app_store.h"
#include "util/decimal.h"

namespace qm::ingest {
namespace {

// A retired match becomes `played` again; a store that fails leaves it as
// it was, and the retry goes on regardless.
void unretire(const matches::MatchWork& work, store::AppStore& store, std::string_view match_id_text,
              std::uint64_t match_id) {
  auto stored = matches::match_record_set_status(store, match_id_text, "played");
  // The event follows only a store that reports the change, so listeners hear `played` after the
  // record has it.
  if (!stored || !*stored) return;
  log::info(kIngestTarget, "match {}: un-retired from `unavailable` for a manual retry", match_id);
  matches::match_status_emit(work.status, match_id_text, "played");
}

}  // namespace

Result<IngestMatchReply> ingest_retry(IngestShared& shared, reader::GameReader& reader, std::string_view match_id_text,
                                      const IngestMatchRunner& run) {
  const auto match_id = parse_unsigned_decimal(match_id_text);
  if (!match_id) return Err("invalid match_id: " + std::string(match_id_text));

  store::AppStore* store = shared.work.store();
  const auto record = store ? matches::match_record_load(*store, match_id_text) : std::nullopt;
  const auto status = record && record->is_object() ? json_string(*record, "status") : std::nullopt;
  // No store, no record, a record that is no object and one without a status all end here.
  if (!status) return Err(std::string(kNotTrackedText));
  // A status can only have come from the store, so the pointer is non-null here.
  if (*status == "unavailable") unretire(shared.work.matches, *store, match_id_text, *match_id);
  return run(shared, reader, match_id_text);
}

Result<IngestMatchReply> ingest_retry(IngestShared& shared, reader::GameReader& reader,
                                      std::string_view match_id_text) {
  return ingest_retry(shared, reader, match_id_text, ingest_match_run);
}

}  // namespace qm::ingest
