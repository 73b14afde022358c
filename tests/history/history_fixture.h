/*
 * Sets up what a history test needs and records what the code under test sends. Tests put evidence
 * in with insert_played() and insert_backend_ids(), script the fake service's replies, and run the
 * harvest through work_, which ties the store, the manager and the progress sender together.
 * Progress events arrive as text through the sender's callback and are read back with
 * progress_events(). A mutex guards the recorded texts, because the worker test sends from another
 * thread.
 */
#pragma once
// The harvest's world: a data folder with a real app.db, the fake public
// match-data service of the shared backend world, a manual clock, the
// managed HistoryManager and a recorder of `history_progress`.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/backend_world.h"
#include "fixtures/log_capture.h"
#include "history/harvest_state.h"
#include "history/history_work.h"
#include "history/manager.h"
#include "history/progress.h"
#include "store/app_store.h"
#include "store/history_queries.h"
#include "store/settings.h"
#include "shell_interface/event_sender.h"
#include "support/scoped_env.h"

namespace qm::history::testing {

class HistoryTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kAccount = 77;

  // Fetches the shared backend world before the first test, so its startup is not part of a test.
  static void SetUpTestSuite() { qm::testing::BackendWorld::get(); }
  HistoryTest() {
    // The service is shared between tests, so replies and requests of an earlier test must be
    // dropped first.
    service().clear();
  }

  static qm::testing::FakeHttpServer& service() { return qm::testing::BackendWorld::get().match_data; }
  static std::string bootstrap_path(std::uint32_t account) {
    return "/v1/players/" + std::to_string(account) + "/match-history";
  }

  // A failed ASSERT leaves only this helper. The calling test goes on, though it is already marked
  // as failed.
  void set(const std::string& key, const std::string& value) { ASSERT_TRUE(store::settings_set(*store_, key, value)); }
  std::optional<std::string> setting(const std::string& key) { return store::settings_get(*store_, key); }

  static store::InGameHistoryRow history_row(std::uint64_t match_id, std::int32_t hero, std::int32_t kills,
                                             std::int32_t deaths, std::int32_t assists,
                                             std::uint32_t account = kAccount) {
    store::InGameHistoryRow row;
    row.match_id = match_id;
    row.account_id = account;
    row.hero_id = hero;
    row.kills = kills;
    row.deaths = deaths;
    row.assists = assists;
    return row;
  }
  // A row the program wrote at a match's end.
  void insert_played(std::uint64_t match_id, std::int32_t hero, std::int32_t kills, std::int32_t deaths,
                     std::int32_t assists, std::uint32_t account = kAccount) {
    store::InGameHistoryRow row = history_row(match_id, hero, kills, deaths, assists, account);
    // The source sets this row apart from harvested ones. Matches stored this way serve as
    // evidence of what the account played.
    row.source = "played";
    store::in_game_history_upsert_rows(*store_, {row});
  }
  void insert_backend_ids(std::uint64_t first, std::uint64_t count, std::uint32_t account = kAccount) {
    for (std::uint64_t id = first; id < first + count; ++id)
      ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids (match_id, account_id, synced_at) VALUES (?1, ?2, 0)",
                               {std::to_string(id), std::to_string(account)}));
  }
  std::vector<std::string> progress_events() const {
    std::vector<std::string> out;
    std::lock_guard lock(progress_mutex_);
    // Parsing and dumping again gives each event one uniform spelling, so tests can search for a
    // fragment without depending on spacing.
    for (const std::string& text : progress_texts_) out.push_back(json_dump(Json::parse(text)));
    return out;
  }

  // The order of these members matters. The folder comes before the variable that names it, the
  // variable before the store that opens under it, and the store, manager and sender before work_,
  // which is built from them.
  test::TempDir dir_;
  test::ScopedEnv local_{"LOCALAPPDATA", dir_.path().string()};
  std::shared_ptr<store::AppStore> store_ = store::app_store_open();
  std::shared_ptr<HistoryManager> manager_ = history_manager_new();
  // Mutable so that the const reader progress_events() can lock it.
  mutable std::mutex progress_mutex_;
  std::vector<std::string> progress_texts_;
  // The callback captures this fixture, so nothing may send progress after the test object is
  // gone. A test that starts a worker has to join it first.
  shell::EventSender<HistoryProgress> progress_sender_{[this](std::string_view, std::string_view text) {
                                                         std::lock_guard lock(progress_mutex_);
                                                         progress_texts_.emplace_back(text);
                                                       },
                                                       kHistoryProgressEvent};
  HistoryWork work_{.store = store_, .manager = manager_, .progress_event = progress_sender_};
  ManualClock clock_;
  qm::testing::LogCapture log_;
};

}  // namespace qm::history::testing
