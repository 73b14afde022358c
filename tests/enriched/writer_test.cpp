// The analysis file: metrics derived from finished records, the document
// text against golden files, and the real writer threads into a temporary
// data folder.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>

#include "enriched/pending_slot.h"
#include "enriched/writer.h"
#include "fixtures/log_capture.h"
#include "platform/file_io.h"
#include "support/scoped_env.h"
#include "tick_builder.h"

namespace qm::enriched {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;

// A file that can't be read fails the test by name without stopping it; the caller goes on with an
// empty text.
std::string golden(const std::string& name) {
  auto text = platform::read_text_file(fs::path(QM_SOURCE_DIR) / "tests/enriched/golden" / name);
  EXPECT_TRUE(text) << name;
  return text.value_or("");
}

// The metrics object of one player in a derived document.
const Json& metrics_of(const EnrichedMatch& doc, const std::string& slot) { return doc.at("players").at(slot).at("metrics"); }

// A real data folder, a real writer and the pending slot the poller holds.
class WriterTest : public ::testing::Test {
 protected:
  // The path of `data_` is read here, so `data_` has to be declared before `env_`. LOCALAPPDATA
  // then points into the temporary folder for as long as the fixture lives.
  WriterTest() : env_("LOCALAPPDATA", data_.path().string()) {}

  fs::path folder() const { return data_.path() / "quillmarsh-companion" / "enriched"; }
  // An absent file comes back as an empty optional, which the tests use to show that nothing was
  // written.
  std::optional<std::string> file(const std::string& name) const { return platform::read_text_file(folder() / name); }
  // The count is the total since the writer was made, so a test with two writes waits for 1 and
  // then for 2. Failed and dropped writes count as finished too. The assertion leaves only this
  // helper, so a test goes on after a timeout.
  void wait_writes(std::size_t count) { ASSERT_TRUE(writer_->wait_finished(count, 10s)); }
  void spawn(EnrichedPending record) { enriched_write_spawn(writer_, std::move(record)); }

  qm::test::TempDir data_;
  qm::test::ScopedEnv env_;
  std::shared_ptr<EnrichedWriter> writer_ = std::make_shared<EnrichedWriter>();
  // The slot hands each flushed record to this callback, which starts a write and does not wait
  // for it. It reaches the writer through `this`, so `writer_` is declared first and destroyed
  // after the slot.
  EnrichedSlot slot_{[this](EnrichedPending r) { spawn(std::move(r)); }};
};

// The shortest path from a tick to a file: the detach moves the pending record out of the slot, so
// the slot is empty at once while the file appears only when the writer has finished.
TEST_F(WriterTest, SingleTickRecordOnDetach) {
  slot_.analyze(tick(10, {player(1, 2)}), {});
  slot_.detach_flush();
  EXPECT_FALSE(slot_.with_state([](PendingState& s) { return s.pending.has_value(); }));
  wait_writes(1);
  EXPECT_EQ(file("enriched_4711.json"), golden("single_tick.json"));
}

// Builds the record by hand, past the slot, to pin how the document writes awkward values: a
// negative slot, quotes in a name, an empty id, and numbers that are not finite, very large or
// very small. The hyphen in the match id is missing from the file name.
TEST_F(WriterTest, NumbersSlotsAndTheOpenUrn) {
  EnrichedPending r;
  r.match_id = "12-34";
  r.game_mode = "normal";
  r.match_mode = "ranked";
  r.first_clock = 0;
  r.last_clock = 0.1F;  // widened: 0.10000000149011612
  // One closed stretch of 0.025 s; the open one below starts at 0.05 and so runs to the last clock
  // at 0.1.
  r.urn_intervals = {{0.0F, 0.025F}};
  r.urn_active = true;  // closed at the last clock at the flush
  r.urn_start = 0.05F;
  auto& a = r.players[-1];
  // The assignment replaces the whole entry, so the metrics have to be filled in after it.
  a = {.slot = -1, .team = 2, .hero_id = 6, .hero_name = "Abrams \"Bull\"", .steam_id = "76561198000000001"};
  // JSON has no number for NaN or infinity, so the golden file fixes what becomes of these two
  // beside the ordinary 3.
  a.metrics = {{"open.kills", 3}, {"open.heroDamage", std::numeric_limits<double>::quiet_NaN()},
               {"open.healing", std::numeric_limits<double>::infinity()}};
  auto& b = r.players[3];
  b = {.slot = 3, .team = 3, .hero_id = 13, .hero_name = "Haze", .steam_id = ""};
  // Magnitudes at which formatters tend to switch to an exponent, beside 2.25, which a double
  // holds exactly.
  b.metrics = {{"objectives.walkerDamage", 1e17}, {"open.timeSeconds", 1.5e-7}, {"open.deaths", 2.25}};
  spawn(std::move(r));
  wait_writes(1);
  EXPECT_EQ(file("enriched_1234.json"), golden("numbers.json"));
}

// The digits are kept in their order and everything else is dropped, so no dot or slash of the id
// reaches the path: "../../9/x" leaves 9. An id without digits gives 0, so all such matches share
// one file name.
TEST(EnrichedFileName, OnlyTheDigitsOfTheId) {
  const std::pair<const char*, const char*> cases[] = {{"4711", "enriched_4711.json"},
                                                       {"abc", "enriched_0.json"},
                                                       {"", "enriched_0.json"},
                                                       {"12-34", "enriched_1234.json"},
                                                       {"../../9/x", "enriched_9.json"}};
  for (const auto& [id, name] : cases) EXPECT_EQ(enriched_file_name(id), name) << id;
}

TEST(EnrichedDerive, RejuvenatorCredit) {
  auto rejuv = [](reader::LivePlayer p) {
    p.modifiers = {modifier("CCitadel_Modifier_Rejuv", "", "CCitadelItemPickupRejuv")};
    return p;
  };
  // Team 2's counter rises from 0 twice; nobody of team 3 gets credit.
  Fold counted;
  // The counter goes 0, 1, 0, 1: the second and fourth ticks each add one, and the fall back to 0
  // takes nothing away. The clock steps back with it, from 11 to 10, and the credit still adds up
  // to 2.
  for (int amber : {0, 1, 0, 1}) {
    auto t = tick(10 + amber, {rejuv(player(1, 2)), player(2, 2), player(3, 3)});
    t.roster.edit().match_state.amber_rejuv_count = amber;
    counted(t);
  }
  counted.detach();
  EnrichedMatch doc = enriched_derive_stats(std::move(counted.flushed.back()));
  // Player 2 never carries the modifier and still gets both, because the credit goes to the whole
  // team once its counter is known. The default of 0.0 turns a missing metric into a plain
  // mismatch.
  EXPECT_EQ(metrics_of(doc, "1").value("midboss.rejuvSecured", 0.0), 2.0);
  EXPECT_EQ(metrics_of(doc, "2").value("midboss.rejuvSecured", 0.0), 2.0);
  // Without credit the key is absent, not zero.
  EXPECT_FALSE(metrics_of(doc, "3").contains("midboss.rejuvSecured"));

  // Without team counters only the pickers, each with his own count.
  Fold picked;
  // Player 1 has the modifier at 10, loses it at 11 and has it again at 12, which makes two
  // pickups; player 2 has it only at 11, which makes one. The total for player 1 shows that a
  // modifier already there on the first tick counts.
  picked(tick(10, {rejuv(player(1, 2)), player(2, 2), player(3, 3)}));
  picked(tick(11, {player(1, 2), rejuv(player(2, 2)), player(3, 3)}));
  picked(tick(12, {rejuv(player(1, 2)), player(2, 2), player(3, 3)}));
  picked.detach();
  doc = enriched_derive_stats(std::move(picked.flushed.back()));
  EXPECT_EQ(metrics_of(doc, "1").value("midboss.rejuvSecured", 0.0), 2.0);
  EXPECT_EQ(metrics_of(doc, "2").value("midboss.rejuvSecured", 0.0), 1.0);
  EXPECT_FALSE(metrics_of(doc, "3").contains("midboss.rejuvSecured"));
}

// The ultimate at 19 is first seen; each later `casts` clock is a cast, and
// `hit` enemies are damaged by the local pawn at the cast.
EnrichedMatch ultimates(const std::vector<std::pair<float, int>>& casts) {
  Fold fold;
  fold(tick(19, {local_with({ability(kUlt, 3, -1, 5)})}));
  for (const auto& [clock, hit] : casts) {
    std::vector<reader::LivePlayer> players{local_with({ability(kUlt, 3, 90, clock)})};
    // Each victim gets a first argument of its own, 10, 11 and so on, so that they count as
    // different enemies.
    for (int i = 0; i < hit; ++i) players.push_back(damaged(10 + i, 3, clock));
    fold(tick(clock, players));
    // The ability values are those of the cast, so this tick adds no cast; it only moves the clock
    // on by two seconds.
    fold(tick(clock + 2, {local_with({ability(kUlt, 3, 90, clock)})}));  // past the window
  }
  fold.detach();
  return enriched_derive_stats(std::move(fold.flushed.back()));
}

TEST(EnrichedDerive, UltimateHits) {
  // Four enemies at 20 and none at 30: the total is 4 and the average 4 / 2 = 2, so a cast that
  // hits nobody still counts in the divisor.
  EnrichedMatch doc = ultimates({{20, 4}, {30, 0}});
  EXPECT_EQ(metrics_of(doc, "1").at("ability.ult.enemiesHitTotal"), 4.0);
  EXPECT_EQ(metrics_of(doc, "1").at("ability.ult.enemiesHitAvg"), 2.0);

  // A cast still inside its window when the record is flushed.
  Fold fold;
  fold(tick(19, {local_with({ability(kUlt, 3, -1, 5)})}));
  fold(tick(20, {local_with({ability(kUlt, 3, 90, 20)}), damaged(10, 3, 20), damaged(11, 3, 20)}));
  // No later tick closes the window, so the flush itself has to settle the cast: 2 enemies over 1
  // cast.
  fold.detach();
  doc = enriched_derive_stats(std::move(fold.flushed.back()));
  EXPECT_EQ(metrics_of(doc, "1").at("ability.ult.enemiesHitTotal"), 2.0);
  EXPECT_EQ(metrics_of(doc, "1").at("ability.ult.enemiesHitAvg"), 2.0);
}

// Uses and hits are collected under separate names, and a ratio needs both under the same one.
// "hook" matches, so 3 enemies over 2 uses give 1.5. "flog" and "lashflog" differ, so each keeps
// its own figures and neither gets a per-use value.
TEST(EnrichedDerive, HitsPerUseOnlyWhereTheNamesAgree) {
  EnrichedPending r;
  r.match_id = "1";
  r.local_slot = 1;
  r.players[1].slot = 1;
  r.ability_use["CCitadel_Ability_Hook"] = {.short_key = "hook", .uses = 2};
  r.ability_use["CCitadel_Ability_Lash_Flog"] = {.short_key = "flog", .uses = 2};
  r.local_hits[{1, "hook"}] = {.landed_casts = 2, .enemies_hit = 3, .instances = 3};
  r.local_hits[{1, "lashflog"}] = {.landed_casts = 1, .enemies_hit = 4, .instances = 6};
  const EnrichedMatch doc = enriched_derive_stats(std::move(r));
  const Json& m = metrics_of(doc, "1");
  EXPECT_EQ(m.at("ability.hook.avgEnemiesPerUse"), 1.5);
  EXPECT_EQ(m.at("ability.hook.avgEnemiesPerLandedCast"), 1.5);
  // Three instances on three enemies add nothing to the hit count and are left out; "lashflog" has
  // 6 on 4 and reports them.
  EXPECT_FALSE(m.contains("ability.hook.instancesHit"));
  EXPECT_EQ(m.at("ability.lashflog.instancesHit"), 6.0);
  EXPECT_EQ(m.at("ability.flog.used"), 2.0);
  EXPECT_FALSE(m.contains("ability.flog.avgEnemiesPerUse"));
  EXPECT_FALSE(m.contains("ability.lashflog.avgEnemiesPerUse"));
}

TEST_F(WriterTest, AFileInTheWayLosesTheAnalysisWithAWarning) {
  // Only the parent is created, so that a plain file can take the place of the folder the writer
  // needs.
  fs::create_directories(folder().parent_path());
  { std::ofstream(folder()) << "not a folder"; }
  qm::testing::LogCapture logs;
  slot_.analyze(tick(10, {player(1, 2)}), {});
  slot_.detach_flush();
  // A failed write counts as finished; otherwise this would run into the timeout.
  wait_writes(1);
  // The writer does not fall back to the parent folder.
  EXPECT_FALSE(fs::exists(folder().parent_path() / "enriched_4711.json"));
  auto warned = logs.matching(log::Level::Warn, "enriched match write failed → ");
  ASSERT_EQ(warned.size(), 1U);
  EXPECT_NE(warned[0].find("enriched_4711.json"), std::string::npos) << warned[0];
  EXPECT_TRUE(logs.matching(log::Level::Info, "enriched match written").empty());
}

// The game leaves for PostGame at 12 and is back at 13 with the same match id, which makes two
// flushes. The later file replaces the earlier one and has to cover the whole match.
TEST_F(WriterTest, APhaseFlapLeavesOneFileWithBothHalves) {
  auto hitting = [](std::int32_t damage) {
    auto p = player(1, 2);
    p.hero_damage = damage;
    return p;
  };
  slot_.analyze(tick(10, {hitting(0)}), {});
  slot_.analyze(tick(11, {hitting(100)}), {});
  slot_.analyze(tick(12, {hitting(100)}, "4711", "PostGame"), {});
  slot_.analyze(tick(13, {hitting(150)}), {});
  slot_.detach_flush();
  wait_writes(2);
  auto doc = json_parse(file("enriched_4711.json").value_or(""));
  ASSERT_TRUE(doc);
  // 13 - 10 = 3 seconds and 150 - 0 damage; a record begun afresh at 13 would hold neither.
  EXPECT_EQ((*doc)["durationS"], 3.0);
  EXPECT_EQ((*doc)["players"]["1"]["metrics"]["open.heroDamage"], 150.0);
  // One entry in the folder means that no second or temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(WriterTest, AnOlderFlushOvertakenByANewerOneIsDropped) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  // Holds back the first flush just before it writes and lets any other through. The hook refers
  // to locals of this test, so the test must wait for both writes before it returns.
  writer_->set_before_write([&](std::string_view, std::uint64_t generation) {
    if (generation != 1) return;
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
  });
  EnrichedPending older;
  older.match_id = "4711";
  older.game_mode = "older";
  // The copy is made before `older` is moved away, so both records carry the same match id and
  // compete for one file.
  EnrichedPending newer = older;
  newer.game_mode = "newer";
  spawn(std::move(older));
  spawn(std::move(newer));
  // With the first flush held, the one that finishes here is the newer.
  wait_writes(1);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  // The older flush still counts as finished although its text is dropped.
  wait_writes(2);
  auto doc = json_parse(file("enriched_4711.json").value_or(""));
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["gameMode"], "newer");
}

// A tick with another match id flushes the old record without a detach. The new match stays
// pending, so it has no file yet.
TEST_F(WriterTest, AMatchChangeWritesTheFirstAndStartsTheSecond) {
  slot_.analyze(tick(10, {player(1, 2)}, "100"), {});
  slot_.analyze(tick(20, {player(2, 3)}, "200"), {});
  wait_writes(1);
  auto doc = json_parse(file("enriched_100.json").value_or(""));
  ASSERT_TRUE(doc);
  EXPECT_TRUE((*doc)["players"].contains("1"));
  EXPECT_FALSE(file("enriched_200.json"));
  EXPECT_EQ(slot_.with_state([](PendingState& s) { return s.pending ? s.pending->match_id : ""; }), "200");
}

}  // namespace
}  // namespace qm::enriched
