/*
 * Leads the player through the matches that need opening in the game, one id at a time.
 * ingest_copy_next picks a match, records it as copied and reports how far the session has come;
 * ingest_copy_reset forgets the account's copies. ingest_mark_unavailable is the way out for a
 * match the game cannot fetch: it retires the record, and reports the change only if the record
 * really changed.
 */
#include "ingest/copy_session.h"

#include <algorithm>

#include "ingest/match_id_text.h"
#include "ingest/page_state.h"
#include "ingest/pause.h"
#include "matches/log_target.h"
#include "matches/match_status.h"
#include "matches/record_store.h"
#include "matches/stages.h"
#include "store/app_store.h"
#include "util/record_table.h"

namespace qm::ingest {
namespace {

constexpr std::string_view kUnavailableReason = "user reported the game cannot download this match";

// Without a chosen match the id is empty, which the codec writes as null.
IngestCopyReply copy_reply(std::optional<MatchId> chosen, std::size_t index, std::size_t total) {
  return {chosen ? std::optional(std::to_string(*chosen)) : std::nullopt, static_cast<std::uint32_t>(index),
          static_cast<std::uint32_t>(total)};
}

}  // namespace

const record::Codec& codec_for(record::Tag<IngestCopyReply>) {
  static const record::RecordCodec codec("IngestCopyReply",
                                         {
                                             record::required<&IngestCopyReply::match_id>("matchId"),
                                             record::required<&IngestCopyReply::index>("index"),
                                             record::required<&IngestCopyReply::total>("total"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

// A picked match may be one already copied, so the player can copy an id again. Bad id text and a
// match that no longer needs action return an error before anything is recorded.
Result<IngestCopyReply> ingest_copy_next(IngestShared& shared, std::optional<AccountId> account,
                              const std::optional<std::string>& match_id,
                              const std::optional<std::vector<std::string>>& modes) {
  if (!account) return Err(std::string(kNoAccountText));
  std::optional<MatchId> requested;
  if (match_id && !match_id->empty()) requested = TRY(match_id_from_text(*match_id));

  // Taken before ingest_copy_record adds the choice; the counts below rely on the set as it was
  // before this copy.
  const std::set<MatchId> copied = ingest_pause_queue_snapshot(shared, *account);
  std::vector<MatchId> waiting;
  if (store::AppStore* store = shared.work.store())
    waiting = ingest_needs_action_list(*store, *account, "waiting", copied, modes);

  MatchId chosen = 0;
  if (requested) {
    const bool listed = std::find(waiting.begin(), waiting.end(), *requested) != waiting.end();
    if (!listed && !copied.contains(*requested)) return Err(std::string(kNoLongerNeedsActionText));
    chosen = *requested;
  } else if (waiting.empty()) {
    // Nothing is left to copy, so index equals total and the session shows as complete.
    return copy_reply(std::nullopt, copied.size(), copied.size());
  } else {
    chosen = waiting.front();
  }

  // With 2 copied and 3 waiting, a new choice gives index 3, others 2 and total 5. Copying one of
  // the 2 again gives index 2, others 3 and the same total 5.
  const std::size_t index = copied.size() + (copied.contains(chosen) ? 0 : 1);
  // Counted instead of taking size minus one, because a match copied again need not be in
  // `waiting`.
  const std::size_t others = static_cast<std::size_t>(std::count_if(
      waiting.begin(), waiting.end(), [chosen](MatchId id) { return id != chosen; }));
  ingest_copy_record(shared, *account, chosen);
  return copy_reply(chosen, index, index + others);
}

bool ingest_copy_reset(IngestShared& shared, std::optional<AccountId> account) {
  if (!account) return false;
  ingest_copy_reset_account(shared, *account);
  return true;
}

// Returns false without a store, when the update fails and when the record refuses the change; an
// error is kept for bad id text.
Result<bool> ingest_mark_unavailable(const matches::MatchWork& work, std::string_view match_id_text) {
  const MatchId match_id = TRY(match_id_from_text(match_id_text));
  const std::string id_text = std::to_string(match_id);
  store::AppStore* store = work.store.get();
  if (!store) return false;
  // The check and the change happen under one hold of the store, so a match
  // the backend confirmed meanwhile is never retired.
  auto retired = matches::match_record_update(*store, id_text, [](Json& record) {
    if (!record.is_object()) return false;
    // A missing status, or one that is not text, does not count as available, so such a record is
    // retired. The type is tested first because reading a non-string as text would throw.
    auto status = record.find("status");
    if (status != record.end() && status->is_string() && status->get<std::string>() == "available") return false;
    record["status"] = "unavailable";
    record["isIngested"] = false;
    return true;
  });
  // The log line, the ledger stage and the status event come after this test, so none of them
  // reports a retirement that did not happen.
  if (!retired || !*retired) return false;
  log::info(matches::kMatchesTarget, "match {}: retired to `unavailable` ({})", id_text, kUnavailableReason);
  matches::ledger_match_stage(work, match_id, "unavailable", true, Json{{"reason", kUnavailableReason}});
  matches::match_status_emit(work.status, id_text, "unavailable");
  return true;
}

}  // namespace qm::ingest
