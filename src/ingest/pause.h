#pragma once
// The rate-limit pause of the match-ingestion page. When the interface
// reports a rate limit, the account's copied matches that have not settled
// become its drain; the poller's pause step keeps watching them and, after
// 180 s without progress (or at resume), sends what is left back to Needs
// Action. The pauses survive restarts through their setting.
//
// A match is settled when its record's `status` is "available" or
// "unavailable". Records are looked at only while the IngestShared mutex
// is not held.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "ingest/ingest_shared.h"
#include "store/app_store.h"
#include "util/result.h"

namespace qm::ingest {

inline constexpr std::string_view kNoAccountText = "Sign in or launch Deadlock first.";

// Loads the setting into the shared state once per process.
void ingest_pause_restore(IngestShared& shared);

// Writes the records into the setting; failures are logged. The caller holds
// the IngestShared mutex.
void ingest_pause_persist(store::AppStore& store, const std::map<AccountId, PauseRecord>& pauses);

bool ingest_match_settled(store::AppStore& store, MatchId match_id);

// Walks `ids` from `position` and returns the next unsettled id, leaving
// `position` after it; nothing at the end.
std::optional<MatchId> ingest_pause_first_unsettled(const std::vector<MatchId>& ids, std::size_t& position,
                                                    store::AppStore& store);

// The unsettled ids of `ids`, ascending.
std::vector<MatchId> ingest_pause_pending_ids(const std::set<MatchId>& ids, store::AppStore& store);

// Sends the account's drain back to Needs Action and returns it; `paused`
// keeps its value. Empty when the account has no record or drain.
std::vector<MatchId> ingest_pause_drain(IngestShared& shared, AccountId account);

// The work of the pause and resume commands for an already resolved
// account: true, or the no-account text. A resume starts an id sync, which
// keeps `shared` while it runs.
Result<bool> ingest_rate_limit_pause(IngestShared& shared, std::optional<AccountId> account);
Result<bool> ingest_rate_limit_resume(const std::shared_ptr<IngestShared>& shared, std::optional<AccountId> account);

// The poller's step on every attached pass: at most every 5 s, shortens the
// drains to their unsettled ids and drains those stalled for 180 s.
void ingest_pause_tick(IngestShared& shared);

}  // namespace qm::ingest
