// The ingestion page's document over a real app.db with history rows and
// match records.
#include <cmath>

#include "ingest/card.h"
#include "ingest/history_view.h"
#include "ingest/page_state.h"
#include "ingest/pause.h"
#include "ingest/tracker_entries.h"
#include "ingest_fixture.h"
#include "store/history_queries.h"

namespace qm::ingest::testing {
namespace {

// Builds the ingestion page's document from history rows, match records, backend ids and copied
// matches, and compares it with expected JSON. history_row() gives a plain row that tests vary;
// seven_matches() writes one set of rows and records that several tests share, and build() turns
// the state into JSON the way the page receives it. The history view and the rate limit come in
// through shared_, so they must be set before build(). The last two tests leave the page aside and
// check how match records are read, once from parsed JSON and once from stored text.
store::InGameHistoryRow history_row(MatchId id) {
  store::InGameHistoryRow row;
  row.match_id = id;
  row.account_id = 123;
  row.hero_id = 7;
  row.player_team = 0;
  row.match_mode = 1;
  row.game_mode = 1;
  row.start_time = 1'700'000'000;
  row.duration_s = 1800;
  row.kills = 5;
  row.deaths = 2;
  row.assists = 9;
  row.net_worth = 30'000;
  return row;
}

// Writes straight into the tables the page reads. All helpers use account 123, the same as
// kAccount, so that rows, backend ids and the account passed to the build belong together.
class PageStateTest : public IngestTest {
 protected:
  IngestAccount account() {
    IngestAccount out;
    out.account = kAccount;
    out.account_id = "123";
    out.source = "signed_in";
    return out;
  }
  void rows(const std::vector<store::InGameHistoryRow>& list) { (void)store::in_game_history_upsert_rows(*store_, list); }
  // The row id is separate from the matchId inside the data, so two rows can describe the same
  // match.
  void record(const std::string& row_id, Json data) {
    ASSERT_TRUE(store_->exec("INSERT INTO match_history (match_id, stored_at, data) VALUES (?1, 0, ?2)",
                             {row_id, json_dump(data)}));
  }
  void on_backend(MatchId id) {
    ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids VALUES (?1, '123', 0)", {std::to_string(id)}));
  }
  Json build(std::uint32_t page = 1, std::optional<std::string> filter = {},
             std::optional<std::vector<std::string>> modes = {}, std::optional<MatchId> selected = {}) {
    return *json_parse(
        record::interface_text(ingest_page_state_build(*shared_, account(), page, filter, modes, selected)));
  }
  static std::vector<std::string> ids_of(const Json& cards) {
    std::vector<std::string> out;
    for (const Json& card : cards) out.push_back(card["matchId"]);
    return out;
  }
  // Searches the cards of the built page alone and gives null if the match is on another page or
  // filtered out.
  static Json card_in(const Json& state, const std::string& id) {
    for (const Json& card : state["page"]["cards"])
      if (card["matchId"] == id) return card;
    return nullptr;
  }

  // Seven matches, newest first, one of each kind the page tells apart.
  void seven_matches() {
    std::vector<store::InGameHistoryRow> list;
    // Index i holds match 1004 + i, so list[6] is 1010, the newest.
    for (MatchId id = 1004; id <= 1010; ++id) list.push_back(history_row(id));
    list[6].outcome = 1;                                  // 1010
    list[5].game_mode = 4;                                // 1009: a brawl on the second team
    list[5].match_mode = 4;
    // On the second team "us" is brawl_score_team1, so the card shows 3 to 2.
    list[5].player_team = 1;
    list[5].brawl_score_team0 = 2;
    list[5].brawl_score_team1 = 3;
    list[5].brawl_avg_round_s = 95;
    list[2].match_mode = 4;                               // 1006
    list[0].match_mode = 2;                               // 1004
    rows(list);
    on_backend(1010);
    // Also listed by the backend above, which has to win over this status.
    record("1010", {{"matchId", "1010"}, {"status", "unavailable"}});
    // The tied brawlScore must leave the outcome open, although amberHandWon with team 2 would
    // make it a win.
    record("1009", {{"matchId", "1009"}, {"status", "played"}, {"needsHistoryOpen", true},
                    {"brawlScore", {{"mine", 2}, {"theirs", 2}}}, {"amberHandWon", true}, {"summary", {{"teamId", 2}}}});
    // Without a brawlScore the winning side decides: amberHandWon and team 2 give a win. The
    // mvpScore of 0 is shown as null.
    record("1008", {{"matchId", "1008"}, {"status", "played"}, {"needsHistoryOpen", true}, {"mvpScore", 0},
                    {"amberHandWon", true}, {"summary", {{"teamId", 2}}}, {"saltsSent", true}});
    record("1006", {{"matchId", "1006"}, {"status", "unavailable"}});
    // Values that need care: a fractional rank, a rank far beyond 64 bits and a flag that is a
    // string instead of true.
    record("1005", {{"matchId", "1005"}, {"status", "available"}, {"mvpScore", 12.5}, {"globalRank", 310.7},
                    {"averageRank", 1e30}, {"pathsOk", "yes"}});
    // Two records of 1004: the later one decides.
    record("1004", {{"matchId", "1004"}, {"status", "unavailable"}});
    // "+1004" parses to the same id as the row above, so both records compete for one entry.
    record("1004-copy", {{"matchId", "+1004"}, {"status", "deadlock_ingested"}, {"needsHistoryOpen", true}});
    ingest_copy_record(*shared_, kAccount, 1008);
  }
};

// Page 3, the filter and the selected match 5 are all dropped: without an account the document
// falls back to page 1 of 1 with empty lists and zero counts.
TEST_F(PageStateTest, WithoutAnAccountTheStateIsEmpty) {
  EXPECT_EQ(record::interface_text(ingest_page_state_build(*shared_, IngestAccount{}, 3, "all", {}, 5)),
            R"({"account":{"accountId":"","source":"none","mismatch":false},)"
            R"("progress":{"accountId":"","total":0,"newest":null,"oldest":null,"complete":false,"pagesLoaded":0,)"
            R"("lastFetchRows":0,"mode":"","lastHarvestAt":0,"awaitingEvidence":false,)"
            R"("backend":{"accountId":"","total":0,"added":0,"syncedAt":0,"ok":false,"error":null,"running":false,)"
            R"("communityTotal":0,"communityOk":false},)"
            R"("counts":{"available":0,"notIngested":0,"waiting":0,"ingesting":0,"unavailable":0},)"
            R"("canonTotal":0,"gameLimited":true},)"
            R"("page":{"index":1,"pages":1,"filter":null,"modes":null,"total":0,"cards":[]},)"
            R"("selected":null,"copyNext":null,)"
            R"("session":{"copied":0,"awaiting":0,"processing":0,"ingested":0,"failed":0},"rateLimited":false})");
}

TEST_F(PageStateTest, CardsCountsAndSessionOfEveryKindOfMatch) {
  seven_matches();
  const Json state = build(1, "all");
  EXPECT_EQ(ids_of(state["page"]["cards"]),
            (std::vector<std::string>{"1010", "1009", "1008", "1007", "1006", "1005", "1004"}));
  // Available are 1010 and 1005, not ingested 1007, waiting 1009 and 1004, ingesting 1008,
  // unavailable 1006: seven in all, the same as canonTotal.
  EXPECT_EQ(json_dump(state["progress"]["counts"]),
            R"({"available":2,"notIngested":1,"waiting":2,"ingesting":1,"unavailable":1})");
  EXPECT_EQ(state["progress"]["canonTotal"], 7);
  EXPECT_EQ(json_dump(state["session"]), R"({"copied":1,"awaiting":1,"processing":0,"ingested":0,"failed":0})");
  // "all" means no filter and is returned as null.
  EXPECT_EQ(state["page"]["filter"], nullptr);

  // A copied match flagged for the game's history is on its way, awaiting the game.
  EXPECT_EQ(json_dump(card_in(state, "1008")),
            R"({"matchId":"1008","heroId":7,"outcome":"win","win":true,"mode":"Standard","matchMode":1,"gameMode":1,)"
            R"("startTime":1700000000,"durationS":1800,"brawl":null,"kills":5,"deaths":2,"assists":9,"netWorth":30000,)"
            R"("lowPri":false,"status":"ingesting","stages":{"quillmarshIngested":false,"pathsOk":false,"bansOk":false,)"
            R"("deadlockIngested":false,"saltsSent":true,"bansSent":false,"needsHistoryOpen":true},"mvpScore":null,)"
            R"("globalRank":null,"averageRank":null,"page":1,"slot":3,"copied":true,"awaitingGame":true})");
  // Equal brawl scores decide nothing, whatever the side that won.
  const Json brawl = card_in(state, "1009");
  EXPECT_EQ(brawl["outcome"], "unknown");
  EXPECT_EQ(brawl["mode"], "Street Brawl");
  // The displayed score comes from the history row, while the outcome above follows the 2 to 2 in
  // the match record.
  EXPECT_EQ(json_dump(brawl["brawl"]), R"({"us":3,"them":2,"avgRoundS":95})");
  EXPECT_EQ(brawl["status"], "waiting");
  // The backend list beats the record's "unavailable".
  EXPECT_EQ(card_in(state, "1010")["status"], "available");
  EXPECT_EQ(card_in(state, "1010")["win"], true);
  const Json none = card_in(state, "1007");
  EXPECT_EQ(none["status"], "not_ingested");
  EXPECT_EQ(none["outcome"], "unknown");
  // No record means no stages at all, which differs from a record whose flags are all false.
  EXPECT_EQ(none["stages"], nullptr);
  const Json available = card_in(state, "1005");
  EXPECT_EQ(available["mvpScore"], 12.5);
  // The fraction of 310.7 is cut off, not rounded; the 1e30 below is held at the largest 64-bit
  // value.
  EXPECT_EQ(available["globalRank"], 310);
  EXPECT_EQ(available["averageRank"], INT64_MAX);
  // Only a JSON true sets a stage, so the text "yes" leaves it off.
  EXPECT_EQ(available["stages"]["pathsOk"], false);
  EXPECT_EQ(card_in(state, "1004")["status"], "waiting");
  EXPECT_EQ(card_in(state, "1004")["mode"], "Private Lobby");
}

TEST_F(PageStateTest, FiltersModesAndPages) {
  std::vector<store::InGameHistoryRow> list;
  for (MatchId id = 2001; id <= 2040; ++id) list.push_back(history_row(id));
  // The 20 even ids become "Ranked"; the odd ones keep match mode 1.
  for (auto& row : list)
    if (row.match_id % 2 == 0) row.match_mode = 4;
  rows(list);
  // Page 0 is raised to 1. With 16 cards to a page, 40 matches need 3 pages.
  Json state = build(0);
  EXPECT_EQ(state["page"]["index"], 1);
  EXPECT_EQ(state["page"]["pages"], 3);
  EXPECT_EQ(state["page"]["total"], 40);
  EXPECT_EQ(state["page"]["cards"].size(), 16u);
  EXPECT_EQ(state["page"]["cards"][0]["matchId"], "2040");
  // Page 9 is lowered to the last one. It starts after 32 cards, at 2040 - 32 = 2008, and holds
  // the remaining 8.
  state = build(9);
  EXPECT_EQ(state["page"]["index"], 3);
  EXPECT_EQ(ids_of(state["page"]["cards"]).front(), "2008");
  EXPECT_EQ(state["page"]["cards"].size(), 8u);

  // The modes are applied before paging: 20 matches remain, the first 16 run from 2040 down to
  // 2010, and page 2 has the last four.
  state = build(2, "not_ingested", std::vector<std::string>{"Ranked"});
  EXPECT_EQ(state["page"]["total"], 20);
  EXPECT_EQ(state["page"]["index"], 2);
  EXPECT_EQ(ids_of(state["page"]["cards"]), (std::vector<std::string>{"2008", "2006", "2004", "2002"}));
  EXPECT_EQ(json_dump(state["page"]["modes"]), R"(["Ranked"])");
  EXPECT_EQ(state["page"]["filter"], "not_ingested");

  // An empty list of modes matches nothing, whereas a missing list sets no limit. Even with no
  // cards there is still one page.
  state = build(1, "waiting", std::vector<std::string>{});
  EXPECT_EQ(state["page"]["total"], 0);
  EXPECT_EQ(state["page"]["pages"], 1);
  EXPECT_TRUE(state["page"]["cards"].empty());
  EXPECT_EQ(json_dump(state["page"]["modes"]), "[]");
  EXPECT_EQ(json_dump(state["copyNext"]), R"({"copied":null,"next":null,"index":0,"total":0})");
  EXPECT_EQ(state["progress"]["counts"]["notIngested"], 40);  // counts ignore the filter
}

TEST_F(PageStateTest, CopyNextWalksTheWaitingMatches) {
  seven_matches();
  // No waiting rows of these modes and no last copied id: the counter of
  // copied matches only.
  shared_->state.with([](IngestState& state) { state.last_copied.clear(); });
  // One match was copied and none is waiting in this mode, so the counter reads 1 of 1 without a
  // match to show.
  Json state = build(1, "waiting", std::vector<std::string>{"Hero Labs"});
  EXPECT_EQ(json_dump(state["copyNext"]), R"({"copied":null,"next":null,"index":1,"total":1})");
  // Copying 1008 again restores the last copied id but does not raise the number of copied
  // matches.
  ingest_copy_record(*shared_, kAccount, 1008);

  state = build(1, "waiting", std::nullopt, 1010);  // selected, but not waiting
  EXPECT_EQ(state["selected"]["matchId"], "1010");
  // 1010 is available and cannot be the next to copy, so the newest waiting match is proposed
  // instead.
  EXPECT_EQ(state["copyNext"]["next"]["matchId"], "1009");
  EXPECT_EQ(state["copyNext"]["copied"]["matchId"], "1008");
  EXPECT_EQ(state["copyNext"]["index"], 1);
  // One copied match plus the two still waiting, 1009 and 1004.
  EXPECT_EQ(state["copyNext"]["total"], 3);
  EXPECT_EQ(ids_of(state["page"]["cards"]), (std::vector<std::string>{"1009", "1004"}));

  // A selected match that is itself waiting goes ahead of the newer 1009.
  state = build(1, "waiting", std::nullopt, 1004);
  EXPECT_EQ(state["copyNext"]["next"]["matchId"], "1004");
  // An id that is not in the history selects nothing. In the line after it, building without a
  // filter leaves copyNext null even though 1004 is waiting.
  EXPECT_EQ(build(1, "waiting", std::nullopt, 999)["selected"], nullptr);
  EXPECT_EQ(build(1, {}, std::nullopt, 1004)["copyNext"], nullptr);
}

TEST_F(PageStateTest, CanonPositionsPlaceTheCardsOnTheGamesPages) {
  seven_matches();
  auto view = std::make_shared<IngestHistoryView>();
  // Id 1 is a filler that no history row has, so the entries set below are the ones that can place
  // a card.
  std::vector<MatchId> canon(20, 1);
  canon[0] = 1010;
  canon[5] = 0;
  canon[17] = 1005;
  canon[19] = 1010;  // listed twice: the last place counts
  view->canon = [canon] { return CanonList{kAccount, canon}; };
  shared_->work.history = view;
  Json state = build();
  // Refers to state, not a copy, so it also reads the document built later from the other
  // account's list.
  auto place = [&](const std::string& id) {
    const Json card = card_in(state, id);
    return std::to_string(card["page"].get<int>()) + "/" + std::to_string(card["slot"].get<int>());
  };
  // Position 19 counted from zero gives page 19 / 16 + 1 = 2 and slot 19 % 16 + 1 = 4; the earlier
  // position 0 is overridden.
  EXPECT_EQ(place("1010"), "2/4");
  EXPECT_EQ(place("1005"), "2/2");
  EXPECT_EQ(place("1009"), "1/2");  // not listed: its row index
  // The list belongs to account 456 and is ignored, which puts 1010 back at its row index 0, page
  // 1, slot 1.
  view->canon = [canon] { return CanonList{456, canon}; };  // another account's list
  state = build();
  EXPECT_EQ(place("1010"), "1/1");
}

TEST_F(PageStateTest, ProgressBackendAndRateLimitOfTheAccount) {
  seven_matches();
  auto view = std::make_shared<IngestHistoryView>();
  view->complete = [](store::AppStore&, AccountId) { return true; };
  view->page_open = [] { return true; };
  view->awaiting_evidence = [] { return true; };
  shared_->work.history = view;
  // The pause is recorded for this account and is what turns rateLimited on in the built document.
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  Json state = build();
  EXPECT_EQ(state["progress"]["mode"], "assisted");
  EXPECT_EQ(state["progress"]["accountId"], "123");
  // The one backend id stored by seven_matches(), that of 1010.
  EXPECT_EQ(state["progress"]["backend"]["total"], 1);
  EXPECT_EQ(state["progress"]["backend"]["ok"], true);
  EXPECT_EQ(state["rateLimited"], true);
  view->page_open = [] { return false; };
  // When the view supplies the progress, its values are taken over. The mode is written as its
  // number here to show which one was passed in.
  view->progress = [](store::AppStore&, AccountId account, HistoryMode mode, bool awaiting) {
    history::HistoryProgress progress;
    progress.account_id = std::to_string(account);
    progress.total = 40;
    progress.mode = std::to_string(static_cast<int>(mode));
    progress.awaiting_evidence = awaiting;
    return progress;
  };
  state = build();
  // 172 is the length of the expected text, up to and including the "backend" key. complete is
  // false although the complete function still answers true, because the supplied progress leaves
  // it unset. A member added before "backend" would change the length.
  EXPECT_EQ(json_dump(state["progress"]).substr(0, 172),
            R"({"accountId":"123","total":40,"newest":null,"oldest":null,"complete":false,"pagesLoaded":0,)"
            R"("lastFetchRows":0,"mode":"2","lastHarvestAt":0,"awaitingEvidence":true,"backend":)");
}

TEST_F(PageStateTest, NeedsActionListsFollowTheStatusRuleNewestFirst) {
  seven_matches();
  // 1008 is listed here although its card says "ingesting": this function gets the store and no
  // session, so copied matches have to be passed in as exclusions, as in the next call.
  EXPECT_EQ(ingest_needs_action_list(*store_, kAccount, "waiting", {}, std::nullopt),
            (std::vector<MatchId>{1009, 1008, 1004}));
  EXPECT_EQ(ingest_needs_action_list(*store_, kAccount, "waiting", {1008}, std::nullopt),
            (std::vector<MatchId>{1009, 1004}));
  EXPECT_EQ(ingest_needs_action_list(*store_, kAccount, "waiting", {}, std::vector<std::string>{"Street Brawl"}),
            (std::vector<MatchId>{1009}));
  // As on the page, an empty list of modes selects nothing.
  EXPECT_TRUE(ingest_needs_action_list(*store_, kAccount, "waiting", {}, std::vector<std::string>{}).empty());
  EXPECT_EQ(ingest_needs_action_list(*store_, kAccount, "not_ingested", {}, std::nullopt), (std::vector<MatchId>{1007}));
  EXPECT_TRUE(ingest_needs_action_list(*store_, 456, "not_ingested", {}, std::nullopt).empty());
}

// Covers the conversion rules for single fields: ids must be decimal strings that fit, ranks are
// truncated and held within 64 bits, and a value of the wrong type reads as absent.
TEST(IngestTrackerEntries, MalformedRecordsAndRanksReadByTheRules) {
  const std::vector<Json> records = {
      Json::array({1}),
      Json("1"),
      Json{{"matchId", 5}},
      Json{{"matchId", "abc"}},
      Json{{"matchId", "+"}},
      Json{{"matchId", "99999999999999999999"}},
      Json{{"matchId", "7"}, {"globalRank", NAN}, {"averageRank", -1e300}, {"status", 3}},
      Json{{"matchId", "8"}, {"globalRank", -2.9}, {"averageRank", "12"}, {"mvpScore", "5"},
           {"brawlScore", {{"mine", 3.0}, {"theirs", 1}}}},
      Json{{"matchId", "9"}, {"brawlScore", nullptr}, {"amberHandWon", false}, {"summary", {{"teamId", 3}}}},
      Json{{"matchId", "10"}, {"amberHandWon", false}, {"summary", {{"teamId", 4}}}},
      Json{{"matchId", "11"}, {"brawlScore", {{"mine", 5}, {"theirs", 1}}}, {"amberHandWon", false},
           {"summary", {{"teamId", 2}}}},
  };
  const TrackerEntries entries = ingest_tracker_entries_load(records);
  // The first six records are dropped: two are not objects, and the others have an id that is a
  // number, not decimal, without digits or too large.
  EXPECT_EQ(entries.size(), 5u);
  // Not-a-number becomes 0 and -1e300 the smallest 64-bit value, so no rank is converted out of
  // range.
  EXPECT_EQ(entries.at(7).global_rank, 0);
  EXPECT_EQ(entries.at(7).average_rank, INT64_MIN);
  EXPECT_EQ(entries.at(7).status, "");
  // Cut towards zero: -2.9 gives -2, not -3.
  EXPECT_EQ(entries.at(8).global_rank, -2);
  EXPECT_EQ(entries.at(8).average_rank, std::nullopt);
  EXPECT_EQ(entries.at(8).mvp_score, std::nullopt);
  EXPECT_EQ(entries.at(8).won, std::nullopt);  // a float score decides nothing
  // A null brawlScore counts as none, so the side decides: amberHandWon is false and team 3 is the
  // other side, hence a win.
  EXPECT_EQ(entries.at(9).won, true);
  // Team 4 is neither of the two sides, so there is no result.
  EXPECT_EQ(entries.at(10).won, std::nullopt);
  EXPECT_EQ(entries.at(11).won, true);  // the brawl score, not the side
  EXPECT_EQ(saturating_int64(1e19), INT64_MAX);
  EXPECT_EQ(saturating_int64(-7.99), -7);
}

// The page reads the stored texts without building each record; it must
// come to what the parsed records give.
TEST(IngestTrackerEntries, StoredTextsReadLikeParsedRecords) {
  // Besides broken texts these hold repeated keys, where the last value has to count, and nested
  // objects whose matchId or teamId must not be taken for the outer one.
  const std::vector<std::string> texts = {
      R"([{"matchId":"1"}])", R"("x")", "{not json", R"({"matchId":2})", "",
      R"({"matchId":"3","status":"played","status":7,"needsHistoryOpen":true,"pathsOk":"yes","saltsSent":true,)"
      R"("mvpScore":0,"globalRank":18446744073709551615,"averageRank":-3.5,"extra":{"matchId":"9","deep":[[{}]]}})",
      R"({"matchId":"4","mvpScore":2.5,"brawlScore":{"mine":5,"theirs":{"x":1},"theirs":1},"amberHandWon":false,)"
      R"("summary":{"teamId":2}})",
      R"({"matchId":"5","brawlScore":{"mine":1,"mine":[2],"theirs":0}})",
      R"({"matchId":"6","brawlScore":[1,2],"amberHandWon":true,"summary":{"teamId":2}})",
      R"({"matchId":"7","brawlScore":null,"amberHandWon":true,"summary":{"teamId":3,"nested":{"teamId":2}}})",
      R"({"matchId":"8","brawlScore":{"mine":1,"theirs":2},"brawlScore":null,"amberHandWon":true,"summary":[{"teamId":2}]})",
      R"({"matchId":"+10","summary":{"teamId":2},"summary":3,"amberHandWon":true,"needsHistoryOpen":[true]})",
      R"({"matchId":"10","status":"available","globalRank":"1"})",
  };
  std::vector<Json> parsed;
  // Texts that do not parse are left out here; the text reader below gets all of them and has to
  // skip the same ones itself.
  for (const std::string& text : texts)
    if (auto value = json_parse(text)) parsed.push_back(*value);
  const TrackerEntries expected = ingest_tracker_entries_load(parsed);
  auto read = ingest_tracker_entries_from_texts([&](const std::function<void(std::string_view)>& each) {
    for (const std::string& text : texts) each(text);
    return true;
  });
  ASSERT_TRUE(read);
  // Equal sizes together with the contains check in the loop prove that both maps hold the same
  // ids.
  ASSERT_EQ(read->size(), expected.size());
  // Five texts give no entry, and the eight others share seven ids, since "+10" and "10" are one
  // match.
  EXPECT_EQ(read->size(), 7u);
  for (const auto& [id, entry] : expected) {
    ASSERT_TRUE(read->contains(id)) << id;
    const IngestTrackerEntry& got = read->at(id);
    EXPECT_EQ(got.status, entry.status) << id;
    EXPECT_EQ(got.stages, entry.stages) << id;
    EXPECT_EQ(got.needs_history_open, entry.needs_history_open) << id;
    EXPECT_EQ(got.mvp_score, entry.mvp_score) << id;
    EXPECT_EQ(got.global_rank, entry.global_rank) << id;
    EXPECT_EQ(got.average_rank, entry.average_rank) << id;
    EXPECT_EQ(got.won, entry.won) << id;
  }
  // The second "theirs" replaces the object, so 5 to 1 wins; the side alone would have made it a
  // loss.
  EXPECT_EQ(expected.at(4).won, true);
  // The repeated "mine" ends as an array, which cannot be compared.
  EXPECT_EQ(expected.at(5).won, std::nullopt);
  // A brawlScore that is present but not an object leaves the result open and does not fall back
  // to the side.
  EXPECT_EQ(expected.at(6).won, std::nullopt);
  // The null score lets the side decide: amber won and the player was on team 3. The nested teamId
  // of 2 would have turned this into a win.
  EXPECT_EQ(expected.at(7).won, false);
  // The last brawlScore is null, so the side is asked, but the summary is an array and has no team
  // to give.
  EXPECT_EQ(expected.at(8).won, std::nullopt);
  EXPECT_EQ(expected.at(10).status, "available");  // the later record of 10
  // The largest unsigned 64-bit number does not fit a signed rank and is held at the maximum.
  EXPECT_EQ(expected.at(3).global_rank, INT64_MAX);
}

}  // namespace
}  // namespace qm::ingest::testing
