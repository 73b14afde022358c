// One ingestion-page state, built and written as its document, for an
// account with 5,000 in-game history rows and 5,000 match records, beside
// parsing the same `SELECT data FROM match_history` rows with nlohmann and
// beside a plain SELECT of those rows through the store, in the same run.
// Prints the milliseconds per build (target: under 50, aim under 16) and
// both ratios (target: at most 1.5 against the parse).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ingest/ingest_shared.h"
#include "ingest/page_state.h"
#include "store/app_store.h"
#include "store/history_queries.h"
#include "support/fastest_runs.h"
#include "support/scoped_env.h"
#include "support/store_world.h"

namespace {

constexpr int kMatches = 5'000;
constexpr std::uint32_t kAccount = 123;

// Builds the JSON text of record i by hand. i fixes the id, time, status and flags, and rng draws
// the other numbers: for i = 3 the id is 50000003, the status "unavailable", amberHandWon true and
// needsHistoryOpen false.
std::string record_text(int i, std::mt19937& rng) {
  // Both ends are included, so n(2, 3) gives 2 or 3.
  auto n = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const char* kStatuses[] = {"available", "played", "deadlock_ingested", "unavailable"};
  // A doubled brace is how fmt writes a literal one. The piece ends in a comma because the summary
  // object is appended after it.
  std::string out = fmt::format(
      R"({{"matchId":"{}","storedAt":{},"status":"{}","isIngested":false,"localPlayerAccountId":"123",)"
      R"("gameMode":1,"matchMode":4,"brawlScore":null,"amberHandWon":{},"clusterId":"{}","metadataSalt":"{}",)"
      R"("needsHistoryOpen":{},"saltsSent":true,"bansSent":false,"pathsOk":true,"bansOk":false,"mvpScore":{}.5,)"
      R"("globalRank":{},"averageRank":{},)",
      50'000'000 + i, 1'700'000'000'000 + std::int64_t{i} * 60'000, kStatuses[i % 4], i % 2 ? "true" : "false",
      n(100, 999), n(1'000'000, 9'999'999), i % 3 ? "true" : "false", n(0, 30), n(1, 120), n(1, 120));
  out += fmt::format(R"("summary":{{"heroId":{},"kills":{},"deaths":{},"assists":{},"netWorth":{},"teamId":{},"items":[)",
                     n(1, 60), n(0, 30), n(0, 20), n(0, 40), n(10'000, 60'000), n(2, 3));
  // The comma goes before every item but the first, which keeps the array valid JSON.
  for (int k = 0; k < 12; ++k) out += fmt::format("{}{}", k ? "," : "", n(100'000'000, 999'999'999));
  // Not a format string, so the braces are single: they close the items array, the summary and the
  // record.
  out += "]}}";
  return out;
}

// The base class is constructed before the members, so store already exists when the initialiser
// of ingest takes it. The constructor then fills that one store, so all three benchmarks work on
// the same rows.
struct World : qm::bench::StoreWorld {
  qm::ingest::IngestShared ingest{qm::ingest::IngestWork{.matches = {.store = store}}};
  qm::ingest::IngestAccount account;
  std::size_t data_bytes = 0;

  World() {
    account.account = kAccount;
    account.account_id = "123";
    account.source = "signed_in";
    // The fixed seed makes the same program produce the same records on each run, so the times of
    // two runs can be compared.
    std::mt19937 rng(11);
    std::vector<qm::store::InGameHistoryRow> rows;
    // One transaction holds all these inserts; in SQLite each insert outside one is a commit of
    // its own, which would make the filling far slower.
    auto filled = store->transaction([&](qm::store::Connection& db) -> qm::Result<int> {
      for (int i = 0; i < kMatches; ++i) {
        std::string data = record_text(i, rng);
        data_bytes += data.size();
        // The status column is 'played' and stored_at is 0 in every row, whereas the status and
        // storedAt inside data vary with i.
        TRY(db.exec("INSERT INTO match_history (match_id, stored_at, status, data) VALUES (?1, 0, 'played', ?2)",
                    {std::to_string(50'000'000 + i), data}));
        // Every fifth id also goes into the backend list: 50000000, 50000005 and so on, 1000 of
        // the 5000.
        if (i % 5 == 0)
          TRY(db.exec("INSERT INTO ingest_backend_ids VALUES (?1, '123', 0)", {std::to_string(50'000'000 + i)}));
      }
      return 0;
    });
    if (!filled) std::fprintf(stderr, "could not fill the store: %s\n", filled.error().c_str());
    for (int i = 0; i < kMatches; ++i) {
      qm::store::InGameHistoryRow row;
      // The same ids as the records above, so each history row has its match record.
      row.match_id = 50'000'000 + i;
      row.account_id = kAccount;
      row.hero_id = i % 60;
      row.match_mode = i % 9;
      row.game_mode = i % 7 == 0 ? 4 : 1;
      // Seconds here, milliseconds in the record: for i = 5 this is 1700000300 and storedAt is
      // 1700000300000, the same moment.
      row.start_time = 1'700'000'000 + i * 60;
      row.outcome = i % 6;
      rows.push_back(row);
    }
    (void)qm::store::in_game_history_upsert_rows(*store, rows);
  }
};

// Built on the first call and kept until the program ends. main makes that call before it runs the
// benchmarks, so filling the store is not timed.
World& world() {
  static World w;
  return w;
}

void BM_PageStateBuild(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    // 50000003 is the id of the record with i = 3, so it names a match that the store holds.
    auto built = qm::ingest::ingest_page_state_build(w.ingest, w.account, 3, std::string("waiting"), std::nullopt,
                                                     50'000'003);
    std::string document = qm::record::interface_text(built);
    if (built.progress.canon_total != kMatches) state.SkipWithError("the page did not see every row");
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(BM_PageStateBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// The reference the build is held to: every record parsed by nlohmann.
void BM_ParseRecords(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    std::size_t parsed = 0;
    auto read = w.store->query_each("SELECT data FROM match_history", {}, [&](const qm::store::Row& row) {
      // With no callback and exceptions off, bad text gives a discarded value instead of throwing.
      // is_object is then false, parsed falls short of kMatches and the check after the query
      // fails the run.
      auto value = qm::Json::parse(*row[0].text(), nullptr, false);
      parsed += value.is_object();
      return true;
    });
    if (!read || parsed != kMatches) state.SkipWithError("could not parse every record");
  }
}
BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// The floor: the same rows selected through the store, unparsed.
void BM_SelectRecords(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    std::size_t bytes = 0;
    auto read = w.store->query_each("SELECT data FROM match_history", {}, [&](const qm::store::Row& row) {
      // Only the length of each text is used, so no JSON work enters this time.
      bytes += row[0].text()->size();
      return true;
    });
    if (!read) state.SkipWithError("could not read the records");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_SelectRecords)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  world();
  qm::bench::initialize_interleaved(argc, argv);
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double build = reporter.fastest["BM_PageStateBuild"];
  const double parse = reporter.fastest["BM_ParseRecords"];
  const double select = reporter.fastest["BM_SelectRecords"];
  std::printf("records: %d, %.0f bytes of JSON each on average\n", kMatches,
              static_cast<double>(world().data_bytes) / kMatches);
  std::printf("page state: %.2f ms per build and document (target: under 50, aim under 16)\n", build);
  // A filter on the command line can leave a benchmark out, so neither ratio is printed unless
  // both divisors have a time. With a build of 12 ms and a parse of 10 ms the first ratio is
  // 1.20x.
  if (parse > 0 && select > 0) {
    std::printf("ratio: a build takes %.2fx the time of parsing every record (target: at most 1.5)\n", build / parse);
    std::printf("ratio: a build takes %.2fx the time of selecting every record\n", build / select);
  }
  benchmark::Shutdown();
  return 0;
}
