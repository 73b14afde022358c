// Storing an account's backend id list of 100,000 ids (20 pages of 5000)
// in app.db, against a plain sqlite3 loop that inserts the same rows with
// one prepared statement in one transaction, in the same run. Prints the
// ratio (target: at most 1.3) and how long a settings_get on another
// thread waits while the list is written (target: at most 20 ms).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ingest/id_lists.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/fastest_runs.h"
#include "support/scoped_env.h"
#include "support/store_world.h"

namespace {

constexpr qm::ingest::AccountId kAccount = 123;
constexpr std::size_t kIds = 100'000;

struct World : qm::bench::StoreWorld {
  std::vector<std::string> pages;  // the backend's replies
  std::vector<qm::ingest::MatchId> ids;
  sqlite3* raw = nullptr;

  World() {
    for (std::size_t page = 0; page < kIds / 5000; ++page) {
      qm::Json list = qm::Json::array();
      for (std::size_t i = 0; i < 5000; ++i) list.push_back(40'000'000'000ULL - page * 5000 - i);
      pages.push_back(qm::json_dump(qm::Json{{"matchIds", list}, {"truncated", page + 1 < kIds / 5000}}));
    }
    for (const std::string& page : pages) {
      auto read = qm::ingest::backend_id_page_read(page).value();
      ids.insert(ids.end(), read.ids.begin(), read.ids.end());
    }
    qm::ingest::sort_ids_descending(ids);
    sqlite3_open_v2(qm::store::app_db_path().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_exec(raw, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  }
  void clear() { (void)store->exec("DELETE FROM ingest_backend_ids"); }
};

World& world() {
  static World w;
  return w;
}

void BM_StoreThroughIdSync(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    w.clear();
    state.ResumeTiming();
    auto added = qm::ingest::backend_ids_store(*w.store, kAccount, w.ids, 1'700'000'000'000);
    if (added != kIds) state.SkipWithError("the id sync did not add every id");
  }
}
BENCHMARK(BM_StoreThroughIdSync)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// The same, with the 20 replies read as the sync reads them.
void BM_ReadPagesAndStore(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    w.clear();
    state.ResumeTiming();
    std::vector<qm::ingest::MatchId> ids;
    for (const std::string& page : w.pages) {
      auto read = qm::ingest::backend_id_page_read(page).value();
      ids.insert(ids.end(), read.ids.begin(), read.ids.end());
    }
    qm::ingest::sort_ids_descending(ids);
    benchmark::DoNotOptimize(qm::ingest::backend_ids_store(*w.store, kAccount, ids, 1'700'000'000'000));
  }
}
BENCHMARK(BM_ReadPagesAndStore)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// The reference: one prepared statement, one transaction, nothing else.
void BM_PlainSqliteLoop(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    w.clear();
    state.ResumeTiming();
    sqlite3_stmt* insert = nullptr;
    sqlite3_exec(w.raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(w.raw,
                       "INSERT INTO ingest_backend_ids (match_id, account_id, synced_at) VALUES (?1, ?2, ?3)\n"
                       "ON CONFLICT(account_id, match_id) DO NOTHING",
                       -1, &insert, nullptr);
    for (qm::ingest::MatchId id : w.ids) {
      const std::string text = std::to_string(id);
      sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, "123", 3, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 3, 1'700'000'000'000);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(w.raw, "COMMIT", nullptr, nullptr, nullptr);
  }
}
BENCHMARK(BM_PlainSqliteLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// The longest settings_get on another thread while one list is written,
// and, as the reference, while the same time passes with nothing written:
// on a loaded machine a thread can wait for a processor as long as for the
// store. Each is the least of three runs' longest waits.
struct Waits {
  double writing = 0;
  double idle = 0;
};

double longest_wait(const std::function<void()>& meanwhile) {
  World& w = world();
  std::atomic<bool> done{false};
  double longest = 0;
  std::thread reader([&] {
    while (!done) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(qm::store::settings_get(*w.store, "preferences"));
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  meanwhile();
  done = true;
  reader.join();
  return longest;
}

Waits settings_waits() {
  World& w = world();
  Waits least{1e9, 1e9};
  for (int run = 0; run < 3; ++run) {
    w.clear();
    auto start = std::chrono::steady_clock::now();
    least.writing = std::min(least.writing, longest_wait([&] {
      (void)qm::ingest::backend_ids_store(*w.store, kAccount, w.ids, 1'700'000'000'000);
    }));
    const auto took = std::chrono::steady_clock::now() - start;
    least.idle = std::min(least.idle, longest_wait([&] { std::this_thread::sleep_for(took); }));
  }
  return least;
}

}  // namespace

int main(int argc, char** argv) {
  world();
  qm::bench::initialize_interleaved(argc, argv);
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double reference = reporter.fastest["BM_PlainSqliteLoop"];
  if (reference > 0) {
    std::printf("ratio: storing %zu backend ids takes %.2fx the time of a plain sqlite3 insert loop (target: at most 1.3)\n",
                kIds, reporter.fastest["BM_StoreThroughIdSync"] / reference);
    std::printf("ratio: reading the 20 pages and storing them takes %.2fx the plain loop\n",
                reporter.fastest["BM_ReadPagesAndStore"] / reference);
  }
  const Waits waits = settings_waits();
  std::printf("a concurrent settings_get waits up to %.1f ms while the list is written (target: at most 20); "
              "%.1f ms while nothing is written\n",
              waits.writing, waits.idle);
  benchmark::Shutdown();
  return 0;
}
