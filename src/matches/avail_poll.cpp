/*
 * Waits for the backend to have a match's data, asking again after a pause until the stored record
 * is filled, no longer needs it, or the deadline passes. match_avail_poll_spawn claims the match
 * id and starts a thread, which runs match_avail_poll, which repeats poll_round.
 */
#include "matches/avail_poll.h"

#include <memory>
#include <string>

#include <fmt/format.h>

#include "backend/request.h"
#include "backend/response_cache.h"
#include "matches/availability.h"
#include "matches/log_target.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "matches/tracking.h"
#include "store/app_store.h"
#include "util/json_depth.h"
#include "util/owned_threads.h"

namespace qm::matches {
namespace {

// End covers success as well as a record that is gone or needs no data.
enum class Round { Continue, End };

// One round of the poll: nothing more to wait for, or ask again later.
Round poll_round(const MatchWork& work, std::uint64_t match_id, const std::string& path) {
  auto store = work.store;
  if (!store) return Round::End;
  auto record = match_record_load(*store, std::to_string(match_id));
  // The record is loaded anew in each round, so one that was removed or completed elsewhere ends
  // the poll before another request.
  if (!record || !record->is_object()) return Round::End;
  auto status = json_string(*record, "status");
  if (!status || *status == "available") return Round::End;

  // Failed requests and unreadable replies only mean "not yet".
  auto reply = backend::backend_request("GET", path, std::nullopt, true);
  if (!reply) return Round::Continue;
  auto parsed = json_parse_untrusted(*reply);
  if (!parsed || !match_record_merge_backend(work, match_id, *parsed)) return Round::Continue;
  // The raw reply is cached only after the merge accepted it; a reply that failed to merge is
  // asked for again.
  backend::response_cache_store_get(match_id, *reply);
  return Round::End;
}

std::int64_t stored_at_of(const MatchWork& work, std::uint64_t match_id) {
  auto store = work.store;
  if (!store) return 0;
  auto record = match_record_load(*store, std::to_string(match_id));
  if (!record) return 0;
  return json_integer_id(json_member(*record, "storedAt")).value_or(0);
}

}  // namespace

void match_avail_poll(const MatchWork& work, std::uint64_t match_id) {
  const MatchTracking& tracking = work.tracking();
  const MonoTime deadline = tracking.clock().mono() + kAvailPollDeadline;
  const std::string path = fmt::format("/match/{}?version=3", match_id);
  while (poll_round(work, match_id, path) == Round::Continue) {
    // The deadline is checked after a round, so at least one round is run, and one more follows a
    // pause that crosses the deadline.
    if (tracking.clock().mono() < deadline) {
      tracking.sleep(kAvailPollPause);
      if (this_thread_stop_requested()) return;
      continue;
    }
    if (match_record_retire_if_stale(work, match_id, stored_at_of(work, match_id))) return;
    log::info(kMatchesTarget, "match {}: Quillmarsh availability poll timed out (will re-sweep on next launch)",
              match_id);
    return;
  }
}

void match_avail_poll_spawn(const MatchWork& work, std::uint64_t match_id) {
  if (match_id == 0) return;
  // An empty claim means that a poll for this match already holds the id.
  auto claim = work.tracking().avail_inflight().claim(match_id);
  if (!claim) return;
  // The claim rides with the thread's body: it frees the id when the poll
  // ends, by a fault as well, and at once when the thread never starts.
  auto held = std::make_shared<InflightSet::Claim>(std::move(*claim));
  claim.reset();
  auto started =
      work.tracking().threads().start(fmt::format("match-avail-{}", match_id), [work, match_id, held]() mutable {
        // Moving the claim into a local frees the id when the body ends, even if the thread's
        // callable is kept longer.
        InflightSet::Claim mine = std::move(*held);
        match_avail_poll(work, match_id);
      });
  if (!started)
    log::warn(kMatchesTarget, "match {}: availability poll could not start: {}", match_id, started.error());
}

}  // namespace qm::matches
