#pragma once
// A real app.db of its own with crafted match records, an application handle
// that manages it, and fixed clocks at UTC dates the tests name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "matches/record_store.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "util/json.h"
#include "util/time.h"

namespace qm::quests::testing {

constexpr std::int64_t kHourMs = 3'600'000;

// Milliseconds of a UTC date and hour, through the standard library's own
// calendar rather than the one under test.
inline std::int64_t utc_ms(int year, unsigned month, unsigned day, std::int64_t hour = 0) {
  using namespace std::chrono;
  auto days = sys_days{std::chrono::year{year} / month / day}.time_since_epoch().count();
  return static_cast<std::int64_t>(days) * 86'400'000 + hour * kHourMs;
}

// A match record as the match tracker writes it; `summary` fields merge in.
inline Json match_record(const std::string& id, std::int64_t stored_at, Json summary, std::int64_t game_mode = 1,
                         Json amber_won = true) {
  Json record = Json::object();
  record["matchId"] = id;
  record["storedAt"] = stored_at;
  record["gameMode"] = game_mode;
  if (!amber_won.is_null()) record["amberHandWon"] = amber_won;
  record["matchDuration"] = 1800;
  record["summary"] = std::move(summary);
  return record;
}

class QuestStoreTest : public ::testing::Test {
 protected:
  QuestStoreTest() { app_.manage(store_); }

  void store(const Json& record) { ASSERT_EQ(matches::match_record_store(*store_, record), Result<bool>(true)); }
  void sign_in(const std::string& account) { ASSERT_TRUE(store::settings_set(*store_, store::kSteamAccountIdKey, account)); }

  test::TempDir dir_;
  std::shared_ptr<store::AppStore> store_ = store::app_store_open_at(dir_ / "app.db");
  shell::AppHandle app_ = test::test_app_handle();
};

}  // namespace qm::quests::testing
