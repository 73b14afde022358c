/*
 * Feeds hand-made live ticks to match_finalize_played and checks what comes out: the stored
 * record's JSON, the event sent, the ledger row, the log line and the builds upload. Hero swaps
 * and hero builds reach the record through two settings. A test writes them with pend, finalize
 * moves them into the record and leaves empty strings behind, and both stay untouched when the
 * record already exists or the insert fails. The upload runs apart from the call, so its requests
 * have to be waited for. The last test uses a log hook to bring in a second writer halfway through
 * a finalize.
 */
#include "matches/finalize.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "avail_fixture.h"
#include "fixtures/drain.h"
#include "fixtures/eventually.h"
#include "matches/pending_take.h"
#include "matches/record_store.h"
#include "store/settings.h"
#include "support/proc_state.h"

namespace qm::matches::testing {
namespace {

// The same id as in ranked_tick and in the pending records below; a pending record that names
// another match is dropped.
constexpr std::uint64_t kMatch = 900;
// A 64-bit Steam id is 76561197960265728 plus the account id, so the one ending in 738 is account
// 10 and the one ending in 739 is account 11.
constexpr const char* kAnn = "76561197960265738";  // account 10

// The kills, deaths and assists are fixed at 3, 1 and 9, which the expected summary repeats. An
// entry is not local unless a test says so.
reader::LivePlayer player(std::string steam_id, std::int32_t hero, std::int32_t team, bool local = false) {
  reader::LivePlayer p;
  p.steam_id = std::move(steam_id);
  p.hero_id = hero;
  p.team = team;
  p.is_local = local;
  p.kills = 3;
  p.deaths = 1;
  p.assists = 9;
  return p;
}

// The local player comes second and differs from the first in hero and team, so a finalize that
// simply took the first entry would give hero 5 on team 3 instead of hero 7 on team 2. The clock
// has a fraction to show that the duration is cut, not rounded: 1812.9 becomes 1812.
reader::LiveTick ranked_tick() {
  reader::LiveTick tick;
  auto& state = tick.roster.edit().match_state;
  state.match_id = "900";
  state.game_phase = "PostGame";
  state.game_mode = "Normal";
  state.match_mode = "Ranked";
  state.clock = 1812.9f;
  tick.roster.edit().players = {player("76561197960265739", 5, 3), player(kAnn, 7, 2, true)};
  return tick;
}

class FinalizeTest : public AvailTest {
 protected:
  // The match id is passed beside the tick and decides where the record goes: the table tests pass
  // ids from 1001 up while the tick still says 900.
  void finalize(const reader::LiveTick& tick, std::uint64_t match_id = kMatch) {
    match_finalize_played(matches::match_work(app_), tick, match_id, clock_);
  }
  // Needs a stored row, since the text data_text gives for a missing one is not JSON.
  Json record() { return json_parse(data_text(std::to_string(kMatch))).value(); }
  // An ASSERT inside a helper ends only the helper. The failure is still reported, but the calling
  // test runs on.
  void pend(std::string_view key, const std::string& value) { ASSERT_TRUE(store::settings_set(*store_, key, value)); }
  std::optional<std::string> setting(std::string_view key) { return store::settings_get(*store_, key); }
  // Compared for equality with storedAt after the finalize, which works only as long as clock_
  // does not move between the two.
  std::string now() const { return std::to_string(clock_.unix_ms()); }

  // The detached upload thread's request, waited for a while.
  std::size_t builds_requests(std::size_t expected) {
    // The result of the wait is ignored on purpose. The requests are counted afresh afterwards, so
    // a timeout shows as too low a number in the caller's check, and a surplus request that has
    // arrived by then shows as well.
    qm::testing::eventually(
        [&] { return MatchEndpoints::backend().requests_to(MatchEndpoints::kBuilds).size() >= expected; });
    return MatchEndpoints::backend().requests_to(MatchEndpoints::kBuilds).size();
  }
};

// The whole dump is compared as text, so a key added, lost or moved to another place fails here
// too, not just a wrong value.
TEST_F(FinalizeTest, TheRecordInItsEighteenKeys) {
  // The reply has to be in place before finalize, because the upload may start before that call
  // returns.
  MatchEndpoints::backend().reply(MatchEndpoints::kBuilds, 200, "{}");
  const std::string swaps = R"([{"accountId":10,"slot":0,"team":2,"from":7,"to":12}])";
  const std::string players = R"([{"accountId":10,"slot":0,"team":2,"heroId":7,"timeline":[]}])";
  // Both pending records name match 900 and are taken for that reason. Records without an id are
  // judged by their time instead, see OnlyRecordsOfTheMatchAreTaken.
  pend(kHeroSwapsPendingKey, R"({"matchId":"900","at":1,"swaps":)" + swaps + "}");
  pend(kHeroBuildsPendingKey, R"({"matchId":"900","at":1,"matchMode":"Ranked","players":)" + players + "}");
  // The start time is worked back from the clock and the duration: 1812 seconds are 1,812,000 ms
  // before t0.
  const std::int64_t t0 = static_cast<std::int64_t>(clock_.unix_ms());
  finalize(ranked_tick());

  // The builds upload runs on a thread of its own and may already have marked
  // the record and said so; what the store itself wrote is the rest.
  Json stored = record();
  stored.erase("buildsSent");
  std::vector<std::string> events = sent();
  std::erase(events, R"({"match_id":"900","status":"played","stage":"buildsSent"})");
  EXPECT_EQ(stored.dump(),
            R"({"matchId":"900","storedAt":)" + now() + R"(,"playedAt":)" + std::to_string(t0 - 1'812'000) +
                R"(,"matchDuration":1812,"status":"played","localPlayerAccountId":"10","spectated":false,)"
                R"("gameMode":1,"matchMode":4,"brawlScore":null,"amberHandWon":null,"clusterId":null,)"
                R"("metadataSalt":null,"summary":{"heroId":7,"kills":3,"deaths":1,"assists":9,"teamId":2},)"
                R"("heroSwaps":)" + swaps + R"(,"swapsResolved":true,"heroBuilds":{"matchMode":"Ranked","players":)" +
                players + R"(},"buildsResolved":true})");
  // A taken setting is emptied, not removed: an optional without a value would not equal "".
  EXPECT_EQ(setting(kHeroSwapsPendingKey), "");
  EXPECT_EQ(setting(kHeroBuildsPendingKey), "");
  EXPECT_EQ(log_.matching(log::Level::Info, "match 900: stored as played").size(), 1u);
  EXPECT_EQ(ledger_rows("played"), 1);
  EXPECT_EQ(events, std::vector<std::string>{R"({"match_id":"900","status":"played"})"});
  // An ASSERT, because the next check indexes the first request.
  ASSERT_EQ(builds_requests(1), 1u);
  // The upload carries the match id, the mode and the players as they were pending; the record's
  // "at" stays behind.
  EXPECT_EQ(MatchEndpoints::backend().requests_to(MatchEndpoints::kBuilds)[0].body,
            R"({"matchId":"900","matchMode":"Ranked","players":)" + players + "}");
}

// A match that already has a record is left before anything is consumed: the pending swaps keep
// their text, and neither an event nor a ledger row is made.
TEST_F(FinalizeTest, AnExistingRecordIsLeftAsItIs) {
  insert_raw("900", R"({"matchId":"900","source":"in_game_history"})");
  pend(kHeroSwapsPendingKey, R"({"matchId":"900","at":1,"swaps":[]})");
  finalize(ranked_tick());
  // Id 0 stands for no match and has to be just as silent.
  finalize(ranked_tick(), 0);
  EXPECT_EQ(data_text("900"), R"({"matchId":"900","source":"in_game_history"})");
  EXPECT_EQ(setting(kHeroSwapsPendingKey), R"({"matchId":"900","at":1,"swaps":[]})");
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(ledger_rows("played"), 0);
}

// Who counts as a spectator: anyone while the tick says spectating, and a local entry without a
// hero on team 1. Without a hero on team 3 it is still a player. A spectated record has neither an
// account id nor a summary.
TEST_F(FinalizeTest, SpectatorsAndLocalPlayers) {
  struct Case {
    const char* name;
    bool spectating;
    std::int32_t hero, team;
    bool spectated;
  } cases[] = {{"watching", true, 7, 2, true},
               {"no hero, team 1", false, 0, 1, true},
               {"no hero, team 3", false, 0, 3, false},
               {"playing", false, 7, 2, false}};
  // Each case gets an id of its own, since a second finalize of the same id would leave the first
  // case's record standing.
  std::uint64_t id = 1000;
  for (const Case& c : cases) {
    reader::LiveTick tick = ranked_tick();
    tick.roster.edit().spectating = c.spectating;
    tick.roster.edit().players = {player(kAnn, c.hero, c.team, true)};
    tick.roster.edit().match_state.brawl_score = reader::BrawlScore{5, 3};
    match_finalize_played(matches::match_work(app_), tick, ++id, clock_);
    Json r = json_parse(data_text(std::to_string(id))).value();
    EXPECT_EQ(r["spectated"], c.spectated) << c.name;
    EXPECT_EQ(json_dump(r["localPlayerAccountId"]), c.spectated ? "null" : R"("10")") << c.name;
    EXPECT_EQ(r["summary"].is_null(), c.spectated) << c.name;
    // The score 5 to 3 lists team 2 first. A player on team 3 therefore has 3 as "mine", while a
    // player on team 2 has 5, and a spectator gets the first number too.
    const int mine = !c.spectated && c.team == 3 ? 3 : 5;
    EXPECT_EQ(r["brawlScore"]["mine"], mine) << c.name;
  }
}

// With no entry marked local, the steam_account_id setting is matched against the players' ids.
// Spaces around an id are ignored, a full Steam id is reduced to its account id, and a short
// number such as +123 is taken as the account id itself. A negative, empty or non-numeric id
// matches nobody, nor does any entry when the setting is empty.
TEST_F(FinalizeTest, WithoutALocalEntryTheSignedInAccountFindsThePlayer) {
  struct Case {
    const char* signed_in;
    const char* steam_id;
    const char* account;  // JSON text of localPlayerAccountId
  } cases[] = {{"10", " 76561197960265738 ", R"("10")"},
               {"123", "+123", R"("123")"},
               {"10", "-10", "null"},
               {"10", "", "null"},
               {"10", "ten", "null"},
               {"", kAnn, "null"}};
  std::uint64_t id = 2000;
  for (const Case& c : cases) {
    pend("steam_account_id", c.signed_in);
    reader::LiveTick tick = ranked_tick();
    // The first entry is a stranger, so a match has to come from the id and not from the position.
    // The second has hero 0 and team 0 and must be found all the same.
    tick.roster.edit().players = {player("5", 1, 2), player(c.steam_id, 0, 0)};
    match_finalize_played(matches::match_work(app_), tick, ++id, clock_);
    Json r = json_parse(data_text(std::to_string(id))).value();
    EXPECT_EQ(json_dump(r["localPlayerAccountId"]), c.account) << c.steam_id;
    // Not finding the player leaves the account null but does not turn the match into a spectated
    // one.
    EXPECT_EQ(r["spectated"], false);
    if (std::string(c.account) != "null") EXPECT_EQ(r["summary"]["heroId"], 0) << "no hero test on this road";
  }
}

// Match modes are compared without regard to case but otherwise exactly: "ranked" gives 4, while
// "Ranked " with its trailing space gives null. A negative clock becomes a duration of 0, a
// missing one stays null. The amber result is set only in street brawl and compares the two
// scores, not the local player's side: 5 to 3 gives true even for a player on team 3, and 4 to 4
// gives false.
TEST_F(FinalizeTest, ModesScoresAndClocks) {
  struct Case {
    const char* game_mode;
    const char* match_mode;
    std::optional<reader::BrawlScore> score;
    std::int32_t local_team;
    std::optional<float> clock;
    const char* expected;  // gameMode … amberHandWon, then matchDuration
  } cases[] = {
      {"Normal", "NewPlayerPlacement", {}, 2, -3.5f, R"(1,8,null,null|0)"},
      {"Normal", "ranked", {}, 2, std::nullopt, R"(1,4,null,null|null)"},
      {"Normal", "Unranked", {}, 2, 1812.9f, R"(1,1,null,null|1812)"},
      {"Normal", "privatelobby", {}, 2, 1.0f, R"(1,2,null,null|1)"},
      {"Normal", "CoopBot", {}, 2, 1.0f, R"(1,3,null,null|1)"},
      {"Normal", "HeroLabs", {}, 2, 1.0f, R"(1,7,null,null|1)"},
      {"Normal", "", {}, 2, 1.0f, R"(1,null,null,null|1)"},
      {"Normal", "Ranked ", {}, 2, 1.0f, R"(1,null,null,null|1)"},
      {"StreetBrawl", "Unranked", reader::BrawlScore{5, 3}, 3, 1.0f, R"(4,1,{"mine":3,"theirs":5},true|1)"},
      {"Normal", "Unranked", reader::BrawlScore{5, 3}, 3, 1.0f, R"(1,1,{"mine":3,"theirs":5},null|1)"},
      {"streetbrawl", "Unranked", reader::BrawlScore{4, 4}, 2, 1.0f, R"(4,1,{"mine":4,"theirs":4},false|1)"},
  };
  std::uint64_t id = 3000;
  for (const Case& c : cases) {
    reader::LiveTick tick = ranked_tick();
    tick.roster.edit().match_state.game_mode = c.game_mode;
    tick.roster.edit().match_state.match_mode = c.match_mode;
    tick.roster.edit().match_state.brawl_score = c.score;
    tick.roster.edit().match_state.clock = c.clock;
    tick.roster.edit().players = {player(kAnn, 7, c.local_team, true)};
    const std::int64_t t0 = static_cast<std::int64_t>(clock_.unix_ms());
    match_finalize_played(matches::match_work(app_), tick, ++id, clock_);
    Json r = json_parse(data_text(std::to_string(id))).value();
    EXPECT_EQ(json_dump(r["gameMode"]) + "," + json_dump(r["matchMode"]) + "," + json_dump(r["brawlScore"]) + "," +
                  json_dump(r["amberHandWon"]) + "|" + json_dump(r["matchDuration"]),
              c.expected)
        << c.game_mode << " " << c.match_mode;
    // Without a clock there is nothing to subtract, so playedAt is then the time of the finalize
    // itself.
    const std::int64_t duration = r["matchDuration"].is_null() ? 0 : r["matchDuration"].get<std::int64_t>();
    EXPECT_EQ(r["playedAt"].get<std::int64_t>(), t0 - 1000 * duration);
  }
}

// A pending record with another match's id is dropped. One without an id is judged by its age: two
// hours (7,200,000 ms) is accepted, four hours (14,400,000 ms) is not, and a time one minute ahead
// of the clock is accepted too.
TEST_F(FinalizeTest, OnlyRecordsOfTheMatchAreTaken) {
  struct Case {
    const char* name;
    std::string swaps;
    const char* hero_swaps;  // JSON text in the record
    const char* line;        // the log line, "" for none
    log::Level level;
  } cases[] = {
      {"another id", R"({"matchId":"1","at":1,"swaps":[]})", "null",
       "hero swaps: pending record did not belong to match {}; dropped", log::Level::Info},
      {"two hours old", R"({"at":)" + std::to_string(clock_.unix_ms() - 7'200'000) + R"(,"swaps":[{"a":1}]})",
       R"([{"a":1}])", "", log::Level::Info},
      {"four hours old", R"({"at":)" + std::to_string(clock_.unix_ms() - 14'400'000) + R"(,"swaps":[{"a":1}]})",
       "null", "hero swaps: pending record did not belong to match {}; dropped", log::Level::Info},
      {"written later", R"({"at":)" + std::to_string(clock_.unix_ms() + 60'000) + R"(,"swaps":[]})", "[]", "",
       log::Level::Info},
      {"unreadable", "{", "null", "hero swaps: unreadable pending record dropped: ", log::Level::Warn},
      {"empty", "", "null", "", log::Level::Info},
  };
  std::uint64_t id = 4000;
  for (const Case& c : cases) {
    // Lines of the case before would otherwise be counted in this one.
    log_.clear();
    pend(kHeroSwapsPendingKey, c.swaps);
    match_finalize_played(matches::match_work(app_), ranked_tick(), ++id, clock_);
    Json r = json_parse(data_text(std::to_string(id))).value();
    EXPECT_EQ(json_dump(r["heroSwaps"]), c.hero_swaps) << c.name;
    // An empty list still counts as resolved: "written later" stores [] with swapsResolved true,
    // and only null means that nothing was known.
    EXPECT_EQ(r["swapsResolved"], std::string(c.hero_swaps) != "null") << c.name;
    // The setting is emptied in the dropped and unreadable cases as well, so a bad record is not
    // met again at the next match.
    EXPECT_EQ(setting(kHeroSwapsPendingKey), "") << c.name;
    std::string line = c.line;
    // The braces in the table stand for the match id, which is known only inside the loop; the
    // first case looks for "match 4001".
    if (auto at = line.find("{}"); at != std::string::npos) line.replace(at, 2, std::to_string(id));
    if (line.empty()) {
      // A record that was taken, or an empty setting, must not be logged at either level.
      EXPECT_TRUE(log_.matching(log::Level::Info, "hero swaps").empty()) << c.name;
      EXPECT_TRUE(log_.matching(log::Level::Warn, "hero swaps").empty()) << c.name;
    } else {
      EXPECT_EQ(log_.matching(c.level, line).size(), 1u) << c.name;
    }
  }
}

// The mode is optional: its key stays in the record as null, and the players alone are enough for
// an upload.
TEST_F(FinalizeTest, BuildsWithoutAModeKeepTheKeyAndGoUp) {
  MatchEndpoints::backend().reply(MatchEndpoints::kBuilds, 200, "{}");
  pend(kHeroBuildsPendingKey, R"({"matchId":"900","at":1,"players":[{"accountId":10}]})");
  finalize(ranked_tick());
  EXPECT_EQ(json_dump(record()["heroBuilds"]), R"({"matchMode":null,"players":[{"accountId":10}]})");
  EXPECT_EQ(builds_requests(1), 1u);
}

TEST_F(FinalizeTest, NoBuildsNoUpload) {
  MatchEndpoints::backend().reply(MatchEndpoints::kBuilds, 200, "{}");
  // The id fits, but players is text instead of a list, so the builds are treated as not known.
  pend(kHeroBuildsPendingKey, R"({"matchId":"900","at":1,"players":"none"})");
  finalize(ranked_tick());
  EXPECT_EQ(json_dump(record()["heroBuilds"]), "null");
  EXPECT_EQ(record()["buildsResolved"], false);
  // An upload runs on the pool: once it is drained, any would have been posted.
  ASSERT_TRUE(qm::testing::drain_pool());
  // Counted directly, because builds_requests(0) would be satisfied at once and would not wait for
  // anything.
  EXPECT_EQ(MatchEndpoints::backend().requests_to(MatchEndpoints::kBuilds).size(), 0u);
}

// The pending settings may be emptied only once the row is in. Emptied earlier, the swaps and
// builds would be lost with the failed insert, and the second finalize below would have nothing to
// take.
TEST_F(FinalizeTest, AFailedStoreKeepsThePendingRecords) {
  // RAISE(ABORT) makes the insert fail with the given text, which has to turn up again in both the
  // log line and the ledger's detail.
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE INSERT ON match_history "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
  const std::string swaps = R"({"matchId":"900","at":1,"swaps":[]})";
  const std::string builds = R"({"matchId":"900","at":1,"matchMode":"Ranked","players":[]})";
  pend(kHeroSwapsPendingKey, swaps);
  pend(kHeroBuildsPendingKey, builds);
  finalize(ranked_tick());
  EXPECT_EQ(row_count(), 0);
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 900: failed to store played row: disk is full").size(), 1u);
  // The failure is entered in the ledger too, as a "played" row with ok 0, while no event goes
  // out.
  auto rows = store_->query("SELECT ok, detail FROM events WHERE stage = 'played'");
  ASSERT_TRUE(rows && rows->size() == 1u);
  EXPECT_EQ((*rows)[0][0].integer(), 0);
  EXPECT_NE((*rows)[0][1].text()->find("disk is full"), std::string::npos);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(setting(kHeroSwapsPendingKey), swaps);
  EXPECT_EQ(setting(kHeroBuildsPendingKey), builds);

  // The next finalize of the same match takes them.
  ASSERT_TRUE(store_->exec("DROP TRIGGER refuse"));
  finalize(ranked_tick());
  EXPECT_EQ(json_dump(record()["heroSwaps"]), "[]");
  EXPECT_EQ(setting(kHeroSwapsPendingKey), "");
}

// Runs `hook` once, on the first line that holds `text`, on the logging thread.
class HookLayer final : public log::Layer {
 public:
  HookLayer(std::string text, std::function<void()> hook) : text_(std::move(text)), hook_(std::move(hook)) {}
  // The most detailed level, so that no line is held back from this layer because of its level.
  log::Level max_level() const override { return log::Level::Trace; }
  void on_event(const log::Record& record) override {
    if (fired_ || record.message.find(text_) == std::string::npos) return;
    // Set before the hook runs, so a matching line logged from inside the hook cannot start it a
    // second time.
    fired_ = true;
    hook_();
  }

 private:
  std::string text_;
  std::function<void()> hook_;
  bool fired_ = false;
};

TEST_F(FinalizeTest, ARecordStoredMeanwhileIsNeverOverwritten) {
  // A foreign pending record is dropped, with a line, between the exists
  // check and the store: there the history watcher stores its own record.
  pend(kHeroSwapsPendingKey, R"({"matchId":"1","at":1,"swaps":[]})");
  const std::string watcher = R"({"matchId":"900","source":"in_game_history"})";
  std::thread other;
  // Zero until the second thread has published its id, so the wait below cannot look at a thread
  // that is not running yet.
  std::atomic<pid_t> writer{0};
  std::vector<std::unique_ptr<log::Layer>> layers;
  layers.push_back(std::make_unique<HookLayer>("did not belong", [&] {
    other = std::thread([&] {
      // Published before the store call, since the thread is expected to get stuck inside that
      // call.
      writer = qm::test::this_thread_id();
      (void)match_record_store(*store_, json_parse(watcher).value());
    });
    // The other writer gets as far as it can: it would be in, were the
    // connection free, and it sleeps on the connection's lock instead.
    EXPECT_TRUE(qm::testing::eventually([&] {
      const pid_t tid = writer.load();
      // Sleeping in the futex call is the sign that the writer has reached the lock. Without this
      // wait the finalize could be over before the other thread had even tried.
      return tid != 0 && qm::test::sleeps_in(::getpid(), tid, {SYS_futex});
    }));
  }));
  // Created last and so destroyed first: the hook refers to the thread, the id and the text
  // declared above it.
  qm::testing::LogCapture hooked(std::move(layers));
  finalize(ranked_tick());
  // Joined only after finalize has returned. A join inside the hook would wait for a writer that
  // is itself waiting for the connection finalize holds.
  other.join();
  // The watcher's record came after the played one, whole: nothing of it was lost.
  EXPECT_EQ(data_text("900"), watcher);
}

}  // namespace
}  // namespace qm::matches::testing
