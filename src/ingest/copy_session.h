#pragma once
// The copy/paste walk of the ingestion page: the player copies one waiting
// match at a time, pastes it into the game, and the program captures what
// the game downloads. The walk goes down the waiting list newest first;
// what was handed out stays in the session until it is reset.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/ingest_shared.h"
#include "matches/match_work.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::ingest {

inline constexpr std::string_view kNoLongerNeedsActionText = "That match no longer needs action.";

// The match handed out, null when none is left to copy; `index` counts the
// session's matches including this one and `total` adds those still
// waiting.
struct IngestCopyReply {
  std::optional<std::string> match_id;
  std::uint32_t index = 0;
  std::uint32_t total = 0;
};
const record::Codec& codec_for(record::Tag<IngestCopyReply>);

// The next match to copy for the account. `match_id` asks for one match
// (absent or empty asks for the newest waiting one); `modes` keeps only rows
// with one of those labels. Rejects without an account, with an id that
// does not parse, and with a requested match neither waiting nor handed out
// before.
Result<IngestCopyReply> ingest_copy_next(IngestShared& shared, std::optional<AccountId> account,
                              const std::optional<std::string>& match_id,
                              const std::optional<std::vector<std::string>>& modes);

// Forgets the account's session; false without an account.
bool ingest_copy_reset(IngestShared& shared, std::optional<AccountId> account);

// Retires a match the game cannot download to "unavailable": false without
// a record, for a match the backend holds ("available") and when the store
// refuses; an id that does not parse is rejected.
Result<bool> ingest_mark_unavailable(const matches::MatchWork& work, std::string_view match_id_text);

}  // namespace qm::ingest
