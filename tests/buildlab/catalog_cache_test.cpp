// The shared index and its cache: which record wins a key, when the stored
// text is read and parsed, and that an index in use outlives a reload.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "buildlab/catalog/string_token.h"
#include "catalog_fixture.h"

namespace qm::buildlab::testing {
namespace {

// Follows a stored text through buildlab_catalog_get into a CatalogIndex that callers share by
// pointer. A good load stays in state_ and is handed out again until buildlab_catalog_clear drops
// it; a text that would not parse is remembered there by its length and hash instead. Parses are
// counted by the log line written on success, so an expected parsed_lines value covers all loads
// made earlier in the same test. Callers hold a shared_ptr of their own, which is why clearing
// leaves their index usable.
TEST_F(CatalogTest, LaterItemsAndHeroesWinTheirKeys) {
  auto index = load(R"({"build_id":"b7","items":[
      {"id":1,"class_name":"upgrade_a"},{"id":2,"class_name":"upgrade_a"},
      {"id":3,"class_name":"Upgrade_B"},{"id":4,"class_name":"upgrade_b"},
      {"id":5},{"id":6,"name":"no class"}],
    "heroes":[{"id":9,"name":"first"},{"id":9,"name":"second"},{"id":-1}]})");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->build_id, "b7");

  // Six items leave four keys: class names keep their case, and ids 5 and 6 both default to an
  // empty class name, where the later one wins.
  ASSERT_EQ(index->items_by_class.size(), 4u);
  EXPECT_EQ(index->items_by_class.at("upgrade_a")->id, 2);
  EXPECT_EQ(index->items_by_class.at("Upgrade_B")->id, 3);
  EXPECT_EQ(index->items_by_class.at("upgrade_b")->id, 4);
  EXPECT_EQ(index->items_by_class.at("")->id, 6);

  // Tokens ignore case, so Upgrade_B and upgrade_b meet in one key and id 4 replaces id 3: four
  // class keys become three.
  ASSERT_EQ(index->items_by_token.size(), 3u);
  EXPECT_EQ(index->items_by_token.at(string_token("upgrade_a"))->id, 2);
  EXPECT_EQ(index->items_by_token.at(string_token("UPGRADE_B"))->id, 4);
  EXPECT_EQ(index->items_by_token.at(0xb5d89f2f)->id, 6);
  // One record behind both keys.
  EXPECT_EQ(index->items_by_token.at(string_token("upgrade_a")), index->items_by_class.at("upgrade_a"));

  // The negative id is indexed as well, so the two keys are 9 and -1.
  ASSERT_EQ(index->heroes_by_id.size(), 2u);
  EXPECT_EQ(index->heroes_by_id.at(9)->name, "second");

  const auto events = log_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].field("build"), "b7");
  // The line reports index sizes, not records read: six items count as 4.
  EXPECT_EQ(events[0].field("items"), "4");
  EXPECT_EQ(events[0].field("heroes"), "2");
}

TEST_F(CatalogTest, ALoadedCatalogIsKeptUntilCleared) {
  auto first = load(R"({"build_id":"one"})");
  ASSERT_TRUE(first);
  store_text(R"({"build_id":"two"})");
  EXPECT_EQ(buildlab_catalog_get(state_, *store_), first);  // a new text waits for the reload
  EXPECT_EQ(parsed_lines(), 1u);

  buildlab_catalog_clear(state_);
  auto second = buildlab_catalog_get(state_, *store_);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->build_id, "two");
  EXPECT_EQ(first->build_id, "one");  // the old holder's index is intact
  EXPECT_EQ(parsed_lines(), 2u);

  buildlab_catalog_clear(state_);
  buildlab_catalog_clear(state_);
  ASSERT_TRUE(store_->exec("DELETE FROM settings WHERE key = ?1", {"catalog"}));
  EXPECT_EQ(buildlab_catalog_get(state_, *store_), nullptr);
  EXPECT_EQ(second->build_id, "two");
}

TEST_F(CatalogTest, AFailedTextIsNotParsedAgainUntilItChanges) {
  EXPECT_EQ(buildlab_catalog_get(state_, *store_), nullptr);  // nothing stored
  // A missing row is not remembered as a failure, so a catalog stored later is tried at once.
  EXPECT_FALSE(state_.cache.get().rejected);

  store_text(R"({"items":null})");
  EXPECT_EQ(buildlab_catalog_get(state_, *store_), nullptr);
  ASSERT_TRUE(state_.cache.get().rejected);
  EXPECT_FALSE(state_.cache.get().index);
  EXPECT_EQ(buildlab_catalog_get(state_, *store_), nullptr);
  // The line is logged for successful parses only, so zero here cannot tell a skipped parse from a
  // second failed one.
  EXPECT_EQ(parsed_lines(), 0u);

  // A remembered failure is answered without parsing: stand one in for a
  // text that would load.
  const std::string good = R"({"build_id":"good"})";
  // No clear is needed: the remembered print belongs to the refused text, and this one differs
  // from it.
  store_text(good);
  auto index = buildlab_catalog_get(state_, *store_);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->build_id, "good");
  EXPECT_FALSE(state_.cache.get().rejected);

  // The index must go first, or it would answer before the print is looked at.
  buildlab_catalog_clear(state_);
  state_.cache.with([&](auto& cache) { cache.rejected = BuildLabState::TextPrint{good.size(), std::hash<std::string_view>{}(good)}; });
  EXPECT_EQ(buildlab_catalog_get(state_, *store_), nullptr);
  buildlab_catalog_clear(state_);  // a reload forgets the failure
  EXPECT_TRUE(buildlab_catalog_get(state_, *store_));
}

TEST_F(CatalogTest, CallersArrivingTogetherShareOneParse) {
  std::string text = R"({"build_id":"shared","items":[)";
  // Doubled braces are fmt escapes; the first entry comes out as
  // {"id":0,"class_name":"upgrade_0"}. A long text widens the window in which both callers are
  // inside the load.
  for (int i = 0; i < 20000; ++i) text += (i ? "," : "") + fmt::format(R"({{"id":{0},"class_name":"upgrade_{0}"}})", i);
  text += "]}";
  store_text(text);

  std::latch start(2);
  std::shared_ptr<const CatalogIndex> seen[2];
  std::jthread callers[2];
  for (int i = 0; i < 2; ++i)
    callers[i] = std::jthread([&, i] {
      start.arrive_and_wait();
      seen[i] = buildlab_catalog_get(state_, *store_);
    });
  // Each thread writes only its own slot, and joining both makes the slots readable here without a
  // lock.
  for (auto& caller : callers) caller.join();
  ASSERT_TRUE(seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->items_by_class.size(), 20000u);
  EXPECT_EQ(parsed_lines(), 1u);
}

TEST_F(CatalogTest, HeroLookupForThePoller) {
  EXPECT_EQ(buildlab_hero_lookup(state_, *store_, 7), nullptr);  // no catalog
  store_text(R"({"heroes":[{"id":7,"hideout_rich_presence":"Resting","images":{"icon_hero_card":"https://x/7.png"}},
                           {"id":0,"name":"zero"},{"id":-2,"name":"negative"}]})");
  auto hero = buildlab_hero_lookup(state_, *store_, 7);
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->hideout_rich_presence, "Resting");
  EXPECT_EQ(hero->images.at("icon_hero_card"), Json("https://x/7.png"));
  EXPECT_EQ(buildlab_hero_lookup(state_, *store_, 8), nullptr);
  // Ids 0 and -2 do have records in the stored text; the lookup itself turns them away.
  EXPECT_EQ(buildlab_hero_lookup(state_, *store_, 0), nullptr);
  EXPECT_EQ(buildlab_hero_lookup(state_, *store_, -2), nullptr);
}

}  // namespace
}  // namespace qm::buildlab::testing
