/*
 * Handles the tick that carries a match's end, in a fixed order: announce it, finalize the played
 * match, then start the post-game worker if the game's module base is still known. Ticks without
 * an end return at once.
 */
#include "poller/match_end.h"

#include "matches/finalize.h"
#include "matches/match_work.h"
#include "poller/poller_log.h"
#include "poller/postmatch_worker.h"
#include "util/record_table.h"

namespace qm::poller {

const record::Codec& codec_for(record::Tag<MatchEnded>) {
  static const record::RecordCodec codec("MatchEnded",
                                         {
                                             record::required<&MatchEnded::match_id>("match_id"),
                                             record::required<&MatchEnded::cluster_id>("cluster_id"),
                                             record::required<&MatchEnded::metadata_salt>("metadata_salt"),
                                             record::required<&MatchEnded::replay_salt>("replay_salt"),
                                             record::required<&MatchEnded::meta_url>("meta_url"),
                                         },
                                         {.positional = false});
  return codec;
}

void match_end_step(PollerContext& context, const reader::LiveTick& tick) {
  if (!tick.match_end) return;
  const reader::MatchEnd& end = *tick.match_end;
  // The announced id comes from the reader, while the finalizing and the worker below use the id
  // in the tick's own record.
  const std::uint64_t event_id = context.reader->match_end_event_id();
  log::info(kPollerTarget, "match_ended: match_id={} cid=None mid=None", event_id);
  // Only the id is set here; the other fields keep their defaults.
  context.events.match_ended(MatchEnded{.match_id = std::to_string(event_id)});

  // Done before the base is checked, so the match is finalized even when no worker can start.
  matches::match_finalize_played(context.postmatch.matches, tick, end.match_id, *context.clock);

  // The reader may have been reset since the tick: then no worker starts.
  const std::optional<std::uint64_t> client_base = context.reader->view().game.client_base;
  if (!client_base) return;
  if (context.postmatch_spawn) context.postmatch_spawn(context.postmatch, end.pid, *client_base, end.match_id);
}

}  // namespace qm::poller
