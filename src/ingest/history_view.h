#pragma once
// What the ingestion page reads of the in-game history harvest: its
// progress document, the completion flag, the page-open and awaiting-
// evidence flags of the history manager, and the canon list (the account's
// match ids in the order the game lists them). The application fills these
// from the history subsystem; an empty slot reads as no history manager.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "history/progress.h"
#include "ingest/ingest_shared.h"
#include "store/app_store.h"

namespace qm::ingest {

// The harvest's modes as the progress document names them.
enum class HistoryMode { Backfill = 0, Assisted = 1, Dormant = 2 };

struct CanonList {
  AccountId account = 0;
  std::vector<MatchId> ids;
};

struct IngestHistoryView {
  // The harvest's progress for the account in the given mode.
  std::function<history::HistoryProgress(store::AppStore&, AccountId, HistoryMode, bool awaiting_evidence)> progress;
  // The account's history has been read to its end.
  std::function<bool(store::AppStore&, AccountId)> complete;
  // The history manager's flags and canon list, each read under its lock.
  std::function<bool()> page_open;
  std::function<bool()> awaiting_evidence;
  std::function<std::optional<CanonList>()> canon;
};

}  // namespace qm::ingest
