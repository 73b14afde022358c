/*
 * Checks the pass that completes stored match records from match metadata. For a record it first
 * repairs missing modes from the metadata cache, then fills an incomplete summary card of the
 * local player, from the cache if it can and otherwise from the public service. The tests plant
 * records, cached documents and scripted replies, run the pass and compare the stored text, the
 * requests sent, the events and the log. The later tests use a real match document in two forms,
 * which must lead to the same record and the same in-game history row.
 */
#include "matches/reenrich.h"

#include <filesystem>
#include <fstream>

#include "enrich_fixture.h"
#include "matches/match_data_service.h"
#include "matches/record_store.h"
#include "support/environment.h"

namespace qm::matches::testing {
namespace {

namespace fs = std::filesystem;

// A public metadata document of the match in which account 77 played
// hero 12 on team 1.
std::string public_metadata(std::uint64_t match_id) {
  // The net worth is 0 on purpose: a fetched card with it still counts as complete, so zero and
  // unknown must stay apart.
  return R"({"match_info":{"match_id":)" + std::to_string(match_id) +
         R"(,"winning_team":1,"duration_s":900,"start_time":1700000000,"game_mode":1,"match_mode":2,
           "players":[{"account_id":77,"hero_id":12,"team":1,"net_worth":0}]}})";
}

class ReenrichTest : public EnrichTest {
 protected:
  // A match as the cache holds it: 1200 s long, won by team 1, with hero 9 as its first player.
  // Both modes are set, so that a record without them can be repaired from it.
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
  summary_reenrich_pass(matches::match_work(app_));
  // The mode repair comes first, then the card.
  EXPECT_EQ(data_text("600"),
            R"({"matchId":"600","localPlayerAccountId":"77","gameMode":1,"matchMode":1,"summary":{"heroId":9,)"
            R"("kills":0,"deaths":0,"assists":0,"netWorth":21000,"teamId":3,"items":[]},"matchDuration":1200,)"
            R"("amberHandWon":false})");
  EXPECT_TRUE(service().requests().empty());
}

// A card is complete when its teamId is the number 2 or 3 and its netWorth is a number, zero
// included. The team index 1 as in 703, a text as in 707, a null or a missing key all mean a
// fetch. Without a local account there is no player to fill a card for, so 709 and 710 are left
// alone.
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
    // Every id gets a reply, also those that must not be asked for, so that the request count
    // alone decides the case.
    service().reply(metadata_path(std::stoull(c.id)), 200, public_metadata(std::stoull(c.id)));
  }
  summary_reenrich_pass(matches::match_work(app_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(service().requests_to(metadata_path(std::stoull(c.id))).size(), c.fetched ? 1u : 0u);
  }
  // A fetched card replaces the incomplete one.
  EXPECT_EQ(match_record_load(*store_, "703").value()["summary"].dump(),
            R"({"heroId":12,"kills":0,"deaths":0,"assists":0,"netWorth":0,"teamId":3,"items":[]})");
  // A complete card is not rewritten even though the service had other values for this match.
  EXPECT_EQ(data_text("701"), R"({"matchId":"701","localPlayerAccountId":"77","summary":{"teamId":3,"netWorth":0}})");
}

// Three ways to get no usable document: an error body sent with status 200, a service reply about
// match 8020 instead of 802, and a cached document about 8030 instead of 803. The id inside the
// document has to equal the one asked for, or another match's result would be written into the
// record.
TEST_F(ReenrichTest, AnErrorReplyOrAnotherMatchLeavesTheRecordAsItIs) {
  insert_raw("801", R"({"matchId":"801","localPlayerAccountId":"77"})");
  insert_raw("802", R"({"matchId":"802","localPlayerAccountId":"77"})");
  insert_raw("803", R"({"matchId":"803","localPlayerAccountId":"77"})");
  service().reply(metadata_path(801), 200, R"({"error":"not found","players":[]})");
  service().reply(metadata_path(802), 200, public_metadata(8020));
  put_cached(803, cached_match(8030));
  summary_reenrich_pass(matches::match_work(app_));
  EXPECT_EQ(service().requests_to(metadata_path(801)).size(), 1u);
  EXPECT_EQ(data_text("801"), R"({"matchId":"801","localPlayerAccountId":"77"})");
  EXPECT_EQ(data_text("802"), R"({"matchId":"802","localPlayerAccountId":"77"})");
  EXPECT_EQ(data_text("803"), R"({"matchId":"803","localPlayerAccountId":"77"})");
  // A record that did not change must not be announced.
  EXPECT_TRUE(recorder_.events().empty());
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 802: the metadata is of match 8020").size(), 1u);
  // The mode repair and the card each read the cached document, and each warns about it.
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 803: the metadata is of match 8030").size(), 2u);  // modes too
}

TEST_F(ReenrichTest, TheThousandAndFirstNewestRecordIsNeverVisited) {
  // The newest thousand are complete, except the very newest; the oldest
  // one is incomplete but out of reach.
  ASSERT_TRUE(store_->transaction([&](store::Connection& db) -> Result<void> {
    // playedAt grows with i, so id 10000 is the oldest of the 1001 records and 11000 the newest.
    for (int i = 0; i <= 1000; ++i) {
      const std::string id = std::to_string(10000 + i);
      // Only the two ends lack a summary. The newest shows that the pass ran and the oldest that
      // it stopped at a thousand.
      const bool complete = i != 0 && i != 1000;
      const std::string summary = complete ? R"(,"summary":{"teamId":2,"netWorth":1})" : "";
      TRY(db.exec("INSERT INTO match_history (match_id, data) VALUES (?1, ?2)",
                  {id, R"({"matchId":")" + id + R"(","playedAt":)" + std::to_string(1000 + i) +
                           R"(,"gameMode":1,"matchMode":1,"localPlayerAccountId":"77")" + summary + "}"}));
    }
    return {};
  }));
  summary_reenrich_pass(matches::match_work(app_));
  // No reply is scripted for this id; the request itself is what counts.
  EXPECT_EQ(service().requests_to(metadata_path(11000)).size(), 1u);
  EXPECT_TRUE(service().requests_to(metadata_path(10000)).empty());
  EXPECT_EQ(service().requests().size(), 1u);
}

// A null gameMode counts as missing and is filled where it stands, while the absent matchMode is
// added at the end. The zero mode is stored as 0, since it is present in the metadata.
TEST_F(ReenrichTest, ModeRepairFillsFromTheCacheAndTellsTheRecordsStatus) {
  insert_raw("900", R"({"matchId":"900","status":"deadlock_ingested","gameMode":null,"summary":{"teamId":3}})");
  auto contents = cached_match(900);
  contents.match_info->game_mode = 4;
  contents.match_info->match_mode = 0;  // present and zero
  // Team 1 wins two rounds and team 0 one. The record's teamId 3 is team 1, so the score becomes
  // mine 2, theirs 1.
  for (int winner : {1, 1, 0}) contents.match_info->street_brawl_rounds.push_back({.winning_team = winner});
  put_cached(900, contents);
  summary_reenrich_pass(matches::match_work(app_));  // no local account: only the modes
  EXPECT_EQ(data_text("900"), R"({"matchId":"900","status":"deadlock_ingested","gameMode":4,"summary":{"teamId":3},)"
                              R"("matchMode":0,"brawlScore":{"mine":2,"theirs":1}})");
  // The event carries the status the record already had; the repair does not change it.
  ASSERT_EQ(recorder_.payloads().size(), 1u);
  EXPECT_EQ(json_dump(recorder_.payloads()[0]), R"({"match_id":"900","status":"deadlock_ingested"})");
  EXPECT_EQ(log_.matching(log::Level::Info, "match 900: mode fields repaired from cached metadata").size(), 1u);
  EXPECT_TRUE(service().requests().empty());

  // Both modes known: the cache is not read, so its rounds fill nothing.
  insert_raw("901", R"({"matchId":"901","status":"played","gameMode":4,"matchMode":1})");
  // The same document is reused under the new id; with the old one it would be refused as another
  // match's, and the test would show nothing about known modes.
  contents.match_info->match_id = 901;
  put_cached(901, contents);
  match_record_repair_modes(matches::match_work(app_), 901);
  EXPECT_EQ(data_text("901"), R"({"matchId":"901","status":"played","gameMode":4,"matchMode":1})");
  // Still the one event of match 900: an unchanged record sends none.
  EXPECT_EQ(recorder_.payloads().size(), 1u);
}

// The real match as the service serves it now, and as it served it in its
// older form, the protobuf JSON form: enumerators by name, 64-bit numbers
// as text.
class OlderServiceDocumentTest : public EnrichTest {
 protected:
  static constexpr std::uint64_t kRealMatch = 54331746;
  static constexpr const char* kPlayer = "169057998";  // team 1, the winners

  void SetUp() override {
    const fs::path file = fs::path(QM_REAL_DATA_DIR) / "public-metadata-54331746.json.gz";
    if (!fs::exists(file)) QM_NEEDS("the real match data") << "nothing at " << file.string();
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> packed{std::istreambuf_iterator<char>(in), {}};
    // Unpacking is limited to 64 MiB (64 << 20 bytes).
    const auto text = reader::gzip_decompress(packed, 64u << 20).value();
    current_ = json_parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())).value();
  }

  // Uses the number as an index into the names. A number past the list throws, so a different data
  // file fails here rather than yielding a wrong name; a value that is not an integer stays as it
  // is.
  static Json named(const Json& number, const std::vector<std::string>& names) {
    return number.is_number_integer() ? Json(names.at(number.get<std::size_t>())) : number;
  }

  // Builds the older form from the current one, so the two differ in notation alone. `info` refers
  // into the copy, and current_ stays untouched.
  Json older_form() const {
    const std::vector<std::string> teams = {"k_ECitadelLobbyTeam_Team0", "k_ECitadelLobbyTeam_Team1"};
    Json older = current_;
    Json& info = older["match_info"];
    info["match_id"] = std::to_string(info["match_id"].get<std::uint64_t>());
    for (const char* mask : {"objectives_mask_team0", "objectives_mask_team1"})
      info[mask] = std::to_string(info[mask].get<std::uint64_t>());
    info["winning_team"] = named(info["winning_team"], teams);
    // Only outcome 0 has a name here, so the helper works for a match with that outcome.
    info["match_outcome"] = named(info["match_outcome"], {"k_eOutcome_TeamWin"});
    info["game_mode"] = named(info["game_mode"], {"k_ECitadelGameMode_Invalid", "k_ECitadelGameMode_Normal"});
    info["match_mode"] = named(info["match_mode"], {"k_ECitadelMatchMode_Invalid", "k_ECitadelMatchMode_Unranked"});
    for (Json& player : info["players"]) player["team"] = named(player["team"], teams);
    for (Json& objective : info["objectives"]) objective["team"] = named(objective["team"], teams);
    return older;
  }

  void serve(const Json& document) { service().reply(metadata_path(kRealMatch), 200, json_dump(document)); }
  // Clears both tables, because a row left by the previous form would hide a difference between
  // the two runs. The new record has neither modes nor a card, so the pass has everything to fill.
  void start_record() {
    ASSERT_TRUE(store_->exec("DELETE FROM match_history"));
    ASSERT_TRUE(store_->exec("DELETE FROM in_game_history"));
    insert_raw(std::to_string(kRealMatch),
               R"({"matchId":"54331746","localPlayerAccountId":")" + std::string(kPlayer) + R"("})");
  }

  Json current_;
};

TEST_F(OlderServiceDocumentTest, ReadsAsTheCurrentFormAndFillsTheModesAndTheWinner) {
  const Json older = older_form();
  // Guards the test itself: if the rewriting did nothing, all the comparisons below would hold
  // trivially.
  ASSERT_NE(older, current_);
  serve(older);
  // The fetch already turns the older form into the current one, so the code behind it sees a
  // single form. A failed fetch becomes a null document and fails the comparison.
  EXPECT_TRUE(public_match_metadata_fetch(kRealMatch).value_or(Json()) == current_);

  // Both forms make the same record and the same in-game history row.
  std::vector<std::string> records, rows;
  // The current form runs first, so index 0 is the reference and index 1 the older form.
  for (const Json& document : {current_, older}) {
    serve(document);
    start_record();
    summary_reenrich_pass(matches::match_work(app_));
    records.push_back(data_text(std::to_string(kRealMatch)));
    rows.push_back(in_game_row(std::to_string(kRealMatch)));
  }
  EXPECT_EQ(records[1], records[0]);
  EXPECT_EQ(rows[1], rows[0]);
  const Json record = match_record_load(*store_, std::to_string(kRealMatch)).value();
  EXPECT_EQ(record["gameMode"], 1);
  EXPECT_EQ(record["matchMode"], 1);
  EXPECT_EQ(record["amberHandWon"], false);
  EXPECT_EQ(record["summary"]["teamId"], 3);
  // The local player's team and the winner are both team 1, hence result=1, in agreement with
  // amberHandWon false and teamId 3 in the record.
  EXPECT_EQ(rows[1], "played acct=169057998 hero=35 result=1 team=1 modes=1/1 start=1769986861 dur=2088 "
                     "kda=7/2/13 nw=41702 brawl=0:0 avg=0 outcome=1 lowpri=0");
}

// A value the program cannot read is unknown wherever it goes: the record
// keeps no winner and the row stores none, rather than a team that did not
// win.
TEST_F(OlderServiceDocumentTest, AnEnumeratorItDoesNotKnowIsStoredAsUnknown) {
  // The names follow the pattern of the known ones but are in no list, so they can be neither
  // mapped nor guessed from the number they end in. The player changed is the local one, as the
  // missing team in the card and the row shows.
  Json older = older_form();
  older["match_info"]["winning_team"] = "k_ECitadelLobbyTeam_Team7";
  older["match_info"]["match_mode"] = "k_ECitadelMatchMode_Tomorrow";
  older["match_info"]["players"][0]["team"] = "k_ECitadelLobbyTeam_Observer";
  serve(older);
  start_record();
  summary_reenrich_pass(matches::match_work(app_));
  const Json record = match_record_load(*store_, std::to_string(kRealMatch)).value();
  // The two unknown values leave their keys out of the record altogether, while the game mode
  // beside them is still filled.
  EXPECT_FALSE(record.contains("amberHandWon")) << record.dump();
  EXPECT_FALSE(record.contains("matchMode")) << record.dump();
  EXPECT_EQ(record["gameMode"], 1);
  // In the card the key is kept with null, which the pass counts as incomplete, as case 706 above
  // shows.
  EXPECT_EQ(record["summary"]["teamId"], nullptr);
  // Without a winner and a team there is no result either. In `modes` the match mode comes first,
  // so null/1 is the unknown match mode beside the known game mode; hero, score and net worth are
  // stored as usual.
  EXPECT_EQ(in_game_row(std::to_string(kRealMatch)),
            "played acct=169057998 hero=35 result=null team=null modes=null/1 start=1769986861 dur=2088 "
            "kda=7/2/13 nw=41702 brawl=0:0 avg=0 outcome=null lowpri=0");
}

}  // namespace
}  // namespace qm::matches::testing
