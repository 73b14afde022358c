/*
 * Checks the key-value settings and the typed views built on them: the preferences document, the
 * Steam account id and the highlight and social options. The account id and the options are
 * cached, so several tests change the table behind the cache by raw SQL to tell a cached answer
 * from a fresh read. Writing the matching key through settings_set, or calling preferences_update,
 * empties the cache. The threaded tests then check that racing readers cannot bring back an old
 * value and that parallel writers lose none of their writes.
 */
#include <atomic>
#include <thread>

#include "store/app_store.h"
#include "store/history_queries.h"
#include "store/preferences_update.h"
#include "store_fixture.h"

namespace qm::store::testing {
namespace {

class SettingsTest : public StoreTest {
 protected:
  std::shared_ptr<AppStore> store_ = open();
};

TEST_F(SettingsTest, ValuesRoundTripAndOnlyTextCounts) {
  EXPECT_EQ(settings_get(*store_, "never_written"), std::nullopt);
  ASSERT_TRUE(settings_set(*store_, "window_maximized", "0"));
  // A second write to the same key replaces the value.
  ASSERT_TRUE(settings_set(*store_, "window_maximized", "1"));
  EXPECT_EQ(settings_get(*store_, "window_maximized"), "1");
  ASSERT_TRUE(settings_set(*store_, "empty", ""));
  // An empty text is a stored value and differs from a key that was never written.
  EXPECT_EQ(settings_get(*store_, "empty"), "");
  // Quotes and semicolons in keys and values are data, not SQL.
  ASSERT_TRUE(settings_set(*store_, "k'); DROP TABLE settings; --", "v'\"; --"));
  EXPECT_EQ(settings_get(*store_, "k'); DROP TABLE settings; --"), "v'\"; --");

  // (The column's TEXT affinity turns stored numbers into text.)
  ASSERT_TRUE(store_->exec("INSERT INTO settings (key, value) VALUES ('null', NULL), ('blob', x'00')"));
  // A key whose value is NULL or a blob reads the same as a missing key.
  for (const char* key : {"null", "blob"}) EXPECT_EQ(settings_get(*store_, key), std::nullopt) << key;
}

TEST_F(SettingsTest, FailedWriteReportsSqliteTextAndKeepsCaches) {
  ASSERT_TRUE(settings_set(*store_, "steam_account_id", "7"));
  // This read fills the cache with 7, which the last check depends on.
  EXPECT_EQ(current_steam_account_id(*store_), 7u);
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'nope'); END"));
  // The trigger fires on INSERT alone, so this UPDATE passes. The table now says 8 while the cache
  // says 7, and a refused write of 9 follows: reading 8 at the end would mean the failed write had
  // emptied the cache, and 9 that it had stored its value anyway.
  ASSERT_TRUE(store_->exec("UPDATE settings SET value = '8' WHERE key = 'steam_account_id'"));
  auto written = settings_set(*store_, "steam_account_id", "9");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "nope");
  EXPECT_EQ(current_steam_account_id(*store_), 7u);  // still the cached value
}

TEST_F(SettingsTest, PreferencesAreStoredWholeInTheirOrder) {
  EXPECT_EQ(preferences_get(*store_), std::nullopt);
  // The sections and the members of "display" are not in alphabetical order, so a JSON type that
  // sorted its keys would fail the text comparison below.
  Json prefs = Json::parse(R"({"support":{},"general":{"exitOnClose":true,"adsEnabled":"true"},"display":{"z":1,"a":2}})");
  ASSERT_TRUE(preferences_set(*store_, prefs));
  EXPECT_EQ(settings_get(*store_, "preferences"),
            R"({"support":{},"general":{"exitOnClose":true,"adsEnabled":"true"},"display":{"z":1,"a":2}})");
  EXPECT_EQ(preferences_get(*store_), prefs);

  // The bool reader can answer "not known", whereas the flag reader turns a missing or mistyped
  // member into false.
  EXPECT_EQ(pref_general_bool(*store_, "exitOnClose"), true);
  EXPECT_TRUE(pref_general_flag(*store_, "exitOnClose"));
  EXPECT_FALSE(pref_general_flag(*store_, "adsEnabled"));  // a text is not a boolean
  EXPECT_EQ(pref_general_text(*store_, "adsEnabled"), "true");
  EXPECT_FALSE(pref_general_flag(*store_, "closeBehaviorRemembered"));

  // Written with settings_set because preferences_set takes parsed JSON. The cases are text that
  // does not parse, a "general" that is no object, a document that is no object, and extra text
  // after a complete one. Trailing spaces, tested next, do no harm.
  for (const char* text : {"not json", R"({"general":true})", "[1]", R"({"general":{}} x)"}) {
    ASSERT_TRUE(settings_set(*store_, "preferences", text));
    EXPECT_EQ(pref_general_bool(*store_, "exitOnClose"), std::nullopt) << text;
  }
  ASSERT_TRUE(settings_set(*store_, "preferences", R"({"general":{"hardwareAcceleration":false}}  )"));
  EXPECT_EQ(pref_general_bool(*store_, "hardwareAcceleration"), false);
}

TEST_F(SettingsTest, AccountFollowsSignInAndSignOut) {
  EXPECT_EQ(current_steam_account_id(*store_), std::nullopt);
  ASSERT_TRUE(settings_set(*store_, "steam_account_id", "76561198000000000"));
  // A 64-bit Steam id is reduced to its account number by subtracting 76561197960265728, which
  // leaves 39734272. Small values such as "7" are taken as account numbers already.
  EXPECT_EQ(current_steam_account_id(*store_), 39734272u);
  ASSERT_TRUE(settings_set(*store_, "steam_account_id", ""));
  EXPECT_EQ(current_steam_account_id(*store_), std::nullopt);
  // A write that bypasses settings_set is not seen until the key is set again.
  ASSERT_TRUE(store_->exec("UPDATE settings SET value = '55' WHERE key = 'steam_account_id'"));
  // "Signed out" is itself a cached answer, which is why the 55 in the table goes unnoticed.
  EXPECT_EQ(current_steam_account_id(*store_), std::nullopt);
  ASSERT_TRUE(settings_set(*store_, "steam_account_id", " 66 "));
  // Spaces around the number are ignored.
  EXPECT_EQ(current_steam_account_id(*store_), 66u);
}

TEST(GenerationCacheTest, AFillStartedBeforeAnInvalidationIsDropped) {
  GenerationCache<int> cache;
  // A miss also returns the generation, which the reader must hand back with its value. fill
  // compares it with the current one, so a value read before the invalidation is refused and the
  // reader has to start again with a new get().
  auto miss = cache.get();
  EXPECT_FALSE(miss.value);
  cache.invalidate();  // a write lands while the reader is at the database
  EXPECT_FALSE(cache.fill(miss.generation, 1));
  EXPECT_FALSE(cache.get().value);
  auto again = cache.get();
  EXPECT_TRUE(cache.fill(again.generation, 2));
  EXPECT_EQ(cache.get().value, 2);
}

TEST(HighlightPrefsTest, ReadsEachMemberInItsOwnType) {
  // expect receives default preferences and applies just the differences the document should
  // cause, so a member it does not touch must have kept its default.
  struct Case {
    const char* document;
    std::function<void(HighlightPrefs&, SocialPrefs&)> expect;
  };
  HighlightSocialPrefs defaults;
  EXPECT_FALSE(defaults.first.enabled);
  EXPECT_EQ(defaults.first.preDuration, 10);
  EXPECT_EQ(defaults.first.postDuration, 5);
  EXPECT_EQ(defaults.first.maxMatchQuotaGb, 50u);
  EXPECT_TRUE(defaults.second.liveGamePush);
  // Numbers out of range are brought to the nearest limit: a preDuration of 90 becomes 60 and -3
  // becomes 0. The quota is cut to a whole number and held between 1 and the 32-bit maximum, so
  // 0.5 gives 1, 2.7 gives 2 and 1e12 gives 4294967295. A member of the wrong type, such as "12"
  // for a duration or 1 for a flag, keeps its default, and a broken "highlights" section does not
  // stop "social" from being read.
  const Case cases[] = {
      {"null", [](auto&, auto&) {}},
      {"[]", [](auto&, auto&) {}},
      {R"({"highlights":{"enabled":true,"preDuration":90}})", [](auto& h, auto&) { h.enabled = true; h.preDuration = 60; }},
      {R"({"highlights":{"preDuration":-3,"postDuration":"12"}})", [](auto& h, auto&) { h.preDuration = 0; }},
      {R"({"highlights":{"maxMatchQuotaGb":0}})", [](auto& h, auto&) { h.maxMatchQuotaGb = 1; }},
      {R"({"highlights":{"maxMatchQuotaGb":0.5}})", [](auto& h, auto&) { h.maxMatchQuotaGb = 1; }},
      {R"({"highlights":{"maxMatchQuotaGb":1.9}})", [](auto& h, auto&) { h.maxMatchQuotaGb = 1; }},
      {R"({"highlights":{"maxMatchQuotaGb":2.7}})", [](auto& h, auto&) { h.maxMatchQuotaGb = 2; }},
      {R"({"highlights":{"maxMatchQuotaGb":1e12}})", [](auto& h, auto&) { h.maxMatchQuotaGb = 4294967295u; }},
      {R"({"highlights":{"maxMatchQuotaGb":-7}})", [](auto& h, auto&) { h.maxMatchQuotaGb = 1; }},
      {R"({"highlights":{"minClipImpact":-5,"postDuration":7.5}})", [](auto& h, auto&) { h.postDuration = 7.5; }},
      {R"({"highlights":{"minClipImpact":3}})", [](auto& h, auto&) { h.minClipImpact = 3; }},
      {R"({"highlights":{"captureKills":1,"captureDeaths":1,"recordFullMatch":true}})",
       [](auto& h, auto&) { h.recordFullMatch = true; }},
      {R"({"highlights":[1],"social":{"discordRichPresence":true,"liveGamePush":false,"showHeroName":null}})",
       [](auto&, auto& s) { s.discordRichPresence = true; s.liveGamePush = false; }},
      {R"({"social":{"onlyWhenInGame":true,"showMatchStatus":false,"showProfileButton":false,"showQuillmarshButton":true}})",
       [](auto&, auto& s) { s.onlyWhenInGame = true; s.showMatchStatus = false; s.showProfileButton = false; s.showQuillmarshButton = true; }},
  };
  for (const auto& c : cases) {
    HighlightSocialPrefs expected;
    c.expect(expected.first, expected.second);
    EXPECT_EQ(parse_highlight_social_prefs(Json::parse(c.document)), expected) << c.document;
  }
}

TEST_F(SettingsTest, HighlightPrefsAreCachedUntilPreferencesAreWritten) {
  // With nothing stored the defaults are returned, and text that is not JSON gives them too.
  EXPECT_FALSE(highlight_social_prefs_get(*store_).first.enabled);
  ASSERT_TRUE(settings_set(*store_, "preferences", "not json"));
  EXPECT_FALSE(highlight_social_prefs_get(*store_).first.enabled);

  ASSERT_TRUE(settings_set(*store_, "preferences", R"({"highlights":{"enabled":true}})"));
  EXPECT_TRUE(highlight_social_prefs_get(*store_).first.enabled);

  ASSERT_TRUE(store_->exec("UPDATE settings SET value = '{}' WHERE key = 'preferences'"));
  // Writing an unrelated key must not empty this cache; only after "preferences" itself is written
  // does the next read go to the table.
  ASSERT_TRUE(settings_set(*store_, "some_other_key", "1"));
  EXPECT_TRUE(highlight_social_prefs_get(*store_).first.enabled);  // still cached
  ASSERT_TRUE(settings_set(*store_, "preferences", R"({"highlights":{"enabled":false}})"));
  EXPECT_FALSE(highlight_social_prefs_get(*store_).first.enabled);
}

// Readers racing a writer must never leave the cache on a value the writer
// has already replaced.
TEST_F(SettingsTest, CachesNeverKeepAValueReadBeforeAWrite) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  // Four readers keep refilling both caches, so that some fills are likely to overlap with a
  // write.
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        (void)current_steam_account_id(*store_);
        (void)highlight_social_prefs_get(*store_);
      }
    });
  for (int round = 1; round <= 300; ++round) {
    ASSERT_TRUE(settings_set(*store_, "steam_account_id", std::to_string(round)));
    ASSERT_TRUE(settings_set(*store_, "preferences", round % 2 ? R"({"highlights":{"enabled":true}})" : "{}"));
    // This thread is the sole writer, so the value it has just set must be the one it reads. A
    // reader that stored its older result late would show up here as an earlier round.
    EXPECT_EQ(current_steam_account_id(*store_), static_cast<std::uint64_t>(round));
    EXPECT_EQ(highlight_social_prefs_get(*store_).first.enabled, round % 2 == 1);
  }
  // The readers loop until this is set, so it has to come before the joins.
  stop = true;
  for (auto& t : readers) t.join();
}

TEST_F(SettingsTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 8, kWrites = 150;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        if (!settings_set(*store_, fmt::format("k{}_{}", t, i), std::to_string(i))) ++failures;
        InGameHistoryRow row;
        // Gives each thread its own block of ids, 1 to 150 for thread 0 and 151 to 300 for thread
        // 1, so each row is new and the upsert must return 1. The + 1 avoids id 0, which would be
        // skipped.
        row.match_id = static_cast<std::uint64_t>(t * kWrites + i + 1);
        row.account_id = static_cast<std::uint32_t>(t);
        if (in_game_history_upsert_rows(*store_, {row}) != 1) ++failures;
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(store_->query("SELECT COUNT(*) FROM settings").value()[0][0].integer(), kThreads * kWrites);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(in_game_history_count(*store_, t), static_cast<std::uint32_t>(kWrites));
  // And they are on disk, not only in this connection.
  store_.reset();
  auto reopened = open();
  EXPECT_EQ(reopened->query("SELECT COUNT(*) FROM in_game_history").value()[0][0].integer(), kThreads * kWrites);
}

TEST_F(SettingsTest, ConcurrentPreferenceWritersLoseNothing) {
  // Each writer names its own member; reading and writing under one hold of
  // the connection keeps every one of them.
  constexpr int kThreads = 8, kWrites = 40;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      // Eight threads share the three sections s0 to s2, so an update has to merge into a section
      // others are writing. Replacing the section, or working from an outdated document, would
      // lose members.
      for (int i = 0; i < kWrites; ++i)
        if (!preferences_update(*store_, Json{{"s" + std::to_string(t % 3), Json{{fmt::format("k{}_{}", t, i), i}}}}))
          ++failures;
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  const auto document = preferences_get(*store_);
  ASSERT_TRUE(document);
  std::size_t members = 0;
  // Adds up the members of the three sections; 8 threads with 40 writes each must give 320.
  for (const auto& [name, section] : document->items()) members += section.size();
  EXPECT_EQ(members, static_cast<std::size_t>(kThreads * kWrites));
}

TEST_F(SettingsTest, APreferencesUpdateEmptiesTheHighlightCache) {
  ASSERT_TRUE(preferences_update(*store_, Json::parse(R"({"highlights":{"enabled":false}})")));
  // This read puts false in the cache, so the second update has to empty it for true to be seen.
  EXPECT_FALSE(highlight_social_prefs_get(*store_).first.enabled);
  ASSERT_TRUE(preferences_update(*store_, Json::parse(R"({"highlights":{"enabled":true}})")));
  EXPECT_TRUE(highlight_social_prefs_get(*store_).first.enabled);
}

}  // namespace
}  // namespace qm::store::testing
