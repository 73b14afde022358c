// The newest match records in recency order, over 10,000 records of about
// 2 KB (half of them with a row in the in-game history), against reading
// the `data` of every row in the same run. Prints the time ratio of each
// (target: at most 3).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <future>
#include <memory>
#include <random>

#include "commands/dispatcher.h"
#include "matches/commands.h"
#include "matches/recency.h"
#include "store/app_store.h"
#include "support/fastest_runs.h"
#include "support/scoped_env.h"
#include "support/store_world.h"
#include "support/test_host.h"

namespace {

constexpr int kRecords = 10'000;

// Each random field draws from the one shared generator, so adding or removing a draw here changes
// every record after it. The formula for stored_at is repeated in World's constructor and has to
// stay the same in both, or the JSON and the stored_at column disagree. Records lie a minute
// apart: i = 1 gives 1,700,000,060,000 ms.
std::string record_text(int i, std::mt19937& rng) {
  auto n = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::int64_t stored_at = 1'700'000'000'000 + std::int64_t{i} * 60'000;
  std::string out = fmt::format(
      R"({{"matchId":"{}","storedAt":{},"matchDuration":{},"status":"{}","localPlayerAccountId":"{}",)"
      R"("spectated":false,"gameMode":1,"matchMode":4,"brawlScore":null,"amberHandWon":{},"clusterId":"{}",)"
      R"("metadataSalt":"{}",)",
      40'000'000 + i, stored_at, n(900, 2400), i % 3 ? "available" : "played", 100'000 + i % 7,
      i % 2 ? "true" : "false", n(100, 999), n(1'000'000, 9'999'999));
  // A third of the records know when they were played; the rest sort by the
  // in-game history or by when they were stored.
  if (i % 3 == 0) out += fmt::format(R"("playedAt":{},)", stored_at - n(0, 3'600'000));
  out += fmt::format(R"("summary":{{"heroId":{},"kills":{},"deaths":{},"assists":{},"netWorth":{},"teamId":{},"items":[)",
                     n(1, 60), n(0, 30), n(0, 20), n(0, 40), n(10'000, 60'000), n(2, 3));
  for (int k = 0; k < 12; ++k) out += fmt::format("{}{}", k ? "," : "", n(100'000'000, 999'999'999));
  out += R"(]},"heroSwaps":[],"swapsResolved":true,"heroBuilds":{"matchMode":4,"players":[)";
  // The nine players with ten items each make up the larger part of the record's text, so these
  // two counts set its size.
  for (int p = 0; p < 9; ++p) {
    out += fmt::format(R"({}{{"accountId":{},"heroId":{},"items":[)", p ? "," : "", n(1, 99'999'999), n(1, 60));
    for (int k = 0; k < 10; ++k) out += fmt::format("{}{}", k ? "," : "", n(100'000'000, 999'999'999));
    out += "]}";
  }
  out += R"(]},"buildsResolved":true,"saltsSent":true,"bansSent":true,"pathsOk":true,"bansOk":false})";
  return out;
}

// The base class is constructed first, so its store already exists when the constructor body hands
// it to the app and fills it.
struct World : qm::bench::StoreWorld {
  qm::shell::AppHandle app = qm::test::test_app_handle();
  qm::commands::CommandTable table;
  std::size_t data_bytes = 0;

  World() {
    // call() passes a command only the table, the app and the invocation, so the store has to be
    // reachable through the app.
    app.manage(store);
    qm::matches::register_match_history_commands(table);
    // The fixed seed gives every run of the same build the same records, so their times can be
    // compared.
    std::mt19937 rng(7);
    // One transaction covers all 15,000 inserts (10,000 records and 5,000 history rows), instead
    // of a commit for each.
    auto filled = store->transaction([&](qm::store::Connection& db) -> qm::Result<int> {
      for (int i = 0; i < kRecords; ++i) {
        std::string data = record_text(i, rng);
        data_bytes += data.size();
        const std::int64_t stored_at = 1'700'000'000'000 + std::int64_t{i} * 60'000;
        TRY(db.exec("INSERT INTO match_history (match_id, local_player_account_id, stored_at, status, data) "
                    "VALUES (?1, ?2, ?3, ?4, ?5)",
                    {std::to_string(40'000'000 + i), std::to_string(100'000 + i % 7), stored_at,
                     i % 3 ? "available" : "played", data}));
        // Even records get a history row under the same match and account ids. Its start_time is
        // in seconds, half an hour before storing: i = 2 gives 1,700,000,120 - 1,800 =
        // 1,699,998,320. Where i is also a multiple of 5, the subtraction leaves 0, so every tenth
        // record has a history row with a zero start time.
        if (i % 2 == 0)
          TRY(db.exec("INSERT INTO in_game_history (match_id, account_id, start_time, source, first_seen_at) "
                      "VALUES (?1, ?2, ?3, 'scan', 0)",
                      {std::to_string(40'000'000 + i), std::to_string(100'000 + i % 7),
                       stored_at / 1000 - (i % 5 == 0 ? stored_at / 1000 : 1800)}));
      }
      return 0;
    });
    // A failed fill does not end the program; the row counts checked in the benchmarks report it
    // as an error there.
    if (!filled) std::fprintf(stderr, "could not fill the store: %s\n", filled.error().c_str());
  }
};

World& world() {
  static World w;
  return w;
}

// One command through the real dispatcher, answered on the pool.
qm::Json call(const std::string& name, qm::Json args) {
  // The callback shares ownership of the promise, so it outlives this function's own reference if
  // set_value is still finishing on the other thread when get() returns.
  auto promise = std::make_shared<std::promise<qm::Json>>();
  auto future = promise->get_future();
  qm::shell::Invocation invocation;
  invocation.command = name;
  invocation.payload = std::move(args);
  invocation.resolver =
      std::make_shared<qm::shell::Resolver>([promise](bool, std::string text) { promise->set_value(qm::json_parse(text).value()); });
  qm::commands::invoke_dispatch(world().table, world().app, invocation);
  invocation.resolver.reset();
  return future.get();
}

// Calls the query directly, so no dispatcher, thread change or JSON parsing is in this time,
// unlike BM_List100.
void BM_SelectRecent500(benchmark::State& state) {
  for (auto _ : state) {
    auto rows = qm::matches::match_history_select_recent(*world().store, 500);
    if (!rows || rows->size() != 500) state.SkipWithError("select_recent did not give 500 rows");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_SelectRecent500)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

void BM_List100(benchmark::State& state) {
  for (auto _ : state) {
    qm::Json rows = call("match_history_list", qm::Json::object());
    if (!rows.is_array() || rows.size() != 100) state.SkipWithError("match_history_list did not give 100 rows");
    benchmark::DoNotOptimize(rows);
  }
}
// Real time is needed because the command is answered on the pool, which the processor time of the
// benchmark's own thread would miss.
BENCHMARK(BM_List100)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// The reference: the text of every row, as a fetch-all reader would start.
void BM_ReadEveryRow(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t rows = 0;
    std::size_t bytes = 0;
    auto read = world().store->query_each("SELECT data FROM match_history", {}, [&](const qm::store::Row& row) {
      // Copying the text into a string makes the reference pay for every byte of each record.
      std::string text = *row[0].text();
      bytes += text.size();
      ++rows;
      return true;
    });
    if (!read || rows != kRecords) state.SkipWithError("could not read every row");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadEveryRow)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Builds and fills the store before any benchmark runs, so the first one to call world() is not
  // timed doing it.
  world();
  qm::bench::initialize_interleaved(argc, argv);
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double reference = reporter.fastest["BM_ReadEveryRow"];
  std::printf("records: %d, %.0f bytes of JSON each on average\n", kRecords,
              static_cast<double>(world().data_bytes) / kRecords);
  // A benchmark filter can leave the reference out; without a time above 0 there is nothing to
  // divide by. With 20 ms for the reference, a query of 30 ms prints 1.50x.
  if (reference > 0) {
    std::printf("ratio: match_history_select_recent(500) takes %.2fx the time of reading every row (target: at most 3)\n",
                reporter.fastest["BM_SelectRecent500"] / reference);
    std::printf("ratio: match_history_list (100) takes %.2fx the time of reading every row (target: at most 3)\n",
                reporter.fastest["BM_List100"] / reference);
  }
  benchmark::Shutdown();
  return 0;
}
