#pragma once
// The match-ingestion page: one card per match of the account's in-game
// history, the counts by status, one page of 16 cards after filtering, the
// selected card, the copy-next walk, the copy session's counters and the
// rate-limit flag. Every call reads its inputs afresh; rows are listed by
// match id, newest first.
//
// The builder reads every match record and is handed an account resolved
// under the GameReader lock: its callers run on the blocking pool.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "history/progress.h"
#include "ingest/account.h"
#include "ingest/card.h"
#include "ingest/ingest_shared.h"
#include "ingest/sync_status.h"
#include "store/app_store.h"
#include "util/record_codec.h"

namespace qm::ingest {

inline constexpr std::uint32_t kCardsPerPage = 16;

struct IngestStatusCounts {
  std::uint32_t available = 0;
  std::uint32_t not_ingested = 0;
  std::uint32_t waiting = 0;
  std::uint32_t ingesting = 0;
  std::uint32_t unavailable = 0;
};

struct IngestSessionCounts {
  std::uint32_t copied = 0;
  std::uint32_t awaiting = 0;
  std::uint32_t processing = 0;
  std::uint32_t ingested = 0;
  std::uint32_t failed = 0;
};

// The walk of the "waiting" filter: the card copied last, the one to copy
// next, and how far along the session is.
struct IngestCopyNext {
  std::optional<IngestCard> copied;
  std::optional<IngestCard> next;
  std::uint32_t index = 0;
  std::uint32_t total = 0;
};

// The harvest's progress, then what the page adds to it.
struct IngestPageProgress : history::HistoryProgress {
  IngestSyncStatus backend;
  IngestStatusCounts counts;
  std::uint32_t canon_total = 0;
  bool game_limited = true;
};

// One page of cards after filtering; `index` counts from 1.
struct IngestPage {
  std::uint32_t index = 1;
  std::uint32_t pages = 1;
  std::optional<std::string> filter;  // null for "all"
  std::optional<std::vector<std::string>> modes;
  std::uint32_t total = 0;
  std::vector<IngestCard> cards;
};

// The reply, in this key order: account, progress, page, selected,
// copyNext, session, rateLimited.
struct IngestPageState {
  IngestAccount account;
  IngestPageProgress progress;
  IngestPage page;
  std::optional<IngestCard> selected;
  std::optional<IngestCopyNext> copy_next;
  IngestSessionCounts session;
  bool rate_limited = false;
};

const record::Codec& codec_for(record::Tag<IngestStatusCounts>);
const record::Codec& codec_for(record::Tag<IngestSessionCounts>);
const record::Codec& codec_for(record::Tag<IngestCopyNext>);
const record::Codec& codec_for(record::Tag<IngestPageProgress>);
const record::Codec& codec_for(record::Tag<IngestPage>);
const record::Codec& codec_for(record::Tag<IngestPageState>);

// Never fails: without a store or an account the state is empty. `page`
// counts from 1 (0 shows the first, a page beyond the last shows the last).
IngestPageState ingest_page_state_build(IngestShared& shared, const IngestAccount& account,
                                        std::uint32_t page, const std::optional<std::string>& filter,
                                        const std::optional<std::vector<std::string>>& modes,
                                        std::optional<MatchId> selected);

// The account's matches whose card status is `status` and whose mode label
// is in `modes` (when given), newest first.
std::vector<MatchId> ingest_needs_action_list(store::AppStore& store, AccountId account, std::string_view status,
                                              const std::set<MatchId>& owed,
                                              const std::optional<std::vector<std::string>>& modes);

}  // namespace qm::ingest
