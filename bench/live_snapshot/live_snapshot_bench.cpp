// The live document of a full match (12 players, each with 40 modifiers
// that carry fields, 12 items and 4 abilities), written straight from the
// record beside the same document built as an ordered_json tree and dumped,
// in the same run. The direct writer must be at least 3 times faster and
// take under 0.2 ms a document. Beside them, what a tick once did with the
// written text before sending it (read it back into a tree and dump that):
// a tick now sends the text as written, and the second ratio is what that
// saves.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <fmt/format.h>

#include "reader/livedoc/live_snapshot_json.h"
#include "reader/livedoc/live_snapshot_value.h"
#include "support/fastest_runs.h"

namespace {

using namespace qm::reader;

// Everything here follows from the two arguments, so the document is the same on every run.
// modifier(2, 3), for example, has id 203, source "ability", token 1003, caster slot 5, 3 stacks
// and a maximum of 10.
LiveModifier modifier(int player, int index) {
  LiveModifier m;
  // Ids stay distinct across players only while index is below 100; player() goes up to 39.
  m.id = player * 100 + index;
  m.name = fmt::format("modifier_citadel_effect_{}", index);
  m.source = index % 3 ? "item" : "ability";
  m.source_token = 1000u + static_cast<std::uint32_t>(index);
  m.ability = fmt::format("citadel_ability_{}", index % 4);
  // The remainder keeps the slot in 0 to 11, and the caster name below uses the same sum, so it
  // matches the name player() gives that slot.
  m.caster_slot = (player + index) % 12;
  m.caster_name = fmt::format("Player {}", (player + index) % 12);
  m.caster_team = 2 + index % 2;
  m.relation = index % 2 ? "ally" : "enemy";
  m.stacks = static_cast<std::int16_t>(index % 5);
  // Indexes 0, 7, 14, 21, 28 and 35 get -1, so each player carries both kinds of maximum.
  m.max_stacks = index % 7 ? static_cast<std::int16_t>(10) : static_cast<std::int16_t>(-1);
  m.duration = 4.0f + 0.37f * static_cast<float>(index);
  // Every third index, starting at 0, leaves remaining at its default, so the document mixes
  // modifiers with and without a value set here.
  if (index % 3) m.remaining = 1.0f + 0.113f * static_cast<float>(index);
  m.disabled = index % 11 == 0;
  m.label = fmt::format("Effect {}", index);
  // One fraction, one integer and one nested object, so the field values are not all of one JSON
  // type. Over 12 players with 40 modifiers each this makes 1440 fields in a document.
  m.fields = {
      {"m_flBonusValue", "float32", qm::Json(12.5 + index)},
      {"m_nCount", "int32", qm::Json(index)},
      {"m_hCaster", "CHandle< C_BaseEntity >", qm::Json::object({{"slot", index % 12}})},
  };
  return m;
}

// Expects a slot from 0 to 11. Slot 7, for example, is on team 3 with 7 kills, 5 deaths, 14
// assists and 709 health.
LivePlayer player(int slot) {
  LivePlayer p;
  p.slot = slot;
  // Integer division puts slots 0 to 5 on team 2 and slots 6 to 11 on team 3.
  p.team = 2 + slot / 6;
  p.team_name = p.team == 2 ? "Hidden King" : "Archmother";
  p.name = fmt::format("Player {}", slot);
  // Held as text: the number is above 2^53, beyond which a double cannot hold every integer
  // exactly.
  p.steam_id = fmt::format("{}", 76561198000000000ull + static_cast<unsigned>(slot));
  p.hero_id = 1 + slot;
  p.hero_name = fmt::format("Hero {}", 1 + slot);
  p.display_hero_id = p.hero_id;
  p.hero_build_id = 100000u + static_cast<std::uint32_t>(slot);
  p.kills = slot;
  p.deaths = 12 - slot;
  p.assists = 2 * slot;
  p.net_worth = 15000 + 731 * slot;
  p.level = 20;
  p.alive = slot % 4 != 0;
  p.health = 800 - 13 * slot;
  p.max_health = 1200;
  // 31.7f has no exact binary form while 12.25f has one, so the float values include both long and
  // short cases.
  p.weapon_power = 31.7f + static_cast<float>(slot);
  p.armor_power = 12.25f;
  p.tech_power = 0.1f * static_cast<float>(slot);
  p.pawn_addr = fmt::format("0x{:x}", 0x7f0012340000ull + 0x1000ull * static_cast<unsigned>(slot));
  p.damaged_start = 1200.5f;
  p.damaged_last = 1203.8f;
  p.pos = {-1234.567f + static_cast<float>(slot), 880.25f, 96.03125f};
  // 480 modifiers in the whole match. Changing this count changes the size of the document, and
  // with it the meaning of the time limit main prints.
  for (int i = 0; i < 40; ++i) p.modifiers.push_back(modifier(slot, i));
  p.counters = {{"souls", 40 * slot}, {"orbs", slot}};
  p.tracked = {{"headshots", 3 * slot}};
  for (int i = 0; i < 12; ++i)
    p.items.push_back({3000u + static_cast<std::uint32_t>(i), fmt::format("Item Number {}", i)});
  // The values are given by position, so they depend on the order of the members in the ability
  // type.
  for (int i = 0; i < 4; ++i)
    p.abilities.push_back({i, fmt::format("citadel_ability_{}", i), 1100.0f + static_cast<float>(i), 1115.5f, 1099.75f});
  p.ult_cooldown_start = 1000.0f;
  p.ult_cooldown_end = 1090.0f;
  p.parried_by_local = 0.0f;
  return p;
}

LiveSnapshot full_match() {
  LiveSnapshot s;
  s.seq = 123456;
  s.attached = true;
  s.in_match = true;
  s.match_state = {"38211111", "GameInProgress", "Normal", "Ranked", 1234.5f, false, std::nullopt, 1, 2, 3};
  for (int slot = 0; slot < 12; ++slot) s.players.push_back(player(slot));
  s.walkers = {{2, 1, 5000, 6000}, {3, 1, 4000, 6000}};
  return s;
}

// Built once and shared by the three benchmarks, so they all write the same record. main calls it
// before running them, which keeps the building out of the times.
const LiveSnapshot& snapshot() {
  static const LiveSnapshot s = full_match();
  return s;
}

void BM_LiveSnapshotJson(benchmark::State& state) {
  for (auto _ : state) {
    // A new string in each iteration makes its allocations part of the time. The 128 bytes are
    // only a start, and the string grows while the document is written.
    std::string out;
    out.reserve(128);
    if (!qm::livedoc::live_snapshot_json(snapshot(), out)) state.SkipWithError("the writer failed");
    benchmark::DoNotOptimize(out);
  }
}

void BM_TreeThenDump(benchmark::State& state) {
  for (auto _ : state) {
    // Both steps are timed, and so is freeing the temporary tree at the end of the statement.
    std::string out = qm::json_dump(qm::livedoc::live_snapshot_value(snapshot()));
    benchmark::DoNotOptimize(out);
  }
}

void BM_WrittenReadBackAndDumped(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    text.reserve(128);
    if (!qm::livedoc::live_snapshot_json(snapshot(), text)) state.SkipWithError("the writer failed");
    // Comes on top of the same write that BM_LiveSnapshotJson times, so the difference between the
    // two benchmarks is the cost of parsing and dumping.
    std::string out = qm::json_dump(qm::json_parse(text).value());
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_LiveSnapshotJson)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_TreeThenDump)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_WrittenReadBackAndDumped)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  // Written once outside the benchmarks, for the document size in the first ratio line.
  std::string text;
  (void)qm::livedoc::live_snapshot_json(snapshot(), text);

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  // Both times must be present, as a filter can leave either benchmark out. The direct time is the
  // divisor, so a higher ratio favours the direct writer: 400 us against 100 us prints 4.00x.
  if (fastest["BM_LiveSnapshotJson"] > 0 && fastest["BM_TreeThenDump"] > 0)
    std::printf("ratio: a %zu-byte document takes %.1f us written directly and %.1f us as a tree then dumped: "
                "%.2fx faster (target: at least 3x, and under 200 us)\n",
                text.size(), fastest["BM_LiveSnapshotJson"], fastest["BM_TreeThenDump"],
                fastest["BM_TreeThenDump"] / fastest["BM_LiveSnapshotJson"]);
  if (fastest["BM_LiveSnapshotJson"] > 0 && fastest["BM_WrittenReadBackAndDumped"] > 0)
    std::printf("ratio: a tick sends the document written once in %.1f us; written, read back and dumped it took "
                "%.1f us: %.2fx faster\n",
                fastest["BM_LiveSnapshotJson"], fastest["BM_WrittenReadBackAndDumped"],
                fastest["BM_WrittenReadBackAndDumped"] / fastest["BM_LiveSnapshotJson"]);
  benchmark::Shutdown();
  return 0;
}
