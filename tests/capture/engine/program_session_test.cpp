// The program as users run it, recording beside the fake game with the real
// capture library: a match's recording starts the library, the match's end
// shuts it down (its command thread, renderer and encoders all end), and the
// next match starts it again. The test desktop gives the program a
// process-id space of its own, so it can only find this test's game.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fixtures/eventually.h"
#include "platform/child_process.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/environment.h"
#include "support/program_child.h"
#include "support/scoped_env.h"
#include "support/session_logs.h"
#include "tone_client/tone_client.h"

#ifndef QM_PROGRAM
#error "QM_PROGRAM names the program under test"
#endif
#ifndef QM_FAKE_GAME_SCENARIO
#error "QM_FAKE_GAME_SCENARIO names the fake game's scenario program"
#endif

namespace qm::capture {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRecordingStarted = "auto-capture: recording started";
constexpr const char* kRecordingRemoved = "auto-capture: highlight-only, temp recording removed";

class ProgramRecordingBesideGame : public ::testing::Test {
 protected:
  ProgramRecordingBesideGame() : data_env_("LOCALAPPDATA", data_.path().string()) {}
  ~ProgramRecordingBesideGame() override {
    qm::test::program_kill(program_);
    if (game_) {
      game_->kill();
      (void)game_->wait();
    }
  }

  void start_program() { program_ = qm::test::program_start_hidden(QM_PROGRAM, data_.path() / "program.out"); }


  void start_game() {
    auto game = platform::ChildProcess::spawn({.argv = {QM_FAKE_GAME_SCENARIO, "hideout", "--root",
                                                        (data_.path() / "game").string()},
                                               .in = platform::Stdio::Pipe,
                                               .out = platform::Stdio::Null});
    ASSERT_TRUE(game) << game.error();
    game_.emplace(std::move(*game));
  }

  void step(const std::string& line) { ASSERT_TRUE(game_->write_stdin(line + "\n")) << line; }

  std::string logs() const { return qm::test::session_logs(data_.path()); }
  std::size_t count(const std::string& text) const { return qm::test::occurrences(logs(), text); }
  bool wait_count(const std::string& text, std::size_t at_least, std::chrono::seconds timeout = 60s) const {
    return qm::testing::eventually([&] { return count(text) >= at_least; }, timeout);
  }

  // The program's threads whose names start with one of `prefixes`.
  std::size_t threads_named(std::initializer_list<std::string_view> prefixes) const {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(program_) / "task", ec)) {
      std::ifstream in(task.path() / "comm");
      std::string name;
      std::getline(in, name);
      for (std::string_view prefix : prefixes)
        if (name.starts_with(prefix)) {
          ++n;
          break;
        }
    }
    return n;
  }
  // The capture library's command thread and every thread the library
  // starts from it (they take its name), its video and audio threads, and
  // the session's own picture grab where the renderer is software.
  std::size_t library_threads() const {
    return threads_named({"obs-runtime", "libobs", "video-io", "audio-io", "capture-frames"});
  }
  // The software renderer's threads: the library's own, and those of
  // whatever else in the program draws through GL.
  std::size_t renderer_threads() const { return threads_named({"llvmpipe"}); }

  qm::test::TempDir data_;
  qm::test::ScopedEnv data_env_;
  pid_t program_ = -1;
  std::optional<platform::ChildProcess> game_;
};

TEST_F(ProgramRecordingBesideGame, EachMatchStartsTheLibraryAndItsEndShutsItDown) {
  if (!qm::testing::audio_harness_running()) QM_NEEDS("the audio server") << qm::testing::kNoAudioHarness;
  {
    auto store = store::app_store_open_at(store::app_db_path());
    ASSERT_TRUE(store::preferences_set(*store, Json{{"highlights", {{"enabled", true}}}}));
  }
  start_game();
  start_program();
  ASSERT_TRUE(wait_count("schema resolved", 1)) << logs();
  EXPECT_EQ(library_threads(), 0U);
  const std::size_t renderers_before = renderer_threads();

  for (std::size_t match = 1; match <= 2; ++match) {
    SCOPED_TRACE(match);
    step("phase match");
    ASSERT_TRUE(wait_count(kRecordingStarted, match)) << logs();
    EXPECT_GT(library_threads(), 0U);
    EXPECT_GT(renderer_threads(), renderers_before);
    step("phase post-game");
    ASSERT_TRUE(wait_count(kRecordingRemoved, match)) << logs();
    // Nothing of the library runs once the recording has ended.
    EXPECT_TRUE(qm::testing::eventually(
        [&] { return library_threads() == 0 && renderer_threads() == renderers_before; }, 30s))
        << library_threads() << " library threads and " << renderer_threads() << " renderer threads left ("
        << renderers_before << " before the match)";
    step("phase hideout");
  }
  EXPECT_EQ(count("capture: continuous recording started"), 2U) << logs();
}

}  // namespace
}  // namespace qm::capture
