/*
 * Describes to the record library how the quest structs map to JSON objects. The tag type picks a
 * codec_for overload, which hands out one table pairing JSON keys with struct members. The tables
 * follow the nesting of the structs: a state holds quests, and a quest holds tiers and a claim
 * note. quest_state_read applies them to a whole document and answers a typed state or an error.
 */
#include "quests/quest_state.h"

#include "util/json_depth.h"
#include "util/record_table.h"

namespace qm::quests {

using record::defaulted, record::required, record::passing_through;

const record::Codec& codec_for(record::Tag<QuestTier>) {
  // A static local is built once, on the first call, even when threads race for it, so the
  // returned reference stays valid afterwards. To give a further key a type, add the struct member
  // and its entry here together; until then its value travels in `rest`.
  static const record::RecordCodec codec(
      "QuestTier", {defaulted<&QuestTier::threshold>("threshold"), defaulted<&QuestTier::essence>("essence")},
      passing_through<&QuestTier::rest>());
  return codec;
}

const record::Codec& codec_for(record::Tag<QuestClaimNote>) {
  // These keys belong to the object under a quest's `lastClaimed`, apart from the quest's own
  // `title` and `essence`.
  static const record::RecordCodec codec(
      "QuestClaimNote", {defaulted<&QuestClaimNote::title>("title"), defaulted<&QuestClaimNote::essence>("essence")},
      passing_through<&QuestClaimNote::rest>());
  return codec;
}

const record::Codec& codec_for(record::Tag<Quest>) {
  // `questId` is the one required entry, and its member is a plain string with no empty state to
  // stand for a missing id. The other members are optionals. quest_claim sends the id back under
  // the same key.
  static const record::RecordCodec codec("Quest",
                                         {
                                             required<&Quest::quest_id>("questId"),
                                             defaulted<&Quest::period>("period"),
                                             defaulted<&Quest::kind>("kind"),
                                             defaulted<&Quest::title>("title"),
                                             defaulted<&Quest::status>("status"),
                                             defaulted<&Quest::essence>("essence"),
                                             defaulted<&Quest::progress>("progress"),
                                             defaulted<&Quest::target>("target"),
                                             defaulted<&Quest::hidden>("hidden"),
                                             defaulted<&Quest::revealed>("revealed"),
                                             defaulted<&Quest::heat>("heat"),
                                             defaulted<&Quest::tiers>("tiers"),
                                             defaulted<&Quest::claimed_tiers>("claimedTiers"),
                                             defaulted<&Quest::completed_tiers>("completedTiers"),
                                             defaulted<&Quest::claimable_essence>("claimableEssence"),
                                             defaulted<&Quest::metric>("metric"),
                                             defaulted<&Quest::last_claimed>("lastClaimed"),
                                         },
                                         passing_through<&Quest::rest>());
  return codec;
}

const record::Codec& codec_for(record::Tag<QuestState>) {
  // The strings are the document's spelling, so renaming a C++ member is harmless while changing a
  // string stops that key from reaching its member. `quests` is not required here;
  // usable_backend_document checks for a filled list before it reads.
  static const record::RecordCodec codec("QuestState",
                                         {
                                             defaulted<&QuestState::generated_at>("generatedAt"),
                                             defaulted<&QuestState::daily_key>("dailyKey"),
                                             defaulted<&QuestState::weekly_key>("weeklyKey"),
                                             defaulted<&QuestState::daily_reset_at>("dailyResetAt"),
                                             defaulted<&QuestState::weekly_reset_at>("weeklyResetAt"),
                                             defaulted<&QuestState::claimable>("claimable"),
                                             defaulted<&QuestState::active_count>("activeCount"),
                                             defaulted<&QuestState::essence_balance>("essenceBalance"),
                                             defaulted<&QuestState::quests>("quests"),
                                             defaulted<&QuestState::claim_error>("claimError"),
                                             defaulted<&QuestState::credited>("credited"),
                                             defaulted<&QuestState::local>("local"),
                                         },
                                         passing_through<&QuestState::rest>());
  return codec;
}

// Local documents pass through here too, and local_document unwraps the result with MUST, so what
// the local evaluation builds has to fit these tables.
Result<QuestState> quest_state_read(const Json& document) {
  // The backend's documents come parsed within the program's depth limit.
  return record::read<QuestState>(document, {.max_depth = kJsonMaxDepth + 1});
}

}  // namespace qm::quests
