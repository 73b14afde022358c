#pragma once
// The quest document as a record: the backend's for a signed-in account,
// the one evaluated on this machine otherwise, and the initial one before
// either. The members the interface reads are typed and checked; whatever
// else the backend sends is kept and written back where it came, so the
// page receives the backend's document whole.
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/record_codec.h"
#include "util/record_json_kinds.h"
#include "util/record_rest.h"
#include "util/result.h"

namespace qm::quests {

using record::JsonNumber;

// One step of a tiered quest.
struct QuestTier {
  std::optional<JsonNumber> threshold;
  std::optional<JsonNumber> essence;
  record::Rest rest;
};

// What a quest's last claim gave.
struct QuestClaimNote {
  std::optional<std::string> title;
  std::optional<JsonNumber> essence;
  record::Rest rest;
};

struct Quest {
  std::string quest_id;
  std::optional<std::string> period;  // "daily", "weekly" or "hidden"
  std::optional<std::string> kind;    // "tiered" for a quest of steps
  std::optional<std::string> title;
  std::optional<std::string> status;  // "complete" and "claimed" among others
  std::optional<JsonNumber> essence;
  std::optional<JsonNumber> progress;
  std::optional<JsonNumber> target;
  std::optional<bool> hidden;
  std::optional<bool> revealed;
  std::optional<std::string> heat;  // how near a hidden quest is
  std::optional<std::vector<QuestTier>> tiers;
  std::optional<JsonNumber> claimed_tiers;
  std::optional<JsonNumber> completed_tiers;
  std::optional<JsonNumber> claimable_essence;
  std::optional<std::string> metric;
  std::optional<QuestClaimNote> last_claimed;
  record::Rest rest;
};

struct QuestState {
  std::optional<JsonNumber> generated_at;
  std::optional<std::string> daily_key;
  std::optional<std::string> weekly_key;
  std::optional<JsonNumber> daily_reset_at;
  std::optional<JsonNumber> weekly_reset_at;
  std::optional<JsonNumber> claimable;
  std::optional<JsonNumber> active_count;
  std::optional<JsonNumber> essence_balance;
  std::optional<std::vector<Quest>> quests;
  // "auth" in the one reply to a claim the backend refused as signed out.
  std::optional<std::string> claim_error;
  // What a claim credited, in the backend's reply to it.
  std::optional<JsonNumber> credited;
  // The document was evaluated on this machine.
  std::optional<bool> local;
  record::Rest rest;
};

const record::Codec& codec_for(record::Tag<QuestTier>);
const record::Codec& codec_for(record::Tag<QuestClaimNote>);
const record::Codec& codec_for(record::Tag<Quest>);
const record::Codec& codec_for(record::Tag<QuestState>);

// A document read as quests: refused when a member the record names has
// another kind (a quest without a text id, a count that is text).
Result<QuestState> quest_state_read(const Json& document);

}  // namespace qm::quests
