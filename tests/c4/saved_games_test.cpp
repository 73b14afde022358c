/*
 * Checks which games are written to the store, how long they are kept and how the browser session
 * id is made. Each test works on a real database in its own temporary directory, and rows() turns
 * the table into text lines so that a whole row is compared at once. Old rows are inserted
 * directly with chosen ages, and building a worker on a fixed clock is what purges them.
 */
#include <gtest/gtest.h>

#include <regex>

#include "c4/saved_games.h"
#include "c4/session_id.h"
#include "c4/worker.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"

namespace qm::c4 {
namespace {

class SavedGamesTest : public ::testing::Test {
 protected:
  // Every row as "code|account|session|type|saved_at|ttl", NULL as "-".
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    // Sorting by code makes the lines come in a fixed order, which the purge test relies on when
    // it reads them by index.
    auto result = store->query(
        "SELECT game_code, account_id, browser_session_id, game_type, saved_at, ttl_ms FROM c4_games ORDER BY game_code");
    EXPECT_TRUE(result);
    for (const auto& row : *result) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) line += "|";
        if (row[i].is_null()) line += "-";
        else if (const std::string* text = row[i].text()) line += *text;
        else line += std::to_string(*row[i].integer());
      }
      out.push_back(line);
    }
    return out;
  }
  static C4State game(const char* code, const char* document) {
    C4State state;
    state.game_code = code;
    state.game = Json::parse(document);
    return state;
  }
  void insert(const char* code, const char* type, std::int64_t saved_at, std::int64_t ttl) {
    // Writes past c4_game_save, which is the only way to get a row of type live or one of a chosen
    // age. ASSERT needs a void function and leaves only this helper, not the test.
    ASSERT_TRUE(store->exec("INSERT INTO c4_games (game_code, account_id, browser_session_id, game_type, saved_at, ttl_ms) "
                            "VALUES (?1, NULL, 's', ?2, ?3, ?4)",
                            {code, type, saved_at, ttl}));
  }

  // Declared before the store because the store opens its file in it; members are destroyed in
  // reverse, so the store member goes first.
  test::TempDir dir;
  std::shared_ptr<store::AppStore> store = store::app_store_open_at(dir / "app.db");
};

TEST_F(SavedGamesTest, OnlyRankedAndPersistentGamesAreWrittenAndASecondSaveReplacesTheRow) {
  c4_game_save(*store, game("AB", R"({"rankedGame":true,"persistentGame":true})"), "s1", 4242, 1000);
  // With both flags set, ranked wins. It keeps a game for 48 hours, 172800000 ms, and async for 24
  // hours, as the next save shows.
  EXPECT_EQ(rows(), (std::vector<std::string>{"AB|4242|s1|ranked|1000|172800000"}));
  c4_game_save(*store, game("AB", R"({"persistentGame":true})"), "s2", std::nullopt, 2000);
  // The second save replaces the whole row: the account becomes NULL again instead of keeping
  // 4242.
  EXPECT_EQ(rows(), (std::vector<std::string>{"AB|-|s2|async|2000|86400000"}));

  // None of these may be saved: both flags false, a flag that is the string "true", no flags, and
  // an array around the object.
  for (const char* live : {R"({"persistentGame":false,"rankedGame":false})", R"({"persistentGame":"true"})", "{}",
                           R"([{"rankedGame":true}])"})
    c4_game_save(*store, game("LIVE", live), "s", 1, 1);
  C4State no_code = game("X", R"({"rankedGame":true})");
  // A ranked game whose code is a number and not a string is not saved either.
  no_code.game_code = 5;
  c4_game_save(*store, no_code, "s", 1, 1);
  EXPECT_EQ(rows().size(), 1u);

  c4_game_delete(*store, "AB");
  // Deleting a code that has no row changes nothing and raises no error.
  c4_game_delete(*store, "never");
  EXPECT_TRUE(rows().empty());
}

TEST_F(SavedGamesTest, TheWorkerStartPurgesLiveAndExpiredRows) {
  ManualClock clock(1'700'000'000'000ULL);
  const std::int64_t now = 1'700'000'000'000LL, hour = 3'600'000;
  // Each limit is tested an hour to either side: ranked rows at 47 and 49 hours around 48, async
  // ones at 23 and 25 around 24. The live row is brand new, so only its type can be the reason it
  // goes.
  insert("ranked-47h", "ranked", now - 47 * hour, kRankedTtlMs);
  insert("ranked-49h", "ranked", now - 49 * hour, kRankedTtlMs);
  insert("async-25h", "async", now - 25 * hour, kAsyncTtlMs);
  insert("async-23h", "async", now - 23 * hour, kAsyncTtlMs);
  insert("live-now", "live", now, kRankedTtlMs);

  ws::SocketEnv env;
  env.store = [this] { return store; };
  env.clock = &clock;
  auto [tx, rx] = channel<C4Command>();
  // Constructing the worker is enough; the purge happens there, before any command is handled.
  C4Worker worker(env, std::move(rx), std::make_shared<C4UiState>(C4Document{}));
  auto kept = rows();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0].starts_with("async-23h|"));
  EXPECT_TRUE(kept[1].starts_with("ranked-47h|"));
}

TEST_F(SavedGamesTest, TheBrowserSessionIdIsRandomAndKept) {
  const std::regex form("c4_[0-9a-f]{32}");
  std::string first = c4_browser_session_id(store.get());
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_EQ(store::settings_get(*store, kBrowserSessionIdKey), first);
  EXPECT_EQ(c4_browser_session_id(store.get()), first);

  // An empty stored id counts as none, so a new one is made and stored in its place.
  ASSERT_TRUE(store::settings_set(*store, kBrowserSessionIdKey, ""));
  std::string replaced = c4_browser_session_id(store.get());
  EXPECT_TRUE(std::regex_match(replaced, form));
  EXPECT_NE(replaced, first);
  EXPECT_EQ(store::settings_get(*store, kBrowserSessionIdKey), replaced);

  ASSERT_TRUE(store::settings_set(*store, kBrowserSessionIdKey, "c4_older-form-id"));
  // A non-empty stored id is kept as it is, even if it does not have the form of a new one.
  EXPECT_EQ(c4_browser_session_id(store.get()), "c4_older-form-id");

  // Another installation, in the same instant.
  test::TempDir other;
  auto other_store = store::app_store_open_at(other / "app.db");
  // Without a store an id is still produced.
  EXPECT_NE(c4_browser_session_id(other_store.get()), c4_browser_session_id(nullptr));
  EXPECT_NE(c4_browser_session_id(other_store.get()), store::settings_get(*store, kBrowserSessionIdKey));
}

}  // namespace
}  // namespace qm::c4
