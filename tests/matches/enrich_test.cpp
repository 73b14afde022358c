/*
 * Checks how match metadata is turned into stored knowledge: enrichment merges it into the match
 * record, adds an in_game_history row for the local player, writes a ledger entry and sends one
 * "enriched" event. A run that changes nothing in the record sends no event, and a failed store
 * stops the steps after it. The table of cases edits one standard document and compares the stored
 * text exactly, so key order counts too; the single tests cover repeated runs, rows already
 * present, failures and captured files. The last tests cover the public fetch that supplies such
 * documents and the choice of its base address.
 */
#include "matches/enrich.h"

#include <functional>

#include "enrich_fixture.h"
#include "matches/match_data_service.h"
#include "matches/record_store.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/reflect_live/overlay.h"

namespace qm::matches::testing {
namespace {

constexpr std::uint64_t kMatch = 500;
// The account id is a string here and a number in the spectated case; both must find player 77.
const std::string kRecord = R"({"matchId":"500","status":"played","localPlayerAccountId":"77"})";

// A match of two players; the local player (77) is on team 1 with four
// items, of which one was sold and one has no id.
Json standard_metadata() {
  // The local player is second on purpose, so code that simply took the first player would show
  // hero 3. match_id is a string here, while other tests set it as a number; both forms are read.
  return json_parse(R"({"match_info":{"match_id":"500","winning_team":1,"duration_s":1800,"start_time":1700000000,
    "game_mode":1,"match_mode":4,"players":[
      {"account_id":88,"hero_id":3,"team":0,"kills":1},
      {"account_id":77,"hero_id":12,"team":1,"kills":5,"deaths":2,"assists":9,"net_worth":30000,
       "items":[{"item_id":100,"sold_time_s":0},{"item_id":101,"sold_time_s":412},{"item_id":102},{"sold_time_s":0}]}
    ]}})")
      .value();
}
// Returns a reference into the caller's document, so edits through it change what is enriched. It
// relies on the local player staying at index 1.
Json& local_player(Json& metadata) { return metadata["match_info"]["players"][1]; }

// teamId is the metadata's team plus 2, so team 1 becomes 3. Item 101 is left out because it was
// sold at 412, while 102 stays: a missing sale time means the item was kept, just as 0 does.
const std::string kSapphireCard =
    R"("summary":{"heroId":12,"kills":5,"deaths":2,"assists":9,"netWorth":30000,"teamId":3,"items":[100,102]})";

// An empty `edit` leaves the standard document as it is. `after` is compared with the stored text
// byte for byte, so new keys must come in the order enrichment appends them.
struct EnrichCase {
  std::string name;
  std::string record;
  std::function<void(Json& metadata)> edit;
  std::string after;   // the stored record
  std::string row;     // its in_game_history row
  std::size_t events;  // match_status "enriched" sent
};

class EnrichCasesTest : public EnrichTest, public ::testing::WithParamInterface<EnrichCase> {};

TEST_P(EnrichCasesTest, StoresFeedsAndTells) {
  const EnrichCase& c = GetParam();
  insert_raw("500", c.record);
  Json metadata = standard_metadata();
  if (c.edit) c.edit(metadata);
  match_record_enrich_from_metadata(matches::match_work(app_), kMatch, metadata);
  EXPECT_EQ(data_text("500"), c.after);
  EXPECT_EQ(in_game_row("500"), c.row);
  // An assertion rather than an expectation, because the first payload is read below and must
  // exist.
  ASSERT_EQ(recorder_.payloads().size(), c.events);
  // The ledger entry and the event go together: a case has one of each or neither.
  EXPECT_EQ(ledger_rows("metadata_cached"), static_cast<std::int64_t>(c.events));
  if (c.events) {
    EXPECT_EQ(json_dump(recorder_.payloads()[0]), R"({"match_id":"500","status":"enriched"})");
  }
}

// Some expectations show what enrichment leaves alone. The spectated record keeps its own gameMode
// 2 though the metadata says 1, and gets no playedAt once start_time is gone. An account that is
// not among the players gets no card and no row, but the match-wide fields are still stored and
// the event still goes out. A street brawl without rounds has outcome 0 even though winning_team
// equals the player's team.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnrichCasesTest,
    ::testing::Values(
        EnrichCase{"SapphirePlayerWithSoldItems", kRecord, nullptr,
                   R"({"matchId":"500","status":"played","localPlayerAccountId":"77",)" + kSapphireCard +
                       R"(,"gameMode":1,"matchMode":4,"matchDuration":1800,"playedAt":1700000000000,"amberHandWon":false})",
                   "played acct=77 hero=12 result=1 team=1 modes=4/1 start=1700000000 dur=1800 kda=5/2/9 nw=30000 "
                   "brawl=0:0 avg=0 outcome=1 lowpri=0",
                   1},
        // A number that does not read is unknown, never 0.
        EnrichCase{"PlayerWithoutTeamIsAmberAndHasNoOutcome", kRecord,
                   [](Json& m) {
                     // Without a team the card falls back to teamId 2 and the row to team 0. The
                     // outcome stays null, because comparing the winner with an assumed team would
                     // record a loss nobody knows of.
                     local_player(m).erase("team");
                     local_player(m)["kills"] = "many";
                   },
                   R"({"matchId":"500","status":"played","localPlayerAccountId":"77","summary":{"heroId":12,"kills":null,)"
                   R"("deaths":2,"assists":9,"netWorth":30000,"teamId":2,"items":[100,102]},"gameMode":1,"matchMode":4,)"
                   R"("matchDuration":1800,"playedAt":1700000000000,"amberHandWon":false})",
                   "played acct=77 hero=12 result=1 team=0 modes=4/1 start=1700000000 dur=1800 kda=null/2/9 nw=30000 "
                   "brawl=0:0 avg=0 outcome=null lowpri=0",
                   1},
        // Three rounds to team 1, one to team 0; the rounds decide, and a
        // brawl has no winning side.
        EnrichCase{"StreetBrawlRounds", kRecord,
                   [](Json& m) {
                     // The winner "1" given as a string counts, so team 1 has three rounds and
                     // team 0 has one; the row lists team 0 first (1:3), the card puts the
                     // player's side first. Either duration key is read. The unreadable "x" adds
                     // nothing to the sum but its round still counts: (100 + 200 + 0 + 301) / 4 =
                     // 150.25, stored as 150.
                     m["match_info"]["game_mode"] = 4;
                     m["match_info"]["street_brawl_rounds"] = json_parse(
                         R"([{"winning_team":1,"duration_s":100},{"winning_team":1,"round_duration_s":200},
                             {"winning_team":0,"duration_s":"x"},{"winning_team":"1","duration_s":301}])")
                                                                  .value();
                   },
                   R"({"matchId":"500","status":"played","localPlayerAccountId":"77",)" + kSapphireCard +
                       R"(,"gameMode":4,"matchMode":4,"brawlScore":{"mine":3,"theirs":1},"matchDuration":1800,)"
                       R"("playedAt":1700000000000})",
                   "played acct=77 hero=12 result=1 team=1 modes=4/4 start=1700000000 dur=1800 kda=5/2/9 nw=30000 "
                   "brawl=1:3 avg=150 outcome=1 lowpri=0",
                   1},
        EnrichCase{"StreetBrawlWithoutRoundsIsNoWin", kRecord, [](Json& m) { m["match_info"]["game_mode"] = 4; },
                   R"({"matchId":"500","status":"played","localPlayerAccountId":"77",)" + kSapphireCard +
                       R"(,"gameMode":4,"matchMode":4,"matchDuration":1800,"playedAt":1700000000000})",
                   "played acct=77 hero=12 result=1 team=1 modes=4/4 start=1700000000 dur=1800 kda=5/2/9 nw=30000 "
                   "brawl=0:0 avg=0 outcome=0 lowpri=0",
                   1},
        EnrichCase{"SpectatedGetsTheRecordButNoRow",
                   R"({"matchId":"500","localPlayerAccountId":77,"spectated":true,"gameMode":2})",
                   [](Json& m) { m["match_info"].erase("start_time"); },
                   R"({"matchId":"500","localPlayerAccountId":77,"spectated":true,"gameMode":2,)" + kSapphireCard +
                       R"(,"matchMode":4,"matchDuration":1800,"amberHandWon":false})",
                   "<none>", 1},
        EnrichCase{"LocalPlayerNotInTheMatch", R"({"matchId":"500","localPlayerAccountId":"99"})", nullptr,
                   R"({"matchId":"500","localPlayerAccountId":"99","gameMode":1,"matchMode":4,"matchDuration":1800,)"
                   R"("playedAt":1700000000000,"amberHandWon":false})",
                   "<none>", 1},
        EnrichCase{"NoMatchInfo", kRecord, [](Json& m) { m = Json{{"players", Json::array()}}; }, kRecord, "<none>", 0},
        EnrichCase{"PlayersNoArray", kRecord, [](Json& m) { m["match_info"]["players"] = Json::object(); }, kRecord,
                   "<none>", 0},
        // A file of another match must never become this match's card.
        EnrichCase{"MetadataOfAnotherMatch", kRecord, [](Json& m) { m["match_info"]["match_id"] = 501; }, kRecord,
                   "<none>", 0},
        EnrichCase{"NothingToTakeWithoutCardDurationOrWinner", R"({"matchId":"500"})",
                   [](Json& m) {
                     // The modes and the start time are still in the document, but alone they are
                     // not worth a write, so the record stays as it was and no event is sent.
                     m["match_info"].erase("duration_s");
                     m["match_info"].erase("winning_team");
                   },
                   R"({"matchId":"500"})", "<none>", 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(EnrichTest, TheWinnerSaysWhetherAmberWon) {
  // Both numberings of the amber side are accepted, 0 and 2. A winner such as 5 stores false
  // instead of leaving the key out.
  for (auto [winner, amber] : {std::pair{0, true}, std::pair{1, false}, std::pair{2, true}, std::pair{5, false}}) {
    SCOPED_TRACE(winner);
    // The record id is winner + 1 so that winner 0 does not ask for match 0.
    insert_raw(std::to_string(winner + 1), R"({"matchId":")" + std::to_string(winner + 1) + R"("})");
    Json metadata = standard_metadata();
    // The standard document says match 500 and would be refused for these ids. A document without
    // a match_id is accepted.
    metadata["match_info"].erase("match_id");
    metadata["match_info"]["winning_team"] = winner;
    match_record_enrich_from_metadata(matches::match_work(app_), winner + 1, metadata);
    EXPECT_EQ(match_record_load(*store_, std::to_string(winner + 1)).value()["amberHandWon"], amber);
  }
}

TEST_F(EnrichTest, PlayedAtIsKeptWhenItIsAnInteger) {
  struct Case {
    std::string played_at;  // JSON, or empty for none
    std::int64_t start_time;
    Json expected;  // null: no key
  };
  // Only an integer already in the record is kept; null, text and 1.5 are replaced by start_time
  // turned into milliseconds, so 1 becomes 1000. A start_time of 0 means unknown and adds no key.
  const Case cases[] = {{"123", 1700000000, 123},
                        {"null", 1700000000, 1700000000000},
                        {R"("soon")", 1700000000, 1700000000000},
                        {"", 0, nullptr},
                        {"1.5", 1, 1000}};
  std::uint64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.played_at);
    const std::string text = std::to_string(id);
    insert_raw(text, R"({"matchId":")" + text + '"' + (c.played_at.empty() ? "" : R"(,"playedAt":)" + c.played_at) + "}");
    Json metadata = standard_metadata();
    metadata["match_info"]["match_id"] = text;
    metadata["match_info"]["start_time"] = c.start_time;
    match_record_enrich_from_metadata(matches::match_work(app_), id, metadata);
    // A missing key reads as null here, which is what the case without a time expects.
    EXPECT_EQ(match_record_load(*store_, text).value().value("playedAt", Json()), c.expected);
    ++id;
  }
}

TEST_F(EnrichTest, TwoRunsSendOneEventAndLaterKnowledgeNeverWritesASecondRow) {
  insert_raw("500", R"({"matchId":"500"})");
  match_record_enrich_from_metadata(matches::match_work(app_), kMatch, standard_metadata());
  // The same document again changes nothing in the record, so neither a second event nor a second
  // ledger entry may follow.
  match_record_enrich_from_metadata(matches::match_work(app_), kMatch, standard_metadata());
  EXPECT_EQ(recorder_.payloads().size(), 1u);
  EXPECT_EQ(ledger_rows("metadata_cached"), 1);
  // Without a local account there is no player to write a row for, though the match-wide fields
  // were stored.
  EXPECT_EQ(in_game_row("500"), "<none>");

  // The local account became known: the card is new, and so is the row.
  ASSERT_TRUE(match_record_update(*store_, "500", [](Json& r) {
                r["localPlayerAccountId"] = "77";
                return true;
              }).value_or(false));
  match_record_enrich_from_metadata(matches::match_work(app_), kMatch, standard_metadata());
  EXPECT_EQ(recorder_.payloads().size(), 2u);
  const std::string row = in_game_row("500");
  EXPECT_NE(row, "<none>");
  Json other = standard_metadata();
  // If the row were written again it would show hero 40 instead of 12.
  local_player(other)["hero_id"] = 40;
  // Removing the card gives the next run something new to store, which accounts for the third
  // event. The erase count of 1 also proves that the earlier run had written a card.
  ASSERT_TRUE(match_record_update(*store_, "500", [](Json& r) { return r.erase("summary") == 1; }).value_or(false));
  match_record_enrich_from_metadata(matches::match_work(app_), kMatch, other);
  EXPECT_EQ(recorder_.payloads().size(), 3u);
  EXPECT_EQ(in_game_row("500"), row);
}

TEST_F(EnrichTest, ARowHarvestedFromTheGameIsKept) {
  insert_raw("500", kRecord);
  // The row exists before enrichment and has the source "scan", where enrichment would write
  // "played".
  insert_in_game("500", 55);
  const std::string before = in_game_row("500");
  match_record_enrich_from_metadata(matches::match_work(app_), kMatch, standard_metadata());
  EXPECT_EQ(in_game_row("500"), before);
  EXPECT_EQ(before.substr(0, 11), "scan acct=7");
  // Keeping the old row does not hold back the event: the record itself was still enriched.
  EXPECT_EQ(recorder_.payloads().size(), 1u);
}

TEST_F(EnrichTest, AFailedStoreStopsBeforeTheRowTheLedgerAndTheEvent) {
  insert_raw("500", kRecord);
  // SQLite shows a TEMP trigger only to the connection that created it, so the failure depends on
  // enrichment writing through the connection of store_. Only updates are refused, so the record
  // can still be read.
  ASSERT_TRUE(store_->exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON match_history "
                           "BEGIN SELECT RAISE(ABORT, 'disk says no'); END",
                           {}));
  match_record_enrich_from_metadata(matches::match_work(app_), kMatch, standard_metadata());
  EXPECT_EQ(data_text("500"), kRecord);
  EXPECT_EQ(in_game_row("500"), "<none>");
  EXPECT_EQ(ledger_rows("metadata_cached"), 0);
  EXPECT_TRUE(recorder_.events().empty());
  auto warnings = log_.matching(log::Level::Warn, "match 500: failed to store enriched row: ");
  ASSERT_EQ(warnings.size(), 1u);
  // The warning must carry the database's own message, or the cause of a failed store could not be
  // told from the log.
  EXPECT_NE(warnings[0].find("disk says no"), std::string::npos);
  EXPECT_TRUE(log_.matching(log::Level::Info, "row enriched").empty());
}

TEST_F(EnrichTest, MetadataOfAnotherMatchIsLoggedAndUnused) {
  insert_raw("500", kRecord);
  Json metadata = standard_metadata();
  // The refusal is logged with the id found in the document, here a string; the table case does
  // the same with the number 501.
  metadata["match_info"]["match_id"] = "499";
  match_record_enrich_from_metadata(matches::match_work(app_), kMatch, metadata);
  EXPECT_EQ(data_text("500"), kRecord);
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 500: the metadata is of match 499").size(), 1u);
}

// The cache keeps the fields the game sent even when they are zero: a
// winner of team 0 is an amber win, not a missing winner.
TEST_F(EnrichTest, ACapturedWinnerZeroIsAnAmberWin) {
  insert_raw("500", kRecord);
  auto contents = captured_match(kMatch, 0, 1500, 0, 6);
  // Sets the field explicitly so that it is written to the file as a zero and does not count as
  // absent.
  contents.match_info->players[0].kills = 0;
  put_cached(kMatch, contents);
  match_record_enrich_from_metadata(matches::match_work(app_), kMatch, reader::cached_metadata_json(reader::ReflectionOverlay{}, kMatch));
  EXPECT_EQ(data_text("500"),
            R"({"matchId":"500","status":"played","localPlayerAccountId":"77","summary":{"heroId":6,"kills":0,)"
            R"("deaths":0,"assists":0,"netWorth":0,"teamId":2,"items":[]},"matchDuration":1500,"amberHandWon":true})");
  // The capture has no modes and no start time. The row stores them as 0, while the record above
  // simply gets no such keys. Winner 0 against team 0 is a win, hence result=0 beside outcome=1.
  EXPECT_EQ(in_game_row("500"),
            "played acct=77 hero=6 result=0 team=0 modes=0/0 start=0 dur=1500 kda=0/0/0 nw=0 brawl=0:0 avg=0 "
            "outcome=1 lowpri=0");
}

TEST_F(EnrichTest, PublicMetadataFetchTakesOnlyADocumentWithMatchInfo) {
  // Guards the rest of the test: if the base were not the fake service, the fetches below would go
  // out to the real network.
  EXPECT_EQ(match_data_base_url(), service().origin());
  struct Case {
    int status;
    std::string body;
    bool document;
  };
  // A document needs status 200 and a JSON object with match_info at the top. An error object, an
  // array around a good document and a 404 with a good body are each turned down.
  const Case cases[] = {{200, R"({"match_info":{"match_id":5}})", true},
                        {200, R"({"error":"match not found"})", false},
                        {200, R"([{"match_info":{}}])", false},
                        {200, "not json", false},
                        {200, "", false},
                        {404, R"({"match_info":{}})", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    service().reply(metadata_path(5), c.status, c.body);
    auto document = public_match_metadata_fetch(5);
    EXPECT_EQ(document.has_value(), c.document);
    if (document) {
      EXPECT_EQ(json_dump(*document), c.body);
    }
  }
  auto requests = service().requests_to(metadata_path(5));
  // One request for each case, so a refused answer is neither tried again nor served from a cache.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v1/matches/5/metadata?disable_steam=true");
  EXPECT_FALSE(requests[0].has("X-API-Key"));
  EXPECT_FALSE(requests[0].has("Authorization"));
}

TEST(MatchDataBase, TheVariableWithoutTrailingSlashesElseTheBuildsHost) {
  EXPECT_EQ(match_data_base_from("http://127.0.0.1:9/x//"), "http://127.0.0.1:9/x");
  EXPECT_EQ(match_data_base_from(std::nullopt).substr(0, 8), "https://");
  // Stripping the slashes leaves nothing of "/", and an empty value counts as unset, so the
  // default host is used.
  EXPECT_EQ(match_data_base_from("/"), match_data_base_from(std::nullopt));
}

}  // namespace
}  // namespace qm::matches::testing
