/*
 * Checks how a stored match record changes once the backend has answered, or has had no data for
 * too long. Most tests put a record's raw text into the store, call one function and compare the
 * text afterwards, so the order of keys counts as much as their values. Around that they look at
 * the side effects that go with a change: the event sent, the ledger row, the log line and the
 * rows of ingest_backend_ids. A call that changes nothing must leave those alone too. The player
 * lookup at the end works on plain JSON and needs no fixture.
 */
#include "matches/availability.h"

#include "avail_fixture.h"
#include "matches/backend_ids.h"
#include "matches/player_lookup.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "reader/metadata/cache_files.h"

namespace qm::matches::testing {
namespace {

constexpr std::uint64_t kMatch = 600;

// The backend's reply with local player 77 and a stranger; `extra` joins
// the reply's own keys, `player` the local player's.
std::string reply_with(const std::string& extra, const std::string& player = R"("mvpScore":12.5,"globalRank":"310")") {
  // Some numbers are given as text on purpose: "310" and "-95" must arrive in the record as the
  // numbers 310 and -95. An empty `extra` or `player` also leaves out its comma, so the reply
  // stays valid JSON.
  return R"({"players":[{"account_id":5,"hero_id":1},{"account_id":"77","team":0,"hero_id":3,"kills":4,"deaths":1,)"
         R"("assists":7,"total_souls":25000)" +
         (player.empty() ? "" : "," + player) + R"(}],"amberHandWon":true,"sapphireflameBadgeNumber":"-95")" +
         (extra.empty() ? "" : "," + extra) + "}";
}
// What the reply's entry for player 77 turns into: team 0 becomes teamId 2, total_souls becomes
// netWorth, and the absent item list becomes an empty array.
const std::string kCard =
    R"("summary":{"heroId":3,"kills":4,"deaths":1,"assists":7,"netWorth":25000,"teamId":2,"items":[]},)"
    R"("matchDuration":1800)";

struct MergeCase {
  std::string name;
  std::string record;
  std::string reply;
  // Not the same as `announced`: a record that is already available gives true although nothing is
  // written.
  bool result;
  std::string after;  // "" when the record must stay as it was
  bool announced;     // stored, ledger row "available", the event
  // Rows expected in ingest_backend_ids. This can be 0 even when the match is announced: account 0
  // and account 4294967296, one more than 32 bits can hold, get no row. Account 78 does get one
  // although the reply does not list that player.
  std::int64_t backend_ids;
};

// AvailTest is already a gtest fixture, so only the parameter interface is added. TestWithParam
// would bring in a second ::testing::Test base.
class MergeCasesTest : public AvailTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeCasesTest, MergesOnlyAFinishedMatch) {
  const MergeCase& c = GetParam();
  insert_raw("600", c.record);
  EXPECT_EQ(match_record_merge_backend(matches::match_work(app_), kMatch, json_parse(c.reply).value()), c.result);
  // An empty `after` demands the very text that was inserted, so even a rewrite with the same
  // values in another order would fail.
  EXPECT_EQ(data_text("600"), c.after.empty() ? c.record : c.after);
  EXPECT_EQ(ledger_rows("available"), c.announced ? 1 : 0);
  EXPECT_EQ(sent(), c.announced ? std::vector<std::string>{R"({"match_id":"600","status":"available"})"}
                                : std::vector<std::string>{});
  EXPECT_EQ(log_.matching(log::Level::Info, "enriched from Quillmarsh (available)").size(), c.announced ? 1u : 0u);
  EXPECT_EQ(backend_ids_rows(), c.backend_ids);
}

const std::string kPlayed = R"({"matchId":"600","status":"played","localPlayerAccountId":"77"})";
// The status changes where it stands, in second place, while new keys are appended behind the
// existing ones.
const std::string kAvailableAfter =
    R"({"matchId":"600","status":"available","localPlayerAccountId":"77","isIngested":true,"quillmarshIngested":true,)"
    R"("amberHandWon":true,"averageRank":-95,"mvpScore":12.5,"globalRank":310,)" + kCard + "}";

// A reply counts as finished when it lists players and its duration is above zero, as a number or
// as text: " 1800 " passes, while 0, -3, "-3" and a missing duration do not. The record's own
// status is looked at first, so an available record gives true even for a reply with no players
// and duration 0. An mvpScore of null in the reply is written as null, but a missing one leaves
// the record's 3 in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCasesTest,
    ::testing::Values(
        MergeCase{"FinishedMatch", kPlayed, reply_with(R"("matchDurationSeconds":1800)"), true, kAvailableAfter, true, 1},
        MergeCase{"DurationAsText", kPlayed, reply_with(R"("matchDurationSeconds":" 1800 ")"), true, kAvailableAfter,
                  true, 1},
        MergeCase{"EmptyPlayers", kPlayed, R"({"players":[],"matchDurationSeconds":1800})", false, "", false, 0},
        MergeCase{"DurationMissing", kPlayed, reply_with(""), false, "", false, 0},
        MergeCase{"DurationZero", kPlayed, reply_with(R"("matchDurationSeconds":0)"), false, "", false, 0},
        MergeCase{"DurationNegative", kPlayed, reply_with(R"("matchDurationSeconds":-3)"), false, "", false, 0},
        MergeCase{"DurationNegativeText", kPlayed, reply_with(R"("matchDurationSeconds":"-3")"), false, "", false, 0},
        MergeCase{"ReplyNoObject", kPlayed, "[1,2]", false, "", false, 0},
        MergeCase{"AlreadyAvailable", R"({"matchId":"600","status":"available"})",
                  R"({"players":[],"matchDurationSeconds":0})", true, "", false, 0},
        // Without the local player the match still becomes available, with
        // the match's own values only.
        MergeCase{"LocalPlayerAbsent", R"({"matchId":"600","status":"played","localPlayerAccountId":"78"})",
                  reply_with(R"("matchDurationSeconds":1800)"), true,
                  R"({"matchId":"600","status":"available","localPlayerAccountId":"78","isIngested":true,)"
                  R"("quillmarshIngested":true,"amberHandWon":true,"averageRank":-95})",
                  true, 1},
        MergeCase{"MvpNullIsWritten", kPlayed,
                  reply_with(R"("matchDurationSeconds":1800)", R"("mvpScore":null)"), true,
                  R"({"matchId":"600","status":"available","localPlayerAccountId":"77","isIngested":true,)"
                  R"("quillmarshIngested":true,"amberHandWon":true,"averageRank":-95,"mvpScore":null,)" +
                      kCard + "}",
                  true, 1},
        MergeCase{"MvpMissingKeepsTheRecords",
                  R"({"matchId":"600","status":"played","localPlayerAccountId":77,"mvpScore":3})",
                  reply_with(R"("matchDurationSeconds":1800)", ""), true,
                  R"({"matchId":"600","status":"available","localPlayerAccountId":77,"mvpScore":3,"isIngested":true,)"
                  R"("quillmarshIngested":true,"amberHandWon":true,"averageRank":-95,)" + kCard + "}",
                  true, 1},
        MergeCase{"UnavailableBecomesAvailable",
                  R"({"matchId":"600","status":"unavailable","localPlayerAccountId":"77"})",
                  reply_with(R"("matchDurationSeconds":1800)"), true, kAvailableAfter, true, 1},
        // The record's last key takes the place of the one removed.
        MergeCase{"NeedsHistoryOpenRemoved",
                  R"({"matchId":"600","needsHistoryOpen":true,"status":"played","localPlayerAccountId":"0"})",
                  R"({"players":[{"account_id":0}],"matchDurationSeconds":9})", true,
                  R"({"matchId":"600","quillmarshIngested":true,"status":"available","localPlayerAccountId":"0",)"
                  R"("isIngested":true,"summary":{"heroId":null,"kills":null,"deaths":null,"assists":null,)"
                  R"("netWorth":null,"teamId":null,"items":[]},"matchDuration":9})",
                  true, 0},
        MergeCase{"AccountBeyond32Bits",
                  R"({"matchId":"600","status":"played","localPlayerAccountId":"4294967296"})",
                  R"({"players":[{"account_id":1}],"matchDurationSeconds":9})", true,
                  R"({"matchId":"600","status":"available","localPlayerAccountId":"4294967296","isIngested":true,)"
                  R"("quillmarshIngested":true})",
                  true, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(AvailTest, MergeOfAMissingRecordWritesNothing) {
  // The reply itself is acceptable, with players and a duration of 9, so it is the missing row
  // that makes this false. The row count shows that a merge updates records and never creates one.
  EXPECT_FALSE(match_record_merge_backend(matches::match_work(app_), kMatch, json_parse(reply_with(R"("matchDurationSeconds":9)")).value()));
  EXPECT_EQ(row_count(), 0);
  EXPECT_TRUE(sent().empty());
}

TEST_F(AvailTest, RetiresAtExactlySevenDays) {
  insert_raw("600", R"({"matchId":"600","status":"played"})");
  // One millisecond short of the limit is still too young.
  EXPECT_FALSE(match_record_retire_if_stale(matches::match_work(app_), kMatch, now_ms() - kRetirementAgeMs + 1));
  // Zero and negative times count as unknown, not as very old. By plain subtraction they would lie
  // further back than the time that does retire the match below.
  EXPECT_FALSE(match_record_retire_if_stale(matches::match_work(app_), kMatch, 0));
  EXPECT_FALSE(match_record_retire_if_stale(matches::match_work(app_), kMatch, -5));
  EXPECT_EQ(data_text("600"), R"({"matchId":"600","status":"played"})");
  EXPECT_TRUE(sent().empty());

  // An age equal to the limit is enough. The log line gives the same limit in hours: 7 * 24 = 168.
  EXPECT_TRUE(match_record_retire_if_stale(matches::match_work(app_), kMatch, now_ms() - kRetirementAgeMs));
  EXPECT_EQ(data_text("600"), R"({"matchId":"600","status":"unavailable","isIngested":false})");
  EXPECT_EQ(sent(), std::vector<std::string>{R"({"match_id":"600","status":"unavailable"})"});
  EXPECT_EQ(log_.matching(log::Level::Info, "match 600: no Quillmarsh data after 168h — retired to `unavailable`").size(),
            1u);
}

TEST_F(AvailTest, RetirementWithoutARecordStillReportsDone) {
  // True here says that the time for waiting is over, not that a row was changed: with no record
  // there is neither an event nor a log line.
  EXPECT_TRUE(match_record_retire_if_stale(matches::match_work(app_), kMatch, 1));
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(log_.matching(log::Level::Info, "retired").empty());
}

TEST_F(AvailTest, CompletenessRaisesOnlyTheTrueFlags) {
  insert_raw("600", R"({"matchId":"600","status":"played","bansOk":false})");
  // The flags are read from the match's cached enrichment file, not passed in, so the file has to
  // exist before the sync runs.
  ASSERT_TRUE(reader::metadata_cache_write_json(reader::enrich_record_file(kMatch),
                                                json_parse(R"({"complete":{"paths":true,"bans":false}})").value()));
  match_record_sync_completeness(matches::match_work(app_), kMatch);
  // `paths` is true and adds pathsOk, while the false `bans` leaves bansOk as it was. The event
  // names the raised flag as its stage and carries the unchanged status.
  EXPECT_EQ(data_text("600"), R"({"matchId":"600","status":"played","bansOk":false,"pathsOk":true})");
  EXPECT_EQ(sent(), std::vector<std::string>{R"({"match_id":"600","status":"played","stage":"pathsOk"})"});
}

TEST_F(AvailTest, BackendIdsKeepOneRowWithTheFirstTime) {
  // The time 1 marks this row as the older one: if an add replaced it, synced_at would no longer
  // be 1.
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids (match_id, account_id, synced_at) VALUES ('600', '77', 1)"));
  ingest_backend_ids_add(*store_, kMatch, 77);
  ingest_backend_ids_add(*store_, kMatch, 77);
  // Match id 0 is refused, so the count below stays at 1.
  ingest_backend_ids_add(*store_, 0, 77);
  EXPECT_EQ(backend_ids_rows(), 1);
  EXPECT_EQ(backend_ids_rows("synced_at = 1"), 1);
  // Rows are kept per match and account together, so a second account of the same match gets its
  // own row with a current time.
  ingest_backend_ids_add(*store_, kMatch, 78);
  EXPECT_EQ(backend_ids_rows("account_id = '78' AND synced_at > 1"), 1);
}

TEST(PlayerLookup, FindsTheAccountAsTextOrNumber) {
  // The bare 7 is an entry that is no object and has to be skipped. Ids match as a number, as text
  // and as text with blanks around it.
  const Json players = json_parse(R"([7,{"account_id":"12"},{"account_id":" 13 "},{"account_id":14}])").value();
  for (std::int64_t account : {12, 13, 14}) {
    const Json* found = match_player_by_account(&players, account);
    ASSERT_NE(found, nullptr) << account;
    EXPECT_EQ(json_integer_id(json_member(*found, "account_id")), account);
  }
  EXPECT_EQ(match_player_by_account(&players, 15), nullptr);
}

}  // namespace
}  // namespace qm::matches::testing
