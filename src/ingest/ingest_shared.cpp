#include "ingest/ingest_shared.h"

namespace qm::ingest {

std::shared_ptr<IngestShared> ingest_shared(const shell::AppHandle& app) {
  if (auto shared = app.state<IngestShared>()) return shared;
  // Two first users may race here; managed state keeps the first object.
  (void)app.manage(std::make_shared<IngestShared>());
  return app.state<IngestShared>();
}

void ingest_sync_stamp(InstantMap& instants, AccountId account, MonoTime instant) { instants[account] = instant; }

void ingest_copy_record(IngestShared& shared, AccountId account, MatchId match_id) {
  std::lock_guard lock(shared.mutex);
  shared.owed.emplace(account, match_id);
  shared.last_copied[account] = match_id;
}

void ingest_copy_reset_account(IngestShared& shared, AccountId account) {
  std::lock_guard lock(shared.mutex);
  std::erase_if(shared.owed, [account](const auto& pair) { return pair.first == account; });
  shared.last_copied.erase(account);
}

std::optional<MatchId> ingest_last_copied(IngestShared& shared, AccountId account) {
  std::lock_guard lock(shared.mutex);
  auto it = shared.last_copied.find(account);
  if (it == shared.last_copied.end()) return std::nullopt;
  return it->second;
}

std::set<MatchId> ingest_pause_queue_snapshot(IngestShared& shared, AccountId account) {
  std::lock_guard lock(shared.mutex);
  std::set<MatchId> ids;
  for (auto it = shared.owed.lower_bound({account, 0}); it != shared.owed.end() && it->first == account; ++it)
    ids.insert(it->second);
  return ids;
}

bool ingest_account_paused(IngestShared& shared, AccountId account) {
  std::lock_guard lock(shared.mutex);
  auto it = shared.pauses.find(account);
  return it != shared.pauses.end() && it->second.paused;
}

}  // namespace qm::ingest
