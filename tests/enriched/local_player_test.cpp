// The local player's ability use, ultimate casts and the crowd control he
// applies, over tick sequences.
#include <gtest/gtest.h>

#include "tick_builder.h"

namespace qm::enriched {
namespace {

using namespace testing;


// Downtime is the time an ability lay ready before its next use: the cooldown ended at 100 and the
// new cast completed at 112, which gives 12 s. It does not start at 101, the tick that first saw
// it ready. The cast at 50 was already there at the first sighting, so it is no use.
TEST(LocalAbilityUse, DowntimeRunsFromTheCooldownEnd) {
  Fold fold;
  fold(tick(95, {local_with({ability("CCitadel_Ability_Hook", 1, 100, 50)})}));
  fold(tick(101, {local_with({ability("CCitadel_Ability_Hook", 1, 100, 50)})}));
  fold(tick(112, {local_with({ability("CCitadel_Ability_Hook", 1, 120, 112)})}));
  const AbilityUseState& state = fold.record().ability_use.at("CCitadel_Ability_Hook");
  EXPECT_EQ(state.short_key, "hook");
  EXPECT_EQ(state.uses, 1U);
  EXPECT_EQ(state.downtime_count, 1U);
  EXPECT_FLOAT_EQ(state.downtime_total, 12.0F);
}

TEST(LocalAbilityUse, ACastMustMoveMoreThanAFrame) {
  struct Case {
    float step;
    std::uint32_t uses;
  };
  // The two steps lie on either side of the threshold: a cast time that moves by 0.04 s is still
  // the same cast, and one that moves by 0.06 s is a new one.
  for (const Case c : {Case{0.04F, 0}, Case{0.06F, 1}}) {
    SCOPED_TRACE(c.step);
    Fold fold;
    fold(tick(10, {local_with({ability("CCitadel_Ability_Hook", 1, -1, 8)})}));
    fold(tick(11, {local_with({ability("CCitadel_Ability_Hook", 1, -1, 8 + c.step)})}));
    EXPECT_EQ(fold.record().ability_use.at("CCitadel_Ability_Hook").uses, c.uses);
  }
}

// A fold that sees the ultimate cast at clock 20 with `others` around.
Fold cast_ultimate(reader::LivePlayer me, std::vector<reader::LivePlayer> others) {
  Fold fold;
  // The cast time 5 is only a baseline. The move to 20 on the next tick is what the fold sees as a
  // cast.
  me.abilities = {ability(kUlt, 3, -1, 5)};
  auto players = others;
  // The caster is put at the front so that players[0] below is him, whatever others holds.
  players.insert(players.begin(), me);
  fold(tick(19, players));
  players[0].abilities = {ability(kUlt, 3, 60, 20)};
  fold(tick(20, players));
  return fold;
}

TEST(LocalUltimate, HealthAtCast) {
  struct Case {
    std::int32_t health, max_health;
    float total;
    std::uint32_t count;
  };
  // A maximum of 0 gives no percentage, so neither total nor count changes, though the cast itself
  // is still recorded. 900 of 600 is capped at 100, and 150 of 600 is 25.
  for (const Case c : {Case{0, 0, 0, 0}, Case{900, 600, 100, 1}, Case{150, 600, 25, 1}}) {
    SCOPED_TRACE(c.max_health);
    auto me = local_with({});
    me.health = c.health;
    me.max_health = c.max_health;
    Fold fold = cast_ultimate(me, {});
    EXPECT_FLOAT_EQ(fold.record().last_ult_cast, 20);
    EXPECT_FLOAT_EQ(fold.record().hp_pct_total, c.total);
    EXPECT_EQ(fold.record().hp_pct_count, c.count);
  }
}

// Distances are measured from the caster at x = 100, and the limit of 700 is inclusive: slot 2 at
// exactly 700 counts, slot 3 at 700.01 does not. Slot 5 stands at the origin, which is treated as
// no position, so he is left out although he would be 100 away.
TEST(LocalUltimate, PlayersNearTheCast) {
  auto at = [](std::int32_t slot, std::int32_t team, std::array<float, 3> pos) {
    auto p = player(slot, team);
    p.pos = pos;
    return p;
  };
  auto me = local_with({});
  me.pos = {100, 0, 0};
  Fold fold = cast_ultimate(me, {at(2, 3, {800, 0, 0}), at(3, 3, {800.01F, 0, 0}), at(4, 2, {100, 700, 0}),
                                 at(5, 3, {0, 0, 0}), at(6, 3, {100, 0, 1})});
  EXPECT_FLOAT_EQ(fold.record().enemies_near_total, 2);
  EXPECT_FLOAT_EQ(fold.record().allies_near_total, 1);
  // Counts casts with a usable caster position, not players, so it can serve as the divisor for
  // both totals.
  EXPECT_EQ(fold.record().near_count, 1U);

  // A caster at the origin has no known position himself, so the cast gives no sample even with an
  // enemy 1 away.
  me.pos = {0, 0, 0};
  Fold nowhere = cast_ultimate(me, {at(2, 3, {1, 0, 0})});
  EXPECT_EQ(nowhere.record().near_count, 0U);
  EXPECT_FLOAT_EQ(nowhere.record().enemies_near_total, 0);
}

TEST(LocalUltimate, EnemiesDamagedAfterTheCast) {
  Fold fold = cast_ultimate(local_with({}), {damaged(2, 3, 19.6F), damaged(3, 3, 19.4F), damaged(4, 0, 20.5F),
                                             damaged(5, 3, 20.5F, "0x2000"), damaged(6, 2, 20.5F)});
  // Slot 2 counts although he was damaged 0.4 s before the cast time, while 0.6 s before is too
  // early. Slot 4 is on team 0, slot 5 was hit by another pawn and slot 6 is on the caster's own
  // team.
  EXPECT_EQ(fold.record().ult_hit_set, (std::vector<std::int32_t>{2}));

  // A second cast 1 s later finalises the first with what it hit.
  auto me = local_with({ability(kUlt, 3, 60, 21)});
  // The damage at 19.6 lies 1.4 s before the new cast, so it stays with the first one and the new
  // set starts empty.
  fold(tick(21, {me, damaged(2, 3, 19.6F)}));
  EXPECT_EQ(fold.record().finalised_ult_casts, 1U);
  EXPECT_FLOAT_EQ(fold.record().ult_enemies_hit_total, 1);
  EXPECT_FLOAT_EQ(fold.record().tracked_ult_cast, 21);
  EXPECT_TRUE(fold.record().ult_hit_set.empty());
  // Past its 1.5 s window the second cast is finalised once.
  fold(tick(23, {me}));
  fold(tick(24, {me}));
  EXPECT_EQ(fold.record().finalised_ult_casts, 2U);
}

// The cast is at 20, so the kill and the assist at 23 count and the assist at 25 does not; the
// kill by slot 2 is not the local player's. The cooldown ends at 60, so a death at 61 happens with
// the ultimate ready.
TEST(LocalUltimate, TakedownsAndDeathsAroundTheUltimate) {
  Fold fold = cast_ultimate(local_with({}), {});
  auto me = local_with({ability(kUlt, 3, 60, 20)});
  fold(tick(23, {me}), {event("kill", 1), event("assist", 1), event("kill", 2)});
  fold(tick(25, {me}), {event("assist", 1)});  // more than 4 s after
  EXPECT_EQ(fold.record().takedowns_after_ult, 2U);
  me.abilities = {ability(kUlt, 3, 60, 20)};
  fold(tick(61, {me}), {event("death", 1)});
  EXPECT_EQ(fold.record().died_with_ult_ready, 1U);
  EXPECT_DOUBLE_EQ(fold.metric(1, "open.deaths"), 1);
}

TEST(LocalCrowdControl, AppliedByLocalAbilities) {
  Fold fold;
  auto me = local_with({ability("CCitadel_Ability_Lash_Flog", 1, -1, -1)});
  auto stunned = [](std::int32_t slot, const char* source) {
    auto p = player(slot, 3);
    p.modifiers = {modifier("CCitadel_Modifier_Stunned", source)};
    return p;
  };
  // This tick sets the clock and shows the enemies without stuns, so that the tick at 10 already
  // has a length of 1 s.
  fold(tick(9, {me, player(2, 3), player(3, 3)}));
  for (float clock : {10.0F, 11.0F, 12.0F}) {
    fold(tick(clock, {me, stunned(2, "ability_lash_flog"), stunned(3, "ability_lash_flog"),
                      stunned(4, "ability_other_hero")}));
  }
  // Two enemies stunned over three ticks of 1 s give 6. The stun on slot 4 is left out because its
  // source does not contain the local ability's match name, lashflog.
  EXPECT_DOUBLE_EQ(fold.metric(1, "cc.applied.seconds"), 6.0);
  EXPECT_DOUBLE_EQ(fold.metric(1, "cc.applied.stun.seconds"), 6.0);
  EXPECT_DOUBLE_EQ(fold.metric(1, "cc.applied.events"), 2);
  EXPECT_DOUBLE_EQ(fold.metric(1, "cc.applied.stun.events"), 2);
}

}  // namespace
}  // namespace qm::enriched
