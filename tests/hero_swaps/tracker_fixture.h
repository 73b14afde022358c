/*
 * Gives tests a ready store and log, plus a compact way to describe a live match. A test calls
 * snapshot() with its players and passes the result to the tracker it checks, then reads what was
 * stored through setting(). The store, clock and log capture are members of the test class, so
 * gtest builds a new set for each test.
 */
#pragma once
// The hero trackers under test: a data folder of its own with a real
// app.db, a manual clock, the log, and live snapshots built from a line per
// player.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/log_capture.h"
#include "reader/roster/live_snapshot.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "util/time.h"

namespace qm::trackers::testing {

struct Player {
  std::string steam_id;
  std::int32_t hero_id = 0;
  std::int32_t slot = 0;
  std::int32_t team = 2;
  std::uint32_t build_id = 0;
};

// Marks the snapshot as in a match and leaves the clock unset unless one is given. A snapshot for
// an idle client needs in_match changed afterwards.
inline reader::LiveSnapshot snapshot(std::string phase, std::string match_mode, std::vector<Player> players,
                                     std::string match_id = "555", std::string game_mode = "Normal",
                                     std::optional<float> clock = std::nullopt) {
  reader::LiveSnapshot s;
  s.in_match = true;
  s.match_state.match_id = std::move(match_id);
  s.match_state.game_phase = std::move(phase);
  s.match_state.match_mode = std::move(match_mode);
  s.match_state.game_mode = std::move(game_mode);
  s.match_state.clock = clock;
  for (const Player& p : players) {
    reader::LivePlayer& live = s.players.emplace_back();
    live.steam_id = p.steam_id;
    live.hero_id = p.hero_id;
    live.slot = p.slot;
    live.team = p.team;
    live.hero_build_id = p.build_id;
  }
  return s;
}

class TrackerTest : public ::testing::Test {
 protected:
  std::optional<std::string> setting(std::string_view key) { return store::settings_get(*store_, key); }

  // Members are built from the top down: the folder must exist before LOCALAPPDATA names it, and
  // the variable must be set before the store opens.
  qm::test::TempDir dir_;
  qm::test::ScopedEnv local_{"LOCALAPPDATA", dir_.path().string()};
  std::shared_ptr<store::AppStore> store_ = store::app_store_open();
  ManualClock clock_;
  qm::testing::LogCapture log_;
};

}  // namespace qm::trackers::testing
