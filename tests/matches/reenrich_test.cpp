#include "matches/reenrich.h"

#include "enrich_fixture.h"
#include "matches/record_store.h"

namespace qm::matches::testing {
namespace {

// A public metadata document of the match in which account 77 played
// hero 12 on team 1.
std::string public_metadata(std::uint64_t match_id) {
  return R"({"match_info":{"match_id":)" + std::to_string(match_id) +
         R"(,"winning_team":1,"duration_s":900,"start_time":1700000000,"game_mode":1,"match_mode":2,
           "players":[{"account_id":77,"hero_id":12,"team":1,"net_worth":0}]}})";
}

class ReenrichTest : public EnrichTest {
 protected:
  static reader::CMsgMatchMetaDataContents cached_match(std::uint64_t match_id) {
    auto contents = captured_match(match_id, 1, 1200, 1, 9);
    contents.match_info->game_mode = 1;
    contents.match_info->match_mode = 1;
    contents.match_info->players[0].net_worth = 21000;
    return contents;
  }
};

TEST_F(ReenrichTest, ACachedMatchIsEnrichedWithoutAskingTheService) {
  insert_raw("600", R"({"matchId":"600","localPlayerAccountId":"77"})");
  put_cached(600, cached_match(600));
  summary_reenrich_pass(app_);
  // The mode repair comes first, then the card.
  EXPECT_EQ(data_text("600"),
            R"({"matchId":"600","localPlayerAccountId":"77","gameMode":1,"matchMode":1,"summary":{"heroId":9,)"
            R"("kills":0,"deaths":0,"assists":0,"netWorth":21000,"teamId":3,"items":[]},"matchDuration":1200,)"
            R"("amberHandWon":false})");
  EXPECT_TRUE(service().requests().empty());
}

TEST_F(ReenrichTest, OnlyIncompleteCardsOfTheLocalPlayerAreFetched) {
  struct Case {
    std::string id;
    std::string record_tail;  // members after matchId
    bool fetched;
  };
  const Case cases[] = {
      {"701", R"("localPlayerAccountId":"77","summary":{"teamId":3,"netWorth":0})", false},
      {"702", R"("localPlayerAccountId":"77","summary":{"teamId":2,"netWorth":5})", false},
      {"703", R"("localPlayerAccountId":"77","summary":{"teamId":1,"netWorth":5})", true},
      {"704", R"("localPlayerAccountId":"77","summary":{"teamId":3,"netWorth":null})", true},
      {"705", R"("localPlayerAccountId":"77","summary":{"teamId":3})", true},
      {"706", R"("localPlayerAccountId":"77","summary":{"teamId":null,"netWorth":5})", true},
      {"707", R"("localPlayerAccountId":"77","summary":{"teamId":"3","netWorth":5})", true},
      {"708", R"("localPlayerAccountId":77)", true},
      {"709", R"("localPlayerAccountId":null)", false},
      {"710", R"("summary":null)", false},
  };
  for (const Case& c : cases) {
    insert_raw(c.id, R"({"matchId":")" + c.id + "\"," + c.record_tail + "}");
    service().reply(metadata_path(std::stoull(c.id)), 200, public_metadata(std::stoull(c.id)));
  }
  summary_reenrich_pass(app_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(service().requests_to(metadata_path(std::stoull(c.id))).size(), c.fetched ? 1u : 0u);
  }
  // A fetched card replaces the incomplete one.
  EXPECT_EQ(match_record_load(*store_, "703").value()["summary"].dump(),
            R"({"heroId":12,"kills":0,"deaths":0,"assists":0,"netWorth":0,"teamId":3,"items":[]})");
  EXPECT_EQ(data_text("701"), R"({"matchId":"701","localPlayerAccountId":"77","summary":{"teamId":3,"netWorth":0}})");
}

TEST_F(ReenrichTest, AnErrorReplyOrAnotherMatchLeavesTheRecordAsItIs) {
  insert_raw("801", R"({"matchId":"801","localPlayerAccountId":"77"})");
  insert_raw("802", R"({"matchId":"802","localPlayerAccountId":"77"})");
  insert_raw("803", R"({"matchId":"803","localPlayerAccountId":"77"})");
  service().reply(metadata_path(801), 200, R"({"error":"not found","players":[]})");
  service().reply(metadata_path(802), 200, public_metadata(8020));
  put_cached(803, cached_match(8030));
  summary_reenrich_pass(app_);
  EXPECT_EQ(service().requests_to(metadata_path(801)).size(), 1u);
  EXPECT_EQ(data_text("801"), R"({"matchId":"801","localPlayerAccountId":"77"})");
  EXPECT_EQ(data_text("802"), R"({"matchId":"802","localPlayerAccountId":"77"})");
  EXPECT_EQ(data_text("803"), R"({"matchId":"803","localPlayerAccountId":"77"})");
  EXPECT_TRUE(recorder_.events().empty());
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 802: the metadata is of match 8020").size(), 1u);
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 803: the metadata is of match 8030").size(), 2u);  // modes too
}

TEST_F(ReenrichTest, TheThousandAndFirstNewestRecordIsNeverVisited) {
  // The newest thousand are complete, except the very newest; the oldest
  // one is incomplete but out of reach.
  ASSERT_TRUE(store_->transaction([&](store::Connection& db) -> Result<void> {
    for (int i = 0; i <= 1000; ++i) {
      const std::string id = std::to_string(10000 + i);
      const bool complete = i != 0 && i != 1000;
      const std::string summary = complete ? R"(,"summary":{"teamId":2,"netWorth":1})" : "";
      TRY(db.exec("INSERT INTO match_history (match_id, data) VALUES (?1, ?2)",
                  {id, R"({"matchId":")" + id + R"(","playedAt":)" + std::to_string(1000 + i) +
                           R"(,"gameMode":1,"matchMode":1,"localPlayerAccountId":"77")" + summary + "}"}));
    }
    return {};
  }));
  summary_reenrich_pass(app_);
  EXPECT_EQ(service().requests_to(metadata_path(11000)).size(), 1u);
  EXPECT_TRUE(service().requests_to(metadata_path(10000)).empty());
  EXPECT_EQ(service().requests().size(), 1u);
}

TEST_F(ReenrichTest, ModeRepairFillsFromTheCacheAndTellsTheRecordsStatus) {
  insert_raw("900", R"({"matchId":"900","status":"deadlock_ingested","gameMode":null,"summary":{"teamId":3}})");
  auto contents = cached_match(900);
  contents.match_info->game_mode = 4;
  contents.match_info->match_mode = 0;  // present and zero
  for (int winner : {1, 1, 0}) contents.match_info->street_brawl_rounds.push_back({.winning_team = winner});
  put_cached(900, contents);
  summary_reenrich_pass(app_);  // no local account: only the modes
  EXPECT_EQ(data_text("900"), R"({"matchId":"900","status":"deadlock_ingested","gameMode":4,"summary":{"teamId":3},)"
                              R"("matchMode":0,"brawlScore":{"mine":2,"theirs":1}})");
  ASSERT_EQ(recorder_.payloads().size(), 1u);
  EXPECT_EQ(json_dump(recorder_.payloads()[0]), R"({"match_id":"900","status":"deadlock_ingested"})");
  EXPECT_EQ(log_.matching(log::Level::Info, "match 900: mode fields repaired from cached metadata").size(), 1u);
  EXPECT_TRUE(service().requests().empty());

  // Both modes known: the cache is not read, so its rounds fill nothing.
  insert_raw("901", R"({"matchId":"901","status":"played","gameMode":4,"matchMode":1})");
  contents.match_info->match_id = 901;
  put_cached(901, contents);
  match_record_repair_modes(app_, 901);
  EXPECT_EQ(data_text("901"), R"({"matchId":"901","status":"played","gameMode":4,"matchMode":1})");
  EXPECT_EQ(recorder_.payloads().size(), 1u);
}

}  // namespace
}  // namespace qm::matches::testing
