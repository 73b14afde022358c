/*
 * Checks how a block of history rows is judged to belong to an account, and where the evidence for
 * that judgement comes from. The evidence is a KnownMatches value: matches with hero and score,
 * and ids the backend holds. The tests build it by hand for the verdicts, read it from the
 * database for the precedence rules, and fetch anchor matches from the fake service for the
 * bootstrap. The bootstrap test moves the manual clock, because its retry rule depends on elapsed
 * time.
 */
#include "history/attribution.h"

#include <fmt/format.h>

#include "history_fixture.h"

namespace qm::history::testing {
namespace {

class AttributionTest : public HistoryTest {
 protected:
  // The score is fixed at 1/2/3, so a played entry of {3, 1, 2, 3} agrees with the default row and
  // a different hero makes a contradiction.
  static InGameHistoryRow row(std::uint64_t match_id, std::int32_t hero = 3) {
    return history_row(match_id, hero, 1, 2, 3);
  }
  static std::vector<InGameHistoryRow> rows(std::uint64_t first, std::uint64_t count) {
    std::vector<InGameHistoryRow> out;
    for (std::uint64_t id = first; id < first + count; ++id) out.push_back(row(id));
    return out;
  }
  // Fills only the id set. With no played matches there is no score evidence, so the verdict has
  // to come from the share of rows held.
  static KnownMatches backend_holding(std::uint64_t first, std::uint64_t count) {
    KnownMatches known;
    for (std::uint64_t id = first; id < first + count; ++id) known.backend_ids.insert(id);
    return known;
  }
};

TEST_F(AttributionTest, Verdicts) {
  struct Case {
    const char* name;
    std::vector<InGameHistoryRow> rows;
    KnownMatches known;
    Verdict verdict;
    std::string_view reason;
  };
  // Match 10 agrees with row(10). Match 11 was played with hero 7 while the case offers row(11,
  // 12), so that one contradiction has to outweigh the agreement on match 10.
  KnownMatches played;
  played.played = {{10, {3, 1, 2, 3}}, {11, {7, 0, 0, 0}}};
  KnownMatches other_score;
  other_score.played = {{10, {3, 9, 9, 9}}};
  KnownMatches nine = backend_holding(100, 9);
  // The shares come from overlapping ranges. Rows 1000 to 1019 against ids 1010 to 1019 share 10
  // of 20, which is enough for Ours. Ids from 1018 share two, a tenth, which gives NotOurs. Ids
  // from 1017 share three, which lies between the limits and stays Undecided. The nine-id case is
  // fully held and still proves nothing.
  const Case cases[] = {
      {"no rows", {}, played, Verdict::Undecided, ""},
      {"exact hero and score", {row(10), row(50)}, played, Verdict::Ours,
       "hero and score match a match this account played"},
      {"another hero beats exact matches", {row(10), row(11, 12)}, played, Verdict::NotOurs,
       "a match this account played shows a different hero"},
      {"right hero, other score", {row(10)}, other_score, Verdict::Undecided, ""},
      {"nine backend ids are too few", rows(100, 9), nine, Verdict::Undecided, ""},
      {"half held", rows(1000, 20), backend_holding(1010, 10), Verdict::Ours,
       "Quillmarsh holds these matches for this account"},
      {"a tenth held", rows(1000, 20), backend_holding(1018, 10), Verdict::NotOurs,
       "almost none of these matches are this account's on Quillmarsh"},
      {"three of twenty held", rows(1000, 20), backend_holding(1017, 10), Verdict::Undecided, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AttributionVerdict verdict = history_attribute_rows(c.rows, c.known);
    EXPECT_EQ(verdict.verdict, c.verdict);
    EXPECT_EQ(verdict.reason, c.reason);
  }
}

TEST_F(AttributionTest, KnownMatchesPreferTheMatchEndRowsThenTheNewestRecord) {
  insert_played(10, 3, 1, 2, 3);
  // Belongs to the neighbouring account, so match 12 must not appear among the known matches of
  // account 77.
  insert_played(12, 4, 0, 0, 0, kAccount + 1);
  // The id is inserted as raw JSON text, so a caller chooses its type: "\"10\"" becomes a JSON
  // string and "14" a JSON number.
  const auto record = [&](std::string id, std::int64_t stored_at, std::string summary) {
    ASSERT_TRUE(store_->exec(
        "INSERT INTO match_history (match_id, stored_at, local_player_account_id, data) VALUES (?1, ?2, '77', ?3)",
        {id, stored_at, fmt::format(R"({{"matchId":{},"summary":{}}})", id, summary)}));
  };
  // Match 10 also has a match-end row with hero 3. That row must win over this record's hero 9.
  record("\"10\"", 5, R"({"heroId":9,"kills":0,"deaths":0,"assists":0})");
  // A leading plus still reads as match 11, and the negative assists wrap to 0xFFFFFFFF when
  // stored in the unsigned score.
  record("\"+11\"", 1, R"({"heroId":5,"kills":1,"deaths":1,"assists":-1})");
  // A fractional kill count is not taken as a score, so match 13 is left out. Match 14 below is
  // left out because its id is a number and not a string.
  record("\"13\"", 2, R"({"heroId":6,"kills":1.5,"deaths":1,"assists":1})");
  record("14", 3, R"({"heroId":6,"kills":1,"deaths":1,"assists":1})");
  // Broken JSON in one record must not stop the others from being read.
  ASSERT_TRUE(store_->exec("INSERT INTO match_history (match_id, stored_at, local_player_account_id, data) "
                           "VALUES ('15', 4, '77', '{bad')"));
  insert_backend_ids(200, 2);
  const KnownMatches known = history_known_matches(*store_, kAccount);
  EXPECT_EQ(known.played.size(), 2u);
  EXPECT_EQ(known.played.at(10), (HeroScore{3, 1, 2, 3}));
  EXPECT_EQ(known.played.at(11), (HeroScore{5, 1, 1, 0xFFFFFFFFu}));
  EXPECT_EQ(known.backend_ids, (std::unordered_set<std::uint64_t>{200, 201}));
}

TEST_F(AttributionTest, TheBootstrapIsAskedOncePerAccountAndNotSoonAfterAFailure) {
  BootstrapCache cache;
  // The status is 200 but the body is an object. The fetch expects an array, so this counts as a
  // failure.
  service().reply(bootstrap_path(kAccount), 200, R"({"matches":[]})");
  EXPECT_FALSE(history_bootstrap_fetch(cache, kAccount, clock_));
  EXPECT_EQ(log_.matching(log::Level::Debug, "history: account 77: deadlock-api bootstrap fetch failed").size(), 1u);
  // One millisecond short of ten minutes after the failure. The call fails again without a second
  // request reaching the service.
  clock_.advance(Millis(599'999));
  EXPECT_FALSE(history_bootstrap_fetch(cache, kAccount, clock_));
  ASSERT_EQ(service().requests_to(bootstrap_path(kAccount)).size(), 1u);
  EXPECT_EQ(service().requests()[0].target, "/v1/players/77/match-history?only_stored_history=true");
  EXPECT_FALSE(service().requests()[0].has("Authorization"));

  clock_.advance(Millis(1));
  // An empty array is a successful answer with no anchors, unlike the failure above, and it is
  // kept as the account's answer.
  service().reply(bootstrap_path(kAccount), 200, "[]");
  auto anchors = history_bootstrap_fetch(cache, kAccount, clock_);
  ASSERT_TRUE(anchors);
  EXPECT_TRUE(anchors->empty());
  EXPECT_EQ(log_.matching(log::Level::Info, "history: account 77: deadlock-api bootstrap gave 0 anchor matches").size(),
            1u);
  service().reply(bootstrap_path(kAccount), 200, R"([{"match_id":1,"hero_id":1,"player_kills":1,)"
                                                 R"("player_deaths":1,"player_assists":1}])");
  // Even an hour later the kept empty answer is returned. The new reply waits unused, and the
  // request count stays at two.
  clock_.advance(Millis(3'600'000));
  EXPECT_TRUE(history_bootstrap_fetch(cache, kAccount, clock_)->empty());
  EXPECT_EQ(service().requests_to(bootstrap_path(kAccount)).size(), 2u);
}

TEST_F(AttributionTest, AnchorsKeepWellTypedEntriesOfTheFirst500) {
  Json reply = Json::array();
  reply.push_back(json_parse(R"({"match_id":5,"hero_id":2,"player_kills":1,"player_deaths":2,"player_assists":3})").value());
  // Repeats match 5 with another hero. The later entry replaces the earlier one, so the anchor
  // ends with hero 4.
  reply.push_back(json_parse(R"({"match_id":5,"hero_id":4,"player_kills":1,"player_deaths":2,"player_assists":3})").value());
  reply.push_back(json_parse(R"({"match_id":-6,"hero_id":4,"player_kills":1,"player_deaths":2,"player_assists":3})").value());
  reply.push_back(json_parse(R"({"match_id":"7","hero_id":4,"player_kills":1,"player_deaths":2,"player_assists":3})").value());
  reply.push_back(json_parse(R"({"match_id":8,"hero_id":4,"player_kills":1,"player_deaths":2})").value());
  reply.push_back(7);
  // Five objects, one number and 494 nulls make exactly 500 entries. Skipped entries use up the
  // limit too, so the well-formed match 9 that follows is entry 501 and is not read.
  for (int i = 0; i < 494; ++i) reply.push_back(nullptr);
  reply.push_back(json_parse(R"({"match_id":9,"hero_id":4,"player_kills":1,"player_deaths":2,"player_assists":3})").value());
  const AnchorMap anchors = bootstrap_anchors(reply);
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors.at(5), (HeroScore{4, 1, 2, 3}));
}

}  // namespace
}  // namespace qm::history::testing
