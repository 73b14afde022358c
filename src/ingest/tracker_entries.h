#pragma once
// What the ingestion page needs of each match record: its status, stage
// flags, scores and whether the player won.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ingest/ingest_shared.h"
#include "store/app_store.h"
#include "util/json.h"

namespace qm::ingest {

struct IngestTrackerEntry {
  std::string status;  // the record's text `status`, else empty
  Json stages;         // the seven stage flags, false unless a bool true
  bool needs_history_open = false;
  std::optional<double> mvp_score;  // a number other than 0
  std::optional<std::int64_t> global_rank;
  std::optional<std::int64_t> average_rank;
  std::optional<bool> won;
};

using TrackerEntries = std::unordered_map<MatchId, IngestTrackerEntry>;

// One entry per record whose `matchId` is a decimal text (an optional "+");
// other values are skipped. A later record of the same id replaces an
// earlier one.
TrackerEntries ingest_tracker_entries_load(const std::vector<Json>& records);

// The same rule over record texts, read without building each record;
// `each_text` hands every text to its argument and says whether the read
// succeeded (nothing when it did not). Texts that do not parse are skipped.
std::optional<TrackerEntries> ingest_tracker_entries_from_texts(
    const std::function<bool(const std::function<void(std::string_view)>&)>& each_text);

// Every stored record (SELECT data FROM match_history), read afresh; no
// entries when the read fails.
TrackerEntries ingest_tracker_entries_read(store::AppStore& store);

// A number as a whole number: truncated toward zero, NaN as 0, values
// beyond the 64-bit range at its ends.
std::int64_t saturating_int64(double value);

}  // namespace qm::ingest
