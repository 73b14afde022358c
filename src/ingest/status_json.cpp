/*
 * Builds the JSON objects for the id-sync status and the check status as literals, copying the
 * fields one to one with no shared state.
 */
#include "ingest/check_status.h"
#include "ingest/sync_status.h"

namespace qm::ingest {

// A missing `error` becomes an explicit null rather than a dropped key, so the object has the same
// nine keys whether or not there is an error text.
Json ingest_sync_status_to_json(const IngestSyncStatus& status) {
  return Json{{"accountId", status.account_id},
              {"total", status.total},
              {"added", status.added},
              {"syncedAt", status.synced_at},
              {"ok", status.ok},
              {"error", status.error ? Json(*status.error) : Json(nullptr)},
              {"running", status.running},
              {"communityTotal", status.community_total},
              {"communityOk", status.community_ok}};
}

Json ingest_check_status_to_json(const IngestCheckStatus& status) {
  return Json{{"accountId", status.account_id}, {"running", status.running},   {"cancelled", status.cancelled},
              {"total", status.total},          {"done", status.done},         {"found", status.found},
              {"ingested", status.ingested},    {"needsAction", status.needs_action}, {"failed", status.failed},
              {"startedAt", status.started_at}, {"finishedAt", status.finished_at}};
}

}  // namespace qm::ingest
