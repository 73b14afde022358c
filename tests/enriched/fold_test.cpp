// The per-tick fold over sequences of hand-built ticks, read back through
// the pending record's metrics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "enriched/pending_slot.h"
#include "tick_builder.h"

namespace qm::enriched {
namespace {

using namespace testing;

// This class has the kind stun, so one such modifier feeds both the cc.received totals and the
// cc.received.stun metrics.
constexpr const char* kStun = "CCitadel_Modifier_Stunned";

// Time is the sum of the clock steps, each held between 0 and 5 s. For 100, 101, 90, 91 the steps
// are 1, 0 and 1: the step back adds nothing but becomes the base for the next one.
TEST(FoldClock, TickLengthIsClampedAndBackwardsAddsNothing) {
  struct Case {
    const char* name;
    std::vector<std::optional<float>> clocks;
    double seconds;  // open.timeSeconds and cc.received.seconds of a stunned player
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"steady", {100, 101, 103}, 3},
      {"a 30 s jump counts 5 s", {100, 130}, 5},
      {"backwards adds 0", {100, 101, 90, 91}, 2},
      {"no clock keeps the last", {100, std::nullopt, 102}, 2},
      {"NaN is no clock", {100, nan, 101}, 1},
      {"infinity is no clock", {100, inf, -inf, 101}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fold fold;
    for (auto clock : c.clocks) {
      auto p = player(1, 2);
      p.modifiers = {modifier(kStun)};
      fold(tick(clock, {p}));
    }
    EXPECT_DOUBLE_EQ(fold.metric(1, "open.timeSeconds"), c.seconds);
    EXPECT_DOUBLE_EQ(fold.metric(1, "cc.received.seconds"), c.seconds);
    // A NaN or infinity kept as the last clock would spoil the next difference, so an unusable
    // reading must leave the old value in place.
    EXPECT_TRUE(std::isfinite(fold.record().last_clock));
  }
}

// Player 1 reads 0, 100, 40, 70: the rises of 100 and 30 make 130. Player 2 starts at 5000, which
// is taken as his baseline, so the later 5100 counts as 100.
TEST(FoldClock, CountersCountFromTheSecondSightingAndFallsRebase) {
  Fold fold;
  auto a = player(1, 2);
  fold(tick(10, {a}));
  a.hero_damage = 100;
  auto b = player(2, 3);
  b.hero_damage = 5000;  // first seen mid-match: nothing counted yet
  fold(tick(11, {a, b}));
  b.hero_damage = 5100;
  a.hero_damage = 40;  // a fall adds nothing and becomes the baseline
  fold(tick(12, {a, b}));
  a.hero_damage = 70;
  a.healing = 1;
  fold(tick(13, {a, b}));
  EXPECT_DOUBLE_EQ(fold.metric(1, "open.heroDamage"), 130);
  EXPECT_DOUBLE_EQ(fold.metric(1, "open.healing"), 1);
  EXPECT_DOUBLE_EQ(fold.metric(2, "open.heroDamage"), 100);
  // The tick that first shows player 2 adds no time for him, so clocks 11 to 13 give 2 s although
  // the fold has run for 3 s.
  EXPECT_DOUBLE_EQ(fold.metric(2, "open.timeSeconds"), 2);
  // A counter that never rose leaves no entry at all. metric() would return 0 here and hide the
  // difference.
  EXPECT_FALSE(fold.has_metric(2, "open.objectiveDamage"));
  EXPECT_EQ(fold.record().players.at(2).steam_id, "7650002");
}

// An id of "0", an empty id or the phase PostGame hands the pending record to the flush callback
// and leaves the state without one. The tick that closes the record opens no new one.
TEST(FoldMatch, NotCurrentFlushesAndStartsNothing) {
  struct Case {
    std::string match_id;
    std::string phase;
  };
  const Case cases[] = {{"0", "GameInProgress"}, {"", "GameInProgress"}, {"4711", "PostGame"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.match_id + "/" + c.phase);
    Fold fold;
    fold(tick(10, {player(1, 2)}));
    fold(tick(11, {player(1, 2)}, c.match_id, c.phase));
    EXPECT_FALSE(fold.state.pending.has_value());
    ASSERT_EQ(fold.flushed.size(), 1U);
    EXPECT_EQ(fold.flushed[0].match_id, "4711");
  }
  // A different usable id does both in one tick: 4711 is flushed and 4712 starts, with the clock
  // of that same tick as its first.
  Fold other;
  other(tick(10, {player(1, 2)}));
  other(tick(11, {player(1, 2)}, "4712"));
  ASSERT_EQ(other.flushed.size(), 1U);
  EXPECT_EQ(other.record().match_id, "4712");
  EXPECT_FLOAT_EQ(other.record().first_clock, 11);
}

// A flush must not forget the match, because the same id may return on a later tick. Damage
// continues from the earlier baseline, 100 + 50 + 50 = 200, and time adds the steps 10 to 11, 11
// to 12 and 12 to 14.
TEST(FoldMatch, FlapResumesTheWholeMatch) {
  Fold fold;
  auto p = player(1, 2);
  p.modifiers = {modifier(kStun)};
  fold(tick(10, {p}));
  p.hero_damage = 100;
  fold(tick(11, {p}));
  fold(tick(12, {p}, "0"));  // one unreadable id
  p.hero_damage = 150;
  fold(tick(12, {p}));
  fold(tick(13, {p}, "4711", "WaitingForPlayers"));
  p.hero_damage = 200;
  fold(tick(14, {p}));
  fold.detach();
  // The unreadable id, the waiting phase and the detach flush once each. A later record holds the
  // whole match so far, so summing the three would count the early ticks repeatedly.
  ASSERT_EQ(fold.flushed.size(), 3U);
  const EnrichedPending& last = fold.flushed.back();
  EXPECT_FLOAT_EQ(last.first_clock, 10);
  const auto& metrics = last.players.at(1).metrics;
  EXPECT_DOUBLE_EQ(metrics.at("open.heroDamage"), 200);
  // The stun ran on through the flaps: one event, not three.
  EXPECT_DOUBLE_EQ(metrics.at("cc.received.events"), 1);
  EXPECT_DOUBLE_EQ(metrics.at("open.timeSeconds"), 4);
  // After a detach the same match resumes as well.
  fold(tick(15, {p}));
  EXPECT_FLOAT_EQ(fold.record().first_clock, 10);
}

// Detaching moves the record out to the callback, so a repeated call finds an empty slot and
// writes nothing.
TEST(PendingSlot, DetachHandsOnTheRecordAndEmptiesTheSlot) {
  std::vector<EnrichedPending> written;
  EnrichedSlot slot([&](EnrichedPending r) { written.push_back(std::move(r)); });
  auto t = tick(10, {player(1, 2)});
  t.live_events = {event("kill", 1)};
  slot.analyze(t, t.live_events);
  slot.detach_flush();
  slot.detach_flush();  // nothing left: no second record
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(written[0].match_id, "4711");
  EXPECT_EQ(written[0].game_mode, "normal");
  // An event counts on the very first tick, unlike a counter, which needs an earlier reading to
  // compare with.
  EXPECT_DOUBLE_EQ(written[0].players.at(1).metrics.at("open.kills"), 1);
  EXPECT_FALSE(slot.with_state([](PendingState& s) { return s.pending.has_value(); }));
}

// A player can hold several tags at once, and an increase is booked in full under each of them,
// not divided between them.
TEST(FoldTags, EveryIncreaseGoesUnderEachTag) {
  Fold fold;
  auto p = player(1, 2);
  // The urn modifier is listed twice but must yield its tag once; otherwise urn.objectiveDamage
  // would come to 80 instead of 40.
  p.modifiers = {modifier("CCitadel_Modifier_CP_Capturer"), modifier("CCitadel_Modifier_CanDamageMidBoss"),
                 modifier("CCitadel_Modifier_CP_Capturer")};
  fold(tick(10, {p}));
  p.object_damage = 40;
  // One of these four events is a kill for slot 1. The kill without a slot belongs to nobody, and
  // slot 9 has no player in the tick, so its death must be passed over.
  fold(tick(12, {p}), {event("kill", 1), event("kill", std::nullopt), event("ult", 1), event("death", 9)});
  for (const char* tag : {"urn", "midboss"}) {
    SCOPED_TRACE(tag);
    EXPECT_DOUBLE_EQ(fold.metric(1, std::string(tag) + ".objectiveDamage"), 40);
    EXPECT_DOUBLE_EQ(fold.metric(1, std::string(tag) + ".timeSeconds"), 2);
    EXPECT_DOUBLE_EQ(fold.metric(1, std::string(tag) + ".kills"), 1);
  }
  // The open metrics collect what happens while a player has no tag, so they stay absent here.
  EXPECT_FALSE(fold.has_metric(1, "open.timeSeconds"));
  EXPECT_FALSE(fold.has_metric(1, "walker.timeSeconds"));
}

// Events count modifiers that arrive, while seconds add the tick length for each modifier present.
// With stuns 1, 0, 1 the second arrival makes 2 events, but only the last tick adds time, 1 s.
// With two stuns on both ticks, the one step of 1 s counts twice.
TEST(FoldCrowdControl, EventsOnArrivalSecondsEveryTick) {
  struct Case {
    const char* name;
    std::vector<int> stuns_per_tick;
    double events;
    double seconds;
  };
  const Case cases[] = {
      {"three ticks", {1, 1, 1}, 1, 2},  // the first tick has length 0
      {"a gap", {1, 0, 1}, 2, 1},
      {"two modifiers", {2, 2}, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fold fold;
    float clock = 10;
    for (int stuns : c.stuns_per_tick) {
      auto p = player(1, 2);
      for (int i = 0; i < stuns; ++i) {
        p.modifiers.push_back(modifier(kStun));
      }
      fold(tick(clock++, {p}));
    }
    EXPECT_DOUBLE_EQ(fold.metric(1, "cc.received.events"), c.events);
    EXPECT_DOUBLE_EQ(fold.metric(1, "cc.received.stun.events"), c.events);
    EXPECT_DOUBLE_EQ(fold.metric(1, "cc.received.seconds"), c.seconds);
    EXPECT_DOUBLE_EQ(fold.metric(1, "cc.received.stun.seconds"), c.seconds);
  }
}

// Lash on team 3 lands a flog on a team 2 player at clock 10.
reader::LivePlayer flogged(std::int32_t slot) {
  auto p = player(slot, 2);
  // The caster name stays empty, so the fold has to find the caster from the debuff and the heroes
  // on the other team.
  p.modifiers = {modifier("CCitadel_Modifier_Lash_Flog_Debuff", "ability_lash_flog")};
  return p;
}

// A debuff is credited to the enemy player whose hero it belongs to, and that works while just one
// player fits. It counts on arrival, so the second tick, with the flog still on, leaves
// enemies_hit at 1.
TEST(FoldAttribution, SignatureDebuffsNameTheCaster) {
  Fold one;
  one(tick(10, {player(5, 3, "Lash"), flogged(1)}));
  one(tick(11, {player(5, 3, "Lash"), flogged(1)}));  // still on: not a new hit
  const auto& hits = one.record().signature_hits;
  ASSERT_EQ(hits.size(), 1U);
  EXPECT_EQ(hits.begin()->first, (std::pair<std::int32_t, std::string_view>{5, "flog"}));
  EXPECT_EQ(hits.begin()->second.enemies_hit, 1U);

  Fold two;
  // Two enemies play Lash, so the caster is ambiguous and the hit is credited to neither.
  two(tick(10, {player(5, 3, "Lash"), player(6, 3, "Lash"), flogged(1)}));
  EXPECT_TRUE(two.record().signature_hits.empty());
}

// A hit by the local player's own ability goes to local_hits and is kept out of signature_hits, so
// that one hit is not recorded in both.
TEST(FoldAttribution, LocalFlogCountsOnlyAsLocalHit) {
  Fold fold;
  auto lash = player(5, 3, "Lash");
  lash.is_local = true;
  lash.abilities = {ability("CCitadel_Ability_Lash_Flog", 1, -1, -1)};
  auto target = flogged(1);
  // The stack count feeds instances, so a single flog with 3 stacks gives 3.
  target.modifiers.edit()[0].stacks = 3;
  fold(tick(10, {lash, target}));
  EXPECT_TRUE(fold.record().signature_hits.empty());
  const auto& local = fold.record().local_hits;
  ASSERT_EQ(local.size(), 1U);
  // Local hits are keyed by the ability's match name, lashflog, where signature hits use the
  // table's key, flog.
  EXPECT_EQ(local.begin()->first, (SlotName{5, "lashflog"}));
  EXPECT_EQ(local.begin()->second.instances, 3U);
}

// Hits join the running cluster while the gap to the one before is small: steps of 1 s keep 10, 11
// and 12 together, and the 3.5 s up to 15.5 opens a second cast.
TEST(FoldAttribution, HitsCloserThanTheWindowFormOneCast) {
  Fold fold;
  auto lash = player(5, 3, "Lash");
  lash.is_local = true;
  lash.abilities = {ability("CCitadel_Ability_Lash_Flog", 1, -1, -1)};
  // Enemies 1, 2, 3 hit at 10, 11, 12, then enemy 1 again at 15.5; two
  // matching modifiers on enemy 4 at 15.5 count twice.
  fold(tick(10, {lash, flogged(1)}));
  fold(tick(11, {lash, flogged(2)}));
  fold(tick(12, {lash, flogged(3)}));
  auto doubled = flogged(4);
  doubled.modifiers.push_back(doubled.modifiers[0]);
  fold(tick(15.5F, {lash, flogged(1), doubled}));
  const HitClusterStats& stats = fold.record().local_hits.begin()->second;
  EXPECT_EQ(stats.landed_casts, 2U);
  // This counts landed modifiers, not different players: three in the first cast and three in the
  // second make 6, although four enemies were involved. Enemy 1 counts again because his flog was
  // gone in between.
  EXPECT_EQ(stats.enemies_hit, 6U);
  EXPECT_EQ(stats.largest_cluster, 3U);
  EXPECT_EQ(stats.current_cluster, 3U);
}

TEST(FoldObjectives, UrnRejuvenatorsAndWalkers) {
  Fold urn;
  auto carrier = player(1, 2);
  carrier.modifiers = {modifier("CCitadel_Modifier_CP_Capturer")};
  urn(tick(90, {player(1, 2)}));
  urn(tick(100, {carrier}));
  urn(tick(115, {carrier}));
  urn(tick(130, {player(1, 2)}));
  // An interval opens at the first tick with the carrier modifier and closes at the first tick
  // without it, so the end is 130 and not 115, the last tick that showed it.
  EXPECT_EQ(urn.record().urn_intervals, (std::vector<UrnInterval>{{100, 130}}));

  Fold rejuv;
  // A rise counts when it passes the highest value seen so far. The first 1 and the 2 do; the
  // final 1, after the drop to 0, stays below that peak, so the total is 2 and not 3.
  for (int count : {0, 1, 1, 2, 0, 1}) {
    auto t = tick(10, {player(1, 2)});
    t.roster.edit().match_state.amber_rejuv_count = count;
    t.roster.edit().match_state.sapphire_rejuv_count = 1;  // already 1 at the first tick: no rise
    rejuv(t);
  }
  EXPECT_DOUBLE_EQ(rejuv.record().team_rejuv_secured[2], 2);
  EXPECT_FALSE(rejuv.record().team_rejuv_secured.contains(3));
  EXPECT_TRUE(rejuv.record().team_counters_seen);

  struct Case {
    std::int32_t enemy_loss;
    std::int32_t own_loss;
    float credited;
  };
  // The credit is the smaller of the local player's objective damage, 300, and the health lost by
  // enemy walkers. A loss of 500 is capped at 300, a loss of 200 gives 200, and losses of his own
  // team's walker give 0.
  for (const Case c : {Case{500, 0, 300}, Case{200, 0, 200}, Case{0, 900, 0}}) {
    SCOPED_TRACE(c.enemy_loss);
    Fold fold;
    auto me = player(1, 2);
    me.is_local = true;
    auto t = tick(10, {me});
    t.roster.edit().walkers = {{3, 1, 5000, 5000}, {2, 1, 5000, 5000}};
    fold(t);
    me.object_damage = 300;
    t = tick(11, {me});
    t.roster.edit().walkers = {{3, 1, 5000 - c.enemy_loss, 5000}, {2, 1, 5000 - c.own_loss, 5000}};
    fold(t);
    EXPECT_FLOAT_EQ(fold.record().walker_damage, c.credited);
  }
}

// Feeds extreme integers, NaN and infinities through several ticks at once. The fold must carry
// on, and no sum may end up non-finite.
TEST(FoldHostile, GarbageFromMemoryNeitherCrashesNorOverflows) {
  Fold fold;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto me = player(1, 2);
  me.is_local = true;
  me.hero_damage = std::numeric_limits<std::int32_t>::min();
  me.object_damage = std::numeric_limits<std::int32_t>::max();
  me.max_health = std::numeric_limits<std::int32_t>::max();
  me.health = std::numeric_limits<std::int32_t>::min();
  me.pos = {nan, inf, -inf};
  me.abilities = {ability("CCitadel_Ability_Lash_Flog", 3, nan, inf), ability("CCitadel_Ability_Hook", 3, inf, nan)};
  auto twin = player(1, 3, "Lash");  // the same slot read twice
  twin.hero_damage = std::numeric_limits<std::int32_t>::max();
  twin.modifiers = {modifier(kStun, "ability_lash_flog", "CCitadelItemPickupRejuv", -32768)};
  auto enemy = player(2, 3);
  enemy.pos = {nan, nan, nan};
  enemy.damaged_last = nan;
  enemy.modifiers = twin.modifiers;
  for (int i = 0; i < 4; ++i) {
    // The clocks run 10, 11, NaN, 13, so the third tick also tests an unusable clock between good
    // ones.
    auto t = tick(i == 2 ? std::optional<float>(nan) : std::optional<float>(10.0F + i), {me, twin, enemy});
    t.roster.edit().walkers = {{3, 1, std::numeric_limits<std::int32_t>::min(), 0}, {3, 1, 0, 0}};
    t.roster.edit().match_state.amber_rejuv_count = std::numeric_limits<std::int32_t>::max();
    fold(t, {event("kill", 1), event("death", std::numeric_limits<std::int32_t>::min())});
    // Swapping makes the counter jump between the two ends of the 32-bit range. The rise is
    // 4294967295, which overflows if the subtraction is done in std::int32_t.
    std::swap(me.hero_damage, twin.hero_damage);
    me.object_damage = i % 2 == 0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
  }
  const EnrichedPending& r = fold.record();
  // The duplicate slot is folded once: its entry is the first reading's.
  EXPECT_EQ(r.players.at(1).team, 2);
  // One NaN or infinity added to a running total would stay in it for good, so the check covers
  // each metric of each player.
  for (const auto& [slot, p] : r.players) {
    for (const auto& [name, value] : p.metrics) {
      EXPECT_TRUE(std::isfinite(value)) << slot << " " << name;
    }
  }
  EXPECT_TRUE(std::isfinite(r.walker_damage));
  EXPECT_TRUE(std::isfinite(r.hp_pct_total));
  EXPECT_EQ(r.near_count, 0U);
  EXPECT_FLOAT_EQ(r.last_clock, 13);
}

TEST(FoldHostile, ASlotReadTwiceIsFoldedOnce) {
  // Two readings of one slot with steady counters must not count their
  // difference as damage every tick.
  Fold fold;
  auto first = player(1, 2);
  first.hero_damage = 1000;
  auto second = player(1, 2);
  // If both readings were folded, the baseline would alternate between 1000 and 0, and clocks 11
  // and 12 would each add 1000 damage.
  for (float clock : {10.0F, 11.0F, 12.0F}) {
    fold(tick(clock, {first, second}));
  }
  EXPECT_FALSE(fold.has_metric(1, "open.heroDamage"));
  // The second reading must not add time either: two steps of 1 s give 2, not 4.
  EXPECT_DOUBLE_EQ(fold.metric(1, "open.timeSeconds"), 2);
}

}  // namespace
}  // namespace qm::enriched
