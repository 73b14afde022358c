#pragma once
// The id sync: one "ingest-sync" thread at a time in the whole process
// downloads an account's two id lists (see id_lists.h), stores them and
// tells the interface through `history_sync` at its start and its end.
#include <memory>

#include "ingest/ingest_shared.h"

namespace qm::ingest {

// Starts a sync of the account unless one (of any account) runs; a second
// request is dropped, not queued. Does not wait for the thread, which keeps
// `shared` while it runs.
void ingest_sync_spawn(const std::shared_ptr<IngestShared>& shared, AccountId account);

// The body of the "ingest-sync" thread: one pass for the account, ending
// with the sync flag cleared and the final status published.
void ingest_id_sync(IngestShared& shared, AccountId account);

// A page open asks at most once a minute per account; an explicit request
// (the sync button, the pause resume) always asks. Either way the request
// instant is stamped before the spawn. True when a spawn was asked for.
enum class SyncRequest { PageOpen, Explicit };
bool ingest_sync_request(const std::shared_ptr<IngestShared>& shared, AccountId account, SyncRequest kind);

}  // namespace qm::ingest
