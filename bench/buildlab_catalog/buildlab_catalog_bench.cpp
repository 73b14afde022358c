// Reading and indexing a generated 8 MB catalog with the strict reader,
// against nlohmann's parse of the same text into a tree. Prints the time
// ratio (target: at most 1.5) and the peak heap each side holds.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "buildlab/catalog/catalog.h"
#include "buildlab/catalog/catalog_index.h"
#include "support/fastest_runs.h"

namespace {

// Heap in use and its high-water mark, over every allocation of the process.
std::atomic<std::size_t> g_in_use{0};
// Raised by note_allocated and set back by peak_of, so it is the peak since the last measured step
// began.
std::atomic<std::size_t> g_peak{0};

// Counts the block's usable size, which can exceed the size asked for. operator delete subtracts
// the same figure, so the two balance. fetch_add returns the old total, hence the second addition.
void note_allocated(void* p) {
  const std::size_t now = g_in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  // A failed exchange loads the current peak into peak and the test runs again. With now at 120
  // and peak read as 100, another thread storing 130 makes the exchange fail, and the loop ends
  // because 120 is not above 130.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
  // takes one.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  note_allocated(p);
  return p;
}
// The array forms go through the single-object ones, so each block is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (!p) return;
  // The size has to be read before the free, as the pointer may not be queried afterwards.
  g_in_use.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
// The size passed in is ignored: it is the size requested, while the counter works in usable
// sizes.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t kTargetBytes = 8u << 20;

// Items and abilities with the shape of the game's: a dozen properties, some
// with scale functions and flags, upgrade tiers, weapon figures on a few;
// heroes with their stats, level table and shop tiers.
std::string generated_catalog() {
  // The fixed seed makes every run with the same standard library generate the same text, so runs
  // can be compared.
  std::mt19937 rng(11);
  // Both bounds are included. All draws share one generator, so adding or removing a call changes
  // everything generated after it.
  auto n = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string out = R"({"build_id":"6123","items":[)";
  int items = 0;
  // Items fill the first nine tenths, 7,549,747 bytes, and the heroes the rest. The test comes
  // before each item, so the last one may run past the mark.
  while (out.size() < kTargetBytes * 9 / 10) {
    if (items) out += ',';
    out += fmt::format(R"({{"id":{},"name":"Item {}","class_name":"upgrade_item_{}","cost":{},"item_slot_type":"{}",)",
                       1000000 + items, items, items, n(500, 6400),
                       (const char*[]){"weapon", "vitality", "spirit"}[n(0, 2)]);
    out += R"("properties":{)";
    // The count is drawn once, in the loop's initialiser; drawn in the condition it would change
    // at every step. With at least six properties, every item has the Property0Value and
    // Property1Value that its upgrades name.
    for (int p = 0, count = n(6, 18); p < count; ++p) {
      if (p) out += ',';
      out += fmt::format(R"("Property{}Value":{{"value":"{}","provided_property_type":"MODIFIER_VALUE_STAT_{}")", p,
                         n(-50, 400), n(0, 60));
      // The property's object is still open here, so this part and the next can each add fields,
      // starting with their own comma. One property in four gets a scale function and one in five
      // the flags.
      if (n(0, 3) == 0)
        out += fmt::format(R"(,"scale_function":{{"class_name":"scale_function_tech_damage","stat_scale":{}.{},)"
                           R"("specific_stat_scale_type":"ETechPower","scaling_stats":["ETechPower"]}})",
                           n(0, 3), n(0, 99));
      if (n(0, 4) == 0) out += R"(,"usage_flags":["ConditionallyApplied"],"tooltip_section":"conditional")";
      out += '}';
    }
    out += '}';
    // About one item in six. The spread list mixes numbers with an object, so the reader has to
    // accept both in one array.
    if (n(0, 5) == 0)
      out += fmt::format(R"(,"weapon_info":{{"bullets":{},"bullet_damage":{}.5,"cycle_time":0.{},"clip_size":{},)"
                         R"("bullet_speed":{},"reload_duration":2.1,"spread":[0.5,1.5,{{"crouch":0.25}}]}})",
                         n(1, 8), n(5, 60), n(10, 99), n(6, 60), n(10000, 30000));
    out += R"(,"upgrades":[)";
    // Zero tiers leave an empty array. The first bonus is written as a string and the second as a
    // number, so both forms get read.
    for (int u = 0, tiers = n(0, 3); u < tiers; ++u) {
      if (u) out += ',';
      out += fmt::format(R"({{"property_upgrades":[{{"name":"Property0Value","bonus":"{}"}},)"
                         R"({{"name":"Property1Value","bonus":{},"upgrade_type":"EAddToScale"}}]}})",
                         n(1, 40), n(1, 9));
    }
    out += "]}";
    ++items;
  }
  out += R"(],"heroes":[)";
  // Bounded by size and not by a number of heroes, so the finished text ends slightly above
  // kTargetBytes.
  for (int h = 0; out.size() < kTargetBytes; ++h) {
    if (h) out += ',';
    out += fmt::format(R"({{"id":{},"class_name":"hero_{}","name":"Hero {}","hideout_rich_presence":"In the hideout",)",
                       h + 1, h, h);
    out +=
        R"("images":{"icon_hero_card":"https://assets.example/hero.png","icon_image_small_webp":"https://assets.example/s.webp"},)";
    out += R"("starting_stats":{)";
    for (int s = 0; s < 30; ++s)
      out += fmt::format(R"({}"Stat{}":{{"value":{},"display_stat_name":"EStat{}"}})", s ? "," : "", s, n(1, 800), s);
    out +=
        R"(},"items":{"weapon_primary":"upgrade_item_1","signature1":"upgrade_item_2","signature2":"upgrade_item_3"},)";
    out += R"("cost_bonuses":{"weapon":[[800,6],[2000,10],[4800,14]],"vitality":[[800,8]],"spirit":[[800,4]]},)";
    out +=
        R"("standard_level_up_upgrades":{"MODIFIER_VALUE_BASE_BULLET_DAMAGE_FROM_LEVEL":0.5,"MODIFIER_VALUE_TECH_POWER":2},)";
    out += R"("level_info":{)";
    // Odd levels get the standard upgrade and even ones do not; the gold rises by 500 a level, to
    // 18,000 at level 36.
    for (int l = 1; l <= 36; ++l)
      out += fmt::format(R"({}"{}":{{"use_standard_upgrade":{},"required_gold":{}}})", l > 1 ? "," : "", l,
                         l % 2 ? "true" : "false", l * 500);
    out += "}}";
  }
  out += "]}";
  return out;
}

// Generated at the first call. The benchmarks call it before their loops, so neither its time nor
// its heap counts towards a step.
const std::string& catalog_text() {
  static const std::string text = generated_catalog();
  return text;
}

std::size_t g_peak_ours = 0;
std::size_t g_peak_dom = 0;

// The heap the step held at its worst, above what was in use before it.
template <typename Step>
std::size_t peak_of(Step step) {
  // The peak restarts at the current use and can only rise from there, so the subtraction cannot
  // wrap. With 9 MB in use before and a peak of 30 MB, the step is charged 21 MB. Steps must not
  // nest, since an inner one would reset the outer one's peak.
  const std::size_t before = g_in_use.load();
  g_peak.store(before);
  step();
  return g_peak.load() - before;
}

void BM_CatalogReadAndIndex(benchmark::State& state) {
  const std::string& text = catalog_text();
  for (auto _ : state) {
    g_peak_ours = peak_of([&] {
      auto catalog = qm::buildlab::catalog_parse(text);
      if (!catalog)
        state.SkipWithError(catalog.error().c_str());
      else
        benchmark::DoNotOptimize(qm::buildlab::catalog_index_build(std::move(*catalog)));
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CatalogReadAndIndex)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

void BM_NlohmannDomParse(benchmark::State& state) {
  const std::string& text = catalog_text();
  for (auto _ : state) {
    g_peak_dom = peak_of([&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannDomParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.fastest["BM_CatalogReadAndIndex"];
  const double reference = reporter.fastest["BM_NlohmannDomParse"];
  // Megabytes here are of 10^6 bytes, so the 8 MiB target shows as about 8.4. The call also
  // generates the text if no benchmark has done so.
  std::printf("catalog: %.1f MB of text\n", catalog_text().size() / 1e6);
  if (reference > 0)
    std::printf("ratio: strict read and index take %.2fx the time of a tree parse (target: at most 1.5)\n",
                ours / reference);
  // Each benchmark overwrites its figure at every iteration, so these are the peaks of the last
  // ones.
  std::printf("peak heap: strict read and index %.1f MB, tree parse %.1f MB\n", g_peak_ours / 1e6, g_peak_dom / 1e6);
  benchmark::Shutdown();
  return 0;
}
