// One build-lab sheet of a full player (16 items, 4 abilities, 30 modifiers,
// 20 stat-viewer values) over a 500-item catalog, beside the time to write
// its reply as JSON text in the same run. Prints the ratio (target: at most
// 5) and the heap allocations one computation makes.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "buildlab/catalog/catalog.h"
#include "buildlab/catalog/catalog_index.h"
#include "buildlab/catalog/string_token.h"
#include "buildlab/mod/surface.h"
#include "support/fastest_runs.h"
#include "util/json.h"

namespace {

// Counts calls to operator new, not bytes. Relaxed order is enough because only the total is read
// and no other data depends on it.
std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
// Goes through the single-object form, so an array allocation also counts once.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace qm::buildlab;

const char* kStats[] = {"ETechPower", "EBulletDamage", "EMaxHealth", "EFireRate", "EBulletArmorDamageReduction"};

// Slot, cost and stat follow from i alone, so the catalog is the same in every run. Item 7 is a
// vitality item (7 % 3 is 1) that costs 570 and scales with kStats[2], EMaxHealth.
std::string item_json(int i) {
  const char* slot = i % 3 == 0 ? "weapon" : i % 3 == 1 ? "vitality" : "spirit";
  return fmt::format(R"({{"class_name":"upgrade_{}","name":"Item {}","cost":{},"item_slot_type":"{}","properties":{{
      "HealthThreshold":{{"value":40}},
      "BonusPerStack":{{"value":3,"scale_function":{{"class_name":"scale_function_single_stat",
        "specific_stat_scale_type":"{}","stat_scale":0.2}}}},
      "BulletResistBelowThreshold":{{"value":10,"usage_flags":["ConditionallyApplied"]}},
      "BonusHealth":{{"value":50,"provided_property_type":"x"}},
      "MaxStacks":{{"value":5}},
      "Flat":{{"value":4}}}}}})",
                     i, i, 500 + 10 * i, slot, kStats[i % 5]);
}

// Each of the three upgrade tiers names one of the properties defined above it: Damage, Buff, then
// AbilityCooldown.
std::string ability_json(int n) {
  return fmt::format(R"({{"class_name":"ability_{}","name":"Ability {}","properties":{{
      "Damage":{{"value":50,"scale_function":{{"class_name":"scale_function_single_stat",
        "specific_stat_scale_type":"ETechPower","stat_scale":1.2}}}},
      "AbilityCooldown":{{"value":20,"scale_function":{{"class_name":"scale_function_single_stat",
        "specific_stat_scale_type":"ETechCooldown","stat_scale":0}}}},
      "Buff":{{"value":5,"usage_flags":["ConditionallyApplied"]}}}},
      "upgrades":[{{"property_upgrades":[{{"name":"Damage","bonus":20}}]}},{{"property_upgrades":[{{"name":"Buff","bonus":5}}]}},
                  {{"property_upgrades":[{{"name":"AbilityCooldown","bonus":-5}}]}}]}})",
                     n, n);
}

// setup fills these once; both benchmarks then only read them, so the order in which their
// repetitions run does not matter.
std::shared_ptr<const CatalogIndex> g_catalog;
qm::reader::LivePlayer g_player;
std::vector<AbilityUpgradeState> g_upgrades;
std::vector<StatViewerValue> g_viewer;
qm::Json g_reply;

// Builds the catalog first and then a player whose names all occur in it, so that lookups find
// entries. The reply comes last, because it is computed from all the rest.
void setup() {
  std::string items;
  for (int i = 0; i < 496; ++i) items += (i ? "," : "") + item_json(i);
  // The abilities go into the same items array: 496 items and 4 abilities make the 500 entries. A
  // comma always comes first, since items precede them.
  for (int n = 1; n <= 4; ++n) items += "," + ability_json(n);
  // The hero's id is the one the player gets below, and its four signature slots name the
  // abilities just added.
  const std::string text = R"({"items":[)" + items + R"(],"heroes":[{"id":1,
      "starting_stats":{"health":{"value":600,"display_stat_name":"EMaxHealth"}},
      "items":{"signature1":"ability_1","signature2":"ability_2","signature3":"ability_3","signature4":"ability_4"},
      "level_info":{"2":{"use_standard_upgrade":true},"3":{"use_standard_upgrade":true}}}]})";
  auto catalog = catalog_parse(text);
  // Nothing after this can run without a catalog, so a parse failure ends the program with the
  // reader's message.
  if (!catalog) {
    std::fprintf(stderr, "catalog: %s\n", catalog.error().c_str());
    std::exit(1);
  }
  g_catalog = catalog_index_build(std::move(*catalog));
  g_player.hero_id = 1;
  g_player.level = 12;
  g_player.health = 400;
  // Takes every seventh item, upgrade_0 to upgrade_105, all within the 496 generated. The token is
  // computed from the same string as the name, so the two agree.
  for (int i = 0; i < 16; ++i) g_player.items.push_back({string_token(fmt::format("upgrade_{}", i * 7)), fmt::format("upgrade_{}", i * 7)});
  for (int i = 0; i < 30; ++i) {
    qm::reader::LiveModifier m;
    // Thirty modifiers over 16 items: i = 16 starts again at upgrade_0, so the first 14 items are
    // the source of two modifiers each and the last two of one.
    m.source = fmt::format("upgrade_{}", (i % 16) * 7);
    m.source_token = string_token(m.source);
    // Stacks run from 0 to 3, below the items' MaxStacks of 5. Every third modifier, ten in all,
    // also gets a remaining time.
    m.stacks = static_cast<std::int16_t>(i % 4);
    if (i % 3 == 0) m.remaining = 2.0f;
    // The two escaped bytes are a middle dot in UTF-8. The space after them matters: a hex escape
    // takes in every hex digit that follows it.
    m.label = "Permanent \xC2\xB7 +25 Bonus Health";
    g_player.modifiers.push_back(std::move(m));
  }
  for (int n = 1; n <= 4; ++n)
    g_upgrades.push_back({static_cast<std::int32_t>(string_token(fmt::format("ability_{}", n))), static_cast<std::uint32_t>(n), 0});
  const char* values[] = {"MODIFIER_VALUE_TECH_POWER", "MODIFIER_VALUE_BASE_HEALTH", "MODIFIER_VALUE_FIRE_RATE",
                          "MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST"};
  // Four names over 20 entries: each name occurs five times, with different values.
  for (int i = 0; i < 20; ++i) g_viewer.push_back({values[i % 4], 1.0 + i, 0});
  // Kept for BM_ReplySerialise, which so times the writing alone.
  g_reply = buildlab_surface_compute(g_player, g_upgrades, g_viewer, *g_catalog);
}

void BM_SurfaceCompute(benchmark::State& state) {
  // The result is a temporary, so each iteration also pays for destroying it.
  for (auto _ : state) benchmark::DoNotOptimize(buildlab_surface_compute(g_player, g_upgrades, g_viewer, *g_catalog));
}

void BM_ReplySerialise(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qm::json_dump(g_reply));
}

// main prints these times as microseconds, so the unit here and the text there have to change
// together.
BENCHMARK(BM_SurfaceCompute)->Unit(benchmark::kMicrosecond)->Repetitions(6)->UseRealTime();
BENCHMARK(BM_ReplySerialise)->Unit(benchmark::kMicrosecond)->Repetitions(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  setup();
  // Counted around a single call, before the benchmark library runs, so its allocations stay out.
  // setup has already computed one sheet, so anything built on first use is not counted either.
  const std::uint64_t before = g_allocations.load();
  benchmark::DoNotOptimize(buildlab_surface_compute(g_player, g_upgrades, g_viewer, *g_catalog));
  const std::uint64_t allocations = g_allocations.load() - before;

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  // Both times must be present: the ratio divides by the second. The reply is written once more
  // here, only to learn its length.
  if (fastest["BM_SurfaceCompute"] > 0 && fastest["BM_ReplySerialise"] > 0)
    std::printf("ratio: one sheet takes %.1f us, %.3fx the time of writing its %zu-byte reply (target: at most 5)\n",
                fastest["BM_SurfaceCompute"], fastest["BM_SurfaceCompute"] / fastest["BM_ReplySerialise"],
                qm::json_dump(g_reply).size());
  std::printf("allocations per sheet: %llu\n", static_cast<unsigned long long>(allocations));
  benchmark::Shutdown();
  return 0;
}
