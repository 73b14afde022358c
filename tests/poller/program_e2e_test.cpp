// The program as users run it, beside a running fake game: its session log
// shows the attach, the live reads, and the detach once the game is killed;
// with presence on, a Discord listening beside it shows the match.
// The test desktop gives it a process-id space of its own, so the program
// can only find this test's game.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fake_game/fake_game.h"
#include "fixtures/fake_discord.h"
#include "fake_game/live_match.h"
#include "platform/proc_info.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"
#include "support/session_logs.h"
#include "support/environment.h"
#include "support/program_child.h"

#ifndef QM_PROGRAM
#error "QM_PROGRAM names the program under test"
#endif

namespace qm::poller::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qm::test::ScopedEnv;
using qm::test::TempDir;

std::size_t game_processes() { return platform::processes_named(platform::process_list(), "deadlock.exe").size(); }

class ProgramBesideGame : public ::testing::Test {
 protected:
  ProgramBesideGame()
      : data_env_("LOCALAPPDATA", data_.path().string()),
        level_env_("QUILLMARSH_LOG", std::string("debug")),
        discord_env_("TMPDIR", discord_dir_.path().string()) {}
  ~ProgramBesideGame() override {
    qm::test::program_kill(program_);
  }

  void start_program() { program_ = qm::test::program_start_hidden(QM_PROGRAM, data_.path() / "program.out"); }


  std::string logs() const { return qm::test::session_logs(data_.path()); }
  std::size_t count(const std::string& text) const { return qm::test::occurrences(logs(), text); }
  bool wait_count(const std::string& text, std::size_t at_least, std::chrono::seconds timeout = 60s) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (count(text) >= at_least) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // The position of `text` after `from` in the log, or npos.
  std::size_t find_after(const std::string& text, std::size_t from) const { return logs().find(text, from); }

  TempDir data_;
  TempDir discord_dir_;
  ScopedEnv data_env_;
  ScopedEnv level_env_;
  ScopedEnv discord_env_;  // where the program looks for Discord's socket
  pid_t program_ = -1;
};

TEST_F(ProgramBesideGame, AttachesReadsAndDetachesWhenTheGameIsKilled) {
  if (game_processes() > 0)
    QM_NEEDS("a process-id space of its own") << "another game process is running beside the test";
  auto started = fake_game::FakeGame::start(fake_game::live_match());
  ASSERT_TRUE(started) << started.error();
  std::optional<fake_game::FakeGame> game(std::move(*started));
  {
    auto store = store::app_store_open_at(store::app_db_path());
    ASSERT_TRUE(store::preferences_set(*store, Json{{"social", {{"discordRichPresence", true}}}}));
  }
  qm::testing::FakeDiscord discord(discord_dir_.path() / "discord-ipc-0");

  start_program();
  ASSERT_TRUE(wait_count("schema resolved", 1)) << logs();
  const std::string attach_log = logs();
  for (const char* line : {"found deadlock.exe", "located client.dll", "game build id"})
    EXPECT_NE(attach_log.find(line), std::string::npos) << line;
  // Live reads go on pass after pass.
  EXPECT_TRUE(wait_count("timed path=\"tick_live\"", 2, 30s)) << logs();
  // The match's roster is logged once while it stays the same; Ann, the
  // local player, is among its humans.
  const std::string roster = "live roster: phase=GameInProgress mode=";
  ASSERT_TRUE(wait_count(roster, 1, 30s)) << logs();
  {
    const std::string text = logs();
    const std::size_t at = text.find(roster);
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find("humans=["), std::string::npos) << line;
    EXPECT_NE(line.find("76561197960266730"), std::string::npos) << line;
  }
  // The street brawl, seen from the local player's side, set once however
  // many passes follow.
  ASSERT_TRUE(discord.wait_frames(2, 30s));
  EXPECT_TRUE(wait_count("timed path=\"tick_live\"", count("timed path=\"tick_live\"") + 2, 30s));
  auto frames = discord.frames();
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].opcode, 0U);
  EXPECT_EQ(frames[1].json["args"]["activity"]["details"], "Street Brawl (3-5)") << json_dump(frames[1].json);
  EXPECT_EQ(count(roster), 1U) << logs();

  ::kill(game->pid(), SIGKILL);
  game.reset();  // reaps it

  ASSERT_TRUE(wait_count("not attached: deadlock.exe process not found", 1, 30s)) << logs();
  const std::size_t failed = find_after("tick read failed, detaching: ", 0);
  ASSERT_NE(failed, std::string::npos);
  const std::size_t gone = find_after("game process gone after the failed read (routine exit)", failed);
  EXPECT_NE(gone, std::string::npos);
  EXPECT_NE(find_after("not attached: deadlock.exe process not found", failed), std::string::npos);
  // The match's analysis is written once the game has gone.
  const fs::path analysis =
      data_.path() / "quillmarsh-companion" / "enriched" / ("enriched_" + std::to_string(fake_game::kLiveMatchId) + ".json");
  EXPECT_TRUE(wait_count("enriched match written → ", 1, 30s)) << logs();
  EXPECT_TRUE(fs::exists(analysis)) << analysis;
}

}  // namespace
}  // namespace qm::poller::test
