/*
 * Passes on what a finished match gained: an event to listeners, salts into the stored record, and
 * the details upload to the worker pool. Salts and bans both end in the same upload helper, while
 * paths stop at the event and the completeness update.
 */
#include "matches/enrichment_events.h"

#include <optional>
#include <string>

#include "matches/availability.h"
#include "matches/setters.h"
#include "matches/uploads.h"
#include "store/app_store.h"
#include "util/worker_pool.h"

namespace qm::matches {
namespace {

std::optional<std::string> text_unless_zero(std::uint32_t value) {
  if (value == 0) return std::nullopt;
  return std::to_string(value);
}

// Zero means missing here too, so the merge gets an empty optional instead of a real 0.
std::optional<std::int64_t> number_unless_zero(std::uint32_t value) {
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace

void match_enriched_emit(const MatchWork& work, std::uint64_t match_id, Enrichment what) {
  work.enriched(MatchEnriched{std::to_string(match_id), what});
  match_record_sync_completeness(work, match_id);
  if (what == Enrichment::bans) match_details_upload_spawn(work, match_id);
}

void match_details_followup(const MatchWork& work, std::uint64_t match_id, const MatchSalts& salts) {
  // Only a present flag of exactly 1 passes; any other non-zero value is ignored like 0.
  if (salts.present != 1 || salts.cluster == 0 || match_id == 0) return;
  auto store = work.store;
  if (!store) return;
  const SaltsUpdate update{std::to_string(salts.cluster), text_unless_zero(salts.metadata_salt),
                           text_unless_zero(salts.replay_salt), number_unless_zero(salts.valid_through),
                           number_unless_zero(salts.processing_through)};
  (void)match_record_merge_salts(*store, std::to_string(match_id), update);
  match_details_upload_spawn(work, match_id);
}

void match_details_upload_spawn(const MatchWork& work, std::uint64_t match_id) {
  // The job holds its own copies of the work and the id, because it can run after the caller's
  // references are gone. The upload's result is dropped.
  pool_post([work, match_id] { (void)match_details_upload(work, match_id); });
}

}  // namespace qm::matches
