// One fold of a 12-player tick (40 modifiers and 4 abilities each) beside a
// deep copy of the same tick: the fold runs on the poller's thread every
// tick, so it should cost little more than copying what it reads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "enriched/analyze.h"
#include "support/fastest_runs.h"

namespace {

using qm::reader::LiveAbility;
using qm::reader::LiveModifier;
using qm::reader::LivePlayer;
using qm::reader::LiveTick;

constexpr const char* kModifierNames[] = {
    "modifier_citadel_stunned", "modifier_bebop_laser_beam", "modifier_shadow_mark", "modifier_silenced",
    "modifier_citadel_slow",    "modifier_item_bullet_lifesteal", "modifier_lash_flog", "modifier_rooted",
};

// Ticks differ only in the clock and in the ability times derived from it; roster, modifiers and
// names are the same in each.
LiveTick full_tick(float clock) {
  LiveTick tick;
  tick.roster.edit().match_state.match_id = "31415926";
  tick.roster.edit().match_state.game_phase = "GameInProgress";
  tick.roster.edit().match_state.game_mode = "normal";
  tick.roster.edit().match_state.match_mode = "unranked";
  tick.roster.edit().match_state.clock = clock;
  for (int slot = 0; slot < 12; ++slot) {
    LivePlayer p;
    p.slot = slot;
    // Slots 0 to 5 form team 2, slots 6 to 11 team 3, and slot 0 is the local player.
    p.team = slot < 6 ? 2 : 3;
    p.is_local = slot == 0;
    p.hero_id = 100 + slot;
    p.hero_name = "Hero" + std::to_string(slot);
    p.steam_id = std::to_string(7650000 + slot);
    p.pos = {100.0f * static_cast<float>(slot), 50.0f, 0.0f};
    for (int i = 0; i < 40; ++i) {
      LiveModifier m;
      // Shifting by the slot gives neighbouring players different orders of the same eight names:
      // slot 3 with i = 6 takes index 9 % 8 = 1.
      m.name = kModifierNames[(slot + i) % std::size(kModifierNames)];
      // The first source is the player six slots away, on the other team (slot 2 names Hero8).
      // Forty steps pass through all twelve names, the player's own included, at i = 6.
      m.source = "Hero" + std::to_string((slot + i + 6) % 12);
      m.caster_name = "hero_caster_" + std::to_string(i % 5);
      m.stacks = static_cast<std::int16_t>(i % 3);
      m.duration = 2.0f + 0.1f * static_cast<float>(i);
      p.modifiers.push_back(std::move(m));
    }
    for (int a = 0; a < 4; ++a) {
      LiveAbility ability;
      ability.class_name = "ability_hero" + std::to_string(slot) + "_" + std::to_string(a);
      ability.slot = a + 1;
      // The four cooldowns end 0 to 3 after the tick's clock, and the last cast lies 1 before it,
      // so both move along from tick to tick.
      ability.cooldown_end = clock + static_cast<float>(a);
      ability.cast_completed = clock - 1.0f;
      p.abilities.push_back(std::move(ability));
    }
    tick.roster.edit().players.push_back(std::move(p));
  }
  return tick;
}

// A quarter second apart, as the poller ticks; the cycle's wrap only runs
// the clock backwards once, which adds nothing.
const std::vector<LiveTick>& ticks() {
  // Built once and returned by reference. Main calls this before the benchmarks run, so the
  // building is not timed.
  static const std::vector<LiveTick> all = [] {
    std::vector<LiveTick> v;
    // The clocks run from 300.0 to 315.75.
    for (int i = 0; i < 64; ++i) v.push_back(full_tick(300.0f + 0.25f * static_cast<float>(i)));
    return v;
  }();
  return all;
}

void BM_EnrichedFold(benchmark::State& state) {
  // Kept across the iterations, so each fold meets the state that earlier ticks left; every new
  // run of the function starts from an empty one.
  qm::enriched::PendingState pending;
  // Drops whatever the fold hands over, so that no storing is counted.
  const qm::enriched::EnrichedFlush flush = [](qm::enriched::EnrichedPending) {};
  std::size_t next = 0;
  for (auto _ : state) {
    const LiveTick& tick = ticks()[next++ % ticks().size()];
    // full_tick puts nothing in live_events, so the fold's work comes from the roster.
    qm::enriched::enriched_analyze_match(pending, tick, tick.live_events, flush);
    // Makes the compiler treat the writes to the pending state as observed, so it cannot drop
    // them.
    benchmark::ClobberMemory();
  }
}

void BM_DeepCopy(benchmark::State& state) {
  std::size_t next = 0;
  for (auto _ : state) {
    // The copy goes out of scope within the iteration, so its destruction is timed as well.
    LiveTick copy = ticks()[next++ % ticks().size()];
    benchmark::DoNotOptimize(copy);
  }
}

BENCHMARK(BM_EnrichedFold)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_DeepCopy)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  (void)ticks();
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  // Prints the ratio only when both times are there, which also keeps the divisor above zero.
  if (fastest["BM_EnrichedFold"] > 0 && fastest["BM_DeepCopy"] > 0)
    std::printf("ratio: one fold of a 12-player tick takes %.1f us, a deep copy of it %.1f us: %.2fx "
                "(target: under 1000 us and within 3x of the copy)\n",
                fastest["BM_EnrichedFold"], fastest["BM_DeepCopy"], fastest["BM_EnrichedFold"] / fastest["BM_DeepCopy"]);
  benchmark::Shutdown();
  return 0;
}
