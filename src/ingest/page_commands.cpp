/*
 * Reacts to the ingestion page being opened or closed. Both store the flag and message the history
 * worker; an opening goes on to request an id sync for the client's account, then builds the page
 * state once just to log its summary. The account in the log is resolved separately from the one
 * synced.
 */
#include "ingest/page_commands.h"

#include <fmt/format.h>

#include "ingest/account.h"
#include "ingest/id_sync.h"
#include "ingest/ingest_log.h"

namespace qm::ingest {

std::string ingest_page_summary(const IngestPageState& state) {
  const IngestAccount& account = state.account;
  const IngestPageProgress& progress = state.progress;
  const IngestStatusCounts& counts = progress.counts;
  // An empty account id prints as "-", so an unresolved account still gives a readable line.
  return fmt::format(
      "account {} ({}{}): {} canon rows / {} pages, complete={}, quillmarsh ids {}; available={} not_ingested={} "
      "waiting={} ingesting={} unavailable={}",
      account.account_id.empty() ? "-" : account.account_id, account.source, account.mismatch ? ", mismatch" : "",
      progress.canon_total, state.page.pages, progress.complete, progress.backend.total, counts.available,
      counts.not_ingested,
      counts.waiting, counts.ingesting, counts.unavailable);
}

void ingest_page_active(const std::shared_ptr<IngestShared>& shared, history::HistoryManager& manager,
                        reader::GameReader& reader, bool open) {
  manager.page_open = open;
  // A worker that has ended takes no more messages; the page does not care.
  (void)manager.commands.send(history::HistoryMsg::PageActive{open});
  if (!open) return;
  store::AppStore* store = shared->work.store();
  if (auto client = ingest_client_account(store)) (void)ingest_sync_request(shared, *client, SyncRequest::PageOpen);
  // The summary's status counts cover every row, so page 1 without filter, modes or selection is
  // enough.
  const IngestPageState state = ingest_page_state_build(*shared, ingest_resolve_account(store, reader), 1,
                                                        std::nullopt, std::nullopt, std::nullopt);
  log::info(kIngestTarget, "ingest page: {}", ingest_page_summary(state));
}

}  // namespace qm::ingest
