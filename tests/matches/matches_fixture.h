#pragma once
// A data folder of its own with a real app.db, an application handle that
// manages it, and a recorder of match_status on the application's listeners.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "matches/match_work_from_handle.h"
#include "store/app_store.h"
#include "support/event_recorder.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace qm::matches::testing {

class MatchesTest : public ::testing::Test {
 protected:
  MatchesTest() { app_.manage(store_); }

  // A row written by hand, as an older program or a damaged disk left it.
  void insert_raw(const std::string& match_id, const std::string& data, std::optional<std::int64_t> stored_at = {},
                  std::optional<std::string> status = {}, std::optional<std::string> account = {}) {
    ASSERT_TRUE(store_->exec("INSERT INTO match_history (match_id, stored_at, status, local_player_account_id, data) "
                             "VALUES (?1, ?2, ?3, ?4, ?5)",
                             {match_id, stored_at, status, account, data}));
  }
  void insert_in_game(const std::string& match_id, std::int64_t start_time) {
    ASSERT_TRUE(store_->exec("INSERT INTO in_game_history (match_id, account_id, start_time, source, first_seen_at) "
                             "VALUES (?1, '7', ?2, 'scan', 0)",
                             {match_id, start_time}));
  }
  std::string data_text(const std::string& match_id) {
    auto rows = store_->query("SELECT data FROM match_history WHERE match_id = ?1", {match_id});
    if (!rows || rows->empty() || !(*rows)[0][0].text()) return "<none>";
    return *(*rows)[0][0].text();
  }
  std::int64_t row_count() {
    auto rows = store_->query("SELECT COUNT(*) FROM match_history");
    return rows && !rows->empty() ? (*rows)[0][0].integer().value_or(-1) : -1;
  }

  test::TempDir dir_;
  test::ScopedEnv local_{"LOCALAPPDATA", dir_.path().string()};
  std::shared_ptr<store::AppStore> store_ = store::app_store_open();
  shell::AppHandle app_ = test::test_app_handle();
  test::EventRecorder recorder_{app_, {"match_status"}};
};

}  // namespace qm::matches::testing
