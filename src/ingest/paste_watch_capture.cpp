/*
 * Turns the hits of a paste watch into stored and sent matches. The watch thread captures metadata
 * for one hit after another, then each captured match is ingested on a thread of its own. Neither
 * function touches the owed set, so a match that fails stays owed for a later watch while its
 * record is unsettled.
 */
#include <fmt/format.h>

#include "ingest/ingest_log.h"
#include "ingest/paste_watch.h"
#include "matches/enrich.h"
#include "matches/in_game_history_record.h"
#include "matches/metadata_ingest.h"
#include "matches/record_store.h"

namespace qm::ingest {
namespace {

// Why a capture gave no match: its own `error` text, else the general one.
std::string capture_failure(const Json& answer) {
  if (answer.is_object()) {
    if (auto error = json_string(answer, "error")) return std::string(*error);
  }
  return "metadata capture failed";
}

}  // namespace

std::vector<CapturedMatch> paste_watch_capture(const PasteWatchJob& job, std::span<const OwedPair> hits,
                                               const PasteWatchOps& ops) {
  std::vector<CapturedMatch> captured;
  for (const auto& [account, match_id] : hits) {
    Json answer = ops.capture(job.pid, job.client_base, match_id);
    // `match_info` alone marks success, so an answer that also carries `error` still counts. The
    // answer is moved into the list, and the `continue` keeps the warning below from reading it
    // afterwards.
    if (answer.is_object() && answer.contains("match_info")) {
      captured.push_back({match_id, account, std::move(answer)});
      continue;
    }
    log::warn(kIngestTarget, "paste watch: match {} is resident but not captured: {}", match_id,
              capture_failure(answer));
  }
  return captured;
}

void paste_watch_ingest(const CapturedMatch& match, MonoTime watch_start, const matches::MatchWork& work,
                        const Clock& clock) {
  // The watch knows neither the cluster nor the salt of the match.
  if (!matches::match_record_exists(*work.store, std::to_string(match.match_id)))
    (void)matches::match_record_from_in_game_history(work, match.match_id, 0, 0, true, match.account);
  matches::match_record_enrich_from_metadata(work, match.match_id, match.metadata);
  // The local record comes before the send, so after a failure the next attempt finds the record
  // already there and does not create it twice.
  if (!matches::match_metadata_ingest(work, match.match_id, match.metadata)) {
    log::warn(kIngestTarget, "paste watch: match {} captured but the Quillmarsh ingest failed; will retry",
              match.match_id);
    return;
  }
  log::info(kIngestTarget, "paste watch: match {} found in memory and ingested ({}s after the probe began)",
            match.match_id, paste_watch_seconds_text(clock.mono() - watch_start));
}

}  // namespace qm::ingest
