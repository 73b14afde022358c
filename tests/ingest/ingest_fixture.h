#pragma once
// The ingest back end against the outside world: the fake backend and the
// fake public match-data service of the shared backend world, a data folder
// of its own with a real app.db, a home folder without a Steam client, the
// ingest state on a manual clock with the store and a tracking state of its
// own, the events it sends (to the listeners of a test handle, which manages
// the state for the command bodies) and the log.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/backend_world.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "ingest/check.h"
#include "ingest/ingest_shared.h"
#include "ingest/sync_state.h"
#include "matches/record_store.h"
#include "matches/tracking.h"
#include "store/app_store.h"
#include "store/history_queries.h"
#include "support/event_recorder.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace qm::ingest::testing {

using qm::testing::eventually;

// Sends to the handle's listeners while the handle lives: the handle manages
// the ingest state, which must not keep the handle alive in turn.
template <typename Payload>
shell::EventSender<Payload> sent_to(const shell::AppHandle& app, const Event<Payload>& event) {
  return shell::EventSender<Payload>(std::weak_ptr<shell::AppHost>(app.host()), event);
}

class IngestTest : public ::testing::Test {
 protected:
  static constexpr AccountId kAccount = 123;

  static void SetUpTestSuite() { qm::testing::BackendWorld::get(); }

  IngestTest() {
    backend().clear();
    service().clear();
    app_.manage(store_);
    app_.manage(shared_);
  }
  ~IngestTest() override { EXPECT_TRUE(eventually([&] { return !shared_->sync_running.load(); })); }

  static qm::testing::FakeHttpServer& backend() { return qm::testing::BackendWorld::get().backend; }
  static qm::testing::FakeHttpServer& service() { return qm::testing::BackendWorld::get().match_data; }
  static std::string ids_path(AccountId account) { return "/api/rarivuzaz/match-ids/" + std::to_string(account); }
  static constexpr const char* kPublicPath = "/v1/matches/metadata";

  std::int64_t now_ms() const { return static_cast<std::int64_t>(clock_.unix_ms()); }

  // The store, a tracking state of the test's own, the scan memory of no
  // reader and the events to the handle.
  IngestWork work_of_test() const {
    return IngestWork{
        .matches = matches::MatchWork{store_, std::make_shared<matches::MatchTracking>(), {},
                                      sent_to(app_, matches::kMatchStatusEvent),
                                      sent_to(app_, matches::kMatchEnrichedEvent)},
        .sync_event = sent_to(app_, kHistorySyncEvent),
        .check_event = sent_to(app_, kIngestCheckEvent),
    };
  }

  void store_record(MatchId id, const std::string& status) {
    ASSERT_TRUE(matches::match_record_store(*store_, Json{{"matchId", std::to_string(id)}, {"status", status}}));
  }
  // Rows of the account's in-game history.
  void history(std::initializer_list<MatchId> ids, std::int32_t match_mode = 0) {
    std::vector<store::InGameHistoryRow> rows;
    for (MatchId id : ids) {
      store::InGameHistoryRow row;
      row.match_id = id;
      row.account_id = kAccount;
      row.match_mode = match_mode;
      rows.push_back(row);
    }
    (void)store::in_game_history_upsert_rows(*store_, rows);
  }
  std::vector<std::string> column(const std::string& sql, const store::Params& params = {}) {
    std::vector<std::string> out;
    auto rows = store_->query(sql, params);
    if (!rows) return {"<error>"};
    for (const auto& row : *rows) {
      if (const std::string* text = row[0].text()) out.push_back(*text);
      else out.push_back(std::to_string(row[0].integer().value_or(-1)));
    }
    return out;
  }
  std::vector<Json> events(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& event : recorder_.events())
      if (event.name == name) out.push_back(event.payload);
    return out;
  }

  test::TempDir dir_;
  test::ScopedEnv local_{"LOCALAPPDATA", dir_.path().string()};
  test::ScopedEnv home_{"HOME", dir_.path().string()};
  std::shared_ptr<store::AppStore> store_ = store::app_store_open();
  ManualClock clock_;
  shell::AppHandle app_ = test::test_app_handle();
  std::shared_ptr<IngestShared> shared_ = std::make_shared<IngestShared>(work_of_test(), clock_);
  test::EventRecorder recorder_{app_, {"history_sync", "match_status", "ingest_check"}};
  qm::testing::LogCapture log_;
};

}  // namespace qm::ingest::testing
