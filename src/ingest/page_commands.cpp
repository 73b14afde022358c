#include "ingest/page_commands.h"

#include <fmt/format.h>

#include "ingest/account.h"
#include "ingest/id_sync.h"
#include "ingest/ingest_log.h"
#include "util/json.h"

namespace qm::ingest {

std::string ingest_page_summary(const IngestPageState& state) {
  const IngestAccount& account = state.account;
  const Json& progress = state.progress;
  const bool complete = json_bool(progress, "complete").value_or(false);
  const IngestStatusCounts& counts = state.counts;
  return fmt::format(
      "account {} ({}{}): {} canon rows / {} pages, complete={}, quillmarsh ids {}; available={} not_ingested={} "
      "waiting={} ingesting={} unavailable={}",
      account.account_id.empty() ? "-" : account.account_id, account.source, account.mismatch ? ", mismatch" : "",
      state.canon_total, state.pages, complete, state.backend.total, counts.available, counts.not_ingested,
      counts.waiting, counts.ingesting, counts.unavailable);
}

void ingest_page_active(const shell::AppHandle& app, history::HistoryManager& manager, reader::GameReader& reader,
                        bool open) {
  manager.page_open = open;
  // A worker that has ended takes no more messages; the page does not care.
  (void)manager.commands.send(history::HistoryMsg::PageActive{open});
  if (!open) return;
  if (auto client = ingest_client_account(app)) (void)ingest_sync_request(app, *client, SyncRequest::PageOpen);
  const IngestPageState state =
      ingest_page_state_build(app, ingest_resolve_account(app, reader), 1, std::nullopt, std::nullopt, std::nullopt);
  log::info(kIngestTarget, "ingest page: {}", ingest_page_summary(state));
}

Json history_progress_get(const history::HistoryManager& manager) {
  return history::history_progress_to_json(manager.last_progress().value_or(history::HistoryProgress{}));
}

}  // namespace qm::ingest
