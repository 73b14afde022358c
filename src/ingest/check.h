#pragma once
// The ingest check: one "ingest-check" thread at a time in the whole process
// goes over the account's "not_ingested" matches and tries, cheapest first,
// to get each onto the product backend without the player: the cached
// metadata, else a populate from the public match-data service, else the
// match is flagged for the game's own match history.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "reader/reader.h"
#include "ingest/check_status.h"
#include "ingest/ingest_shared.h"
#include "util/event.h"
#include "util/result.h"

namespace qm::ingest {

inline constexpr Event<IngestCheckStatus> kIngestCheckEvent{"ingest_check"};
inline constexpr std::string_view kCheckNotStartedText = "Could not start the check. Try again.";

// Starts a check of the account, on a thread of `shared` that keeps it: the
// status to answer at once (a check already running answers its last status
// and starts nothing); the no-account text, or the text of a thread that
// could not start.
Result<IngestCheckStatus> ingest_check_all(const std::shared_ptr<IngestShared>& shared,
                                           std::optional<AccountId> account);
// The same, resolving the account first (blocking pool: takes the reader lock).
Result<IngestCheckStatus> ingest_check_all(const std::shared_ptr<IngestShared>& shared, reader::GameReader& reader);

// The body of the thread, for the matches of `ids` in order.
void ingest_check_run(IngestShared& shared, AccountId account, const std::vector<MatchId>& ids);

// The last status, `running` as the flag says now.
IngestCheckStatus ingest_check_get(IngestShared& shared);

// Asks a running check to stop after its current match; false when none runs.
bool ingest_check_cancel(IngestShared& shared);

// Stores the status as the last one, then sends it as `ingest_check`.
void ingest_check_emit(IngestShared& shared, const IngestCheckStatus& status);

// Asks the backend to build the match from the public service, then reads
// it back and merges it: true when the record is confirmed available.
Result<bool> ingest_populate(const matches::MatchWork& work, MatchId match_id);

}  // namespace qm::ingest
