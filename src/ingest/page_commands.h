#pragma once
// What the ingestion page's opening and closing do: the history worker is
// told, an opening asks for an id sync (at most once a minute per account)
// and writes one line summing up the page.
#include <memory>
#include "reader/reader.h"

#include "history/manager.h"
#include "ingest/page_state.h"

namespace qm::ingest {

// Blocking when `open`: resolves the account and reads every record; the id
// sync it may start keeps `shared` while it runs.
void ingest_page_active(const std::shared_ptr<IngestShared>& shared, history::HistoryManager& manager,
                        reader::GameReader& reader, bool open);

// The page's summary line without its prefix: "account 123 (live, mismatch):
// 4 canon rows / 1 pages, complete=false, quillmarsh ids 2; available=1 ...".
std::string ingest_page_summary(const IngestPageState& state);

}  // namespace qm::ingest
