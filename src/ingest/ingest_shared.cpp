/*
 * Small reads and changes of the shared ingest state, each done whole under its lock. Handing out
 * a match fills the owed set and the last copied id together; the snapshot and the lookups return
 * copies, so callers hold nothing of the state afterwards.
 */
#include "ingest/ingest_shared.h"

namespace qm::ingest {

void ingest_sync_stamp(InstantMap& instants, AccountId account, MonoTime instant) { instants[account] = instant; }

void ingest_copy_record(IngestShared& shared, AccountId account, MatchId match_id) {
  shared.state.with([&](IngestState& state) {
    // Owed is a set, so a match handed out twice stays one pair.
    state.owed.emplace(account, match_id);
    state.last_copied[account] = match_id;
  });
}

void ingest_copy_reset_account(IngestShared& shared, AccountId account) {
  shared.state.with([&](IngestState& state) {
    std::erase_if(state.owed, [account](const auto& pair) { return pair.first == account; });
    state.last_copied.erase(account);
  });
}

std::optional<MatchId> ingest_last_copied(IngestShared& shared, AccountId account) {
  return shared.state.with([&](const IngestState& state) -> std::optional<MatchId> {
    auto it = state.last_copied.find(account);
    if (it == state.last_copied.end()) return std::nullopt;
    return it->second;
  });
}

std::set<MatchId> ingest_pause_queue_snapshot(IngestShared& shared, AccountId account) {
  return shared.state.with([&](const IngestState& state) {
    std::set<MatchId> ids;
    // Pairs sort by account first: with (1,9), (2,5), (2,7) and (3,1), account 2 starts at (2,5)
    // and stops at (3,1).
    for (auto it = state.owed.lower_bound({account, 0}); it != state.owed.end() && it->first == account; ++it)
      ids.insert(it->second);
    return ids;
  });
}

bool ingest_account_paused(IngestShared& shared, AccountId account) {
  return shared.state.with([&](const IngestState& state) {
    auto it = state.pauses.find(account);
    return it != state.pauses.end() && it->second.paused;
  });
}

}  // namespace qm::ingest
