// What a run killed in the middle of a clip save leaves behind, and the
// next start's sweep of it: the test's own program is killed with SIGKILL
// while ffmpeg cuts a real recording, then the sweep runs as the next start
// runs it, on the same data folder and clips.db.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include "capture/clip_store_fixture.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/ffmpeg/probe.h"
#include "capture/manager.h"
#include "capture/store/clip_rows.h"
#include "capture/triggers/capture_leftovers.h"
#include "capture/triggers/highlight_clip_save.h"
#include "fixtures/eventually.h"
#include "platform/child_process.h"
#include "prepared_recording.h"
#include "support/test_host.h"

namespace qm::capture::testing {
namespace {
using namespace std::chrono_literals;

constexpr const char* kChildVariable = "QM_LEFTOVERS_CHILD";

std::uint64_t now_ms() { return system_clock().unix_ms(); }

// The run that gets killed: one highlight save of the recording, whose cut
// never ends. It is disabled in the binary's own run, where it has no
// recording.
TEST(LeftoversChild, DISABLED_SavesUntilKilled) {
  const char* recording = std::getenv(kChildVariable);
  ASSERT_NE(recording, nullptr) << "runs only as the child of a leftovers test, which names the recording";
  shell::AppHandle app = qm::test::test_app_handle();
  auto manager = std::make_shared<CaptureManager>();
  manager->clip_store = clip_store_open();
  app.manage(manager);
  HighlightWindow window;
  window.events = {{"kill", 2.0}};
  window.anchor = 2.0;
  window.pre = 1.0;
  window.end = 3.5;
  (void)highlight_clip_save(app, recording, window, "77", 7, "Normal", "Ranked");
  FAIL() << "the cut ended";
}

class LeftoversTest : public OpenClipStoreTest {
 protected:
  LeftoversTest() {
    auto manager = std::make_shared<CaptureManager>();
    manager->clip_store = store_;
    app_.manage(manager);
  }
  void sweep(std::optional<UncleanRun> unclean) {
    capture_leftovers_sweep([this](const ClipRecord& clip) { app_.emit(kClipSavedEvent, clip); }, *store_, unclean);
  }
  fs::path clips_dir() const { return capture_dir() / "clips"; }
  fs::path matches_dir() const { return capture_dir() / "matches"; }
  std::vector<ClipRecord> rows() { return clip_rows_query(*store_, "ORDER BY id ASC").value(); }

  // Runs LeftoversChild.DISABLED_SavesUntilKilled with an ffmpeg whose cut hangs (it writes its pid
  // first), and kills it with SIGKILL once the cut has begun.
  void save_killed_during_the_cut(const fs::path& recording) {
    qm::test::TempDir bin;
    const fs::path cutting = bin / "cutting";
    write_script(bin / "ffmpeg", "case \" $* \" in *\" -c copy \"*) echo $$ > '" + cutting.string() +
                                     ".part'; mv '" + cutting.string() + ".part' '" + cutting.string() +
                                     "'; exec sleep 60;; esac\nexec /usr/bin/ffmpeg \"$@\"\n");
    qm::test::ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    qm::test::ScopedEnv child_mode(kChildVariable, recording.string());
    auto child = platform::ChildProcess::spawn(
        {{platform::executable_path().string(), "--gtest_filter=LeftoversChild.DISABLED_SavesUntilKilled",
          "--gtest_also_run_disabled_tests"},
         platform::Stdio::Null, platform::Stdio::Null, platform::Stdio::Null});
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(qm::testing::eventually([&] { return fs::exists(cutting); })) << "the cut never began";
    ::kill(child->pid(), SIGKILL);
    auto status = child->wait();
    ASSERT_TRUE(status && status->signaled && status->code == SIGKILL);
    // The hanging cut outlived its parent, as a real one would finish.
    ::kill(std::stoi(read_file(cutting)), SIGKILL);
  }

  shell::AppHandle app_ = qm::test::test_app_handle();
};

TEST_F(LeftoversTest, ASaveKilledDuringItsCutLeavesFilesTheNextStartSettles) {
  const std::uint64_t began = now_ms();
  const fs::path recording = matches_dir() / "rec_77.mp4";
  write_file(recording, prepared_recording_bytes());
  save_killed_during_the_cut(recording);
  std::vector<std::string> left = files_below(clips_dir());
  ASSERT_EQ(left.size(), 1u);
  const fs::path claimed = clips_dir() / left[0];
  EXPECT_EQ(fs::file_size(claimed), 0u);
  EXPECT_TRUE(rows().empty());

  // The next start, with more of what such a run may leave: an empty
  // manual recording, a kept match from before that run, and files that
  // are not ours.
  write_file(matches_dir() / "rec_manual_1700000000000.mp4", "");
  write_file(matches_dir() / "rec_5.mp4", "an older kept match");
  fs::last_write_time(matches_dir() / "rec_5.mp4", fs::file_time_type::clock::now() - std::chrono::hours(24));
  write_file(clips_dir() / "holiday.mp4", "");
  write_file(clips_dir() / "12-1700000000000.mp4", "");
  clip_row_seed(*store_, {{"timestamp", 1}, {"created_at", 1}, {"event_type", "kill"},
                          {"file_path", (clips_dir() / "12-1700000000000.mp4").string()}});
  sweep(UncleanRun{began - 1000, now_ms() + 1});

  EXPECT_FALSE(fs::exists(claimed));
  EXPECT_FALSE(fs::exists(recording));
  EXPECT_FALSE(fs::exists(matches_dir() / "rec_manual_1700000000000.mp4"));
  EXPECT_EQ(read_file(matches_dir() / "rec_5.mp4"), "an older kept match");
  EXPECT_TRUE(fs::exists(clips_dir() / "holiday.mp4"));
  EXPECT_TRUE(fs::exists(clips_dir() / "12-1700000000000.mp4"));

  const std::vector<ClipRecord> listed = rows();
  ASSERT_EQ(listed.size(), 2u);
  const ClipRecord& match = listed[1];
  EXPECT_EQ(match.event_type, "match");
  EXPECT_EQ(match.match_id, "77");
  EXPECT_EQ(fs::path(match.file_path).parent_path(), clips_dir());
  EXPECT_EQ(read_file(match.file_path), prepared_recording_bytes());
  EXPECT_EQ(match.duration_s, media_duration_probe(match.file_path));
  EXPECT_EQ(match.width, 160);

  // Once each, in the order the folders list them.
  std::vector<std::string> logged = log_.matching(log::Level::Info, "auto-capture:");
  std::ranges::sort(logged);
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "auto-capture: empty clip file of an unfinished save removed: " + claimed.string(),
                        "auto-capture: empty recording of an unfinished session removed: " +
                            (matches_dir() / "rec_manual_1700000000000.mp4").string(),
                        "auto-capture: recording of an unfinished session kept and listed → " + match.file_path}));
  EXPECT_TRUE(log_.matching(log::Level::Warn, "auto-capture:").empty());
  // A second start finds nothing more to say.
  log_.clear();
  sweep(UncleanRun{began - 1000, now_ms() + 1});
  EXPECT_TRUE(log_.matching(log::Level::Info, "auto-capture:").empty());
  EXPECT_EQ(rows().size(), 2u);
}

// Clips and reels a killed run was writing when it ended: unreadable ones
// of ours, written in that run and named by no row, go; what reads, what
// is older, what a row names and what is not ours stays.
TEST_F(LeftoversTest, HalfWrittenClipsAndReelsOfAKilledRunGo) {
  const fs::path exported = capture_dir() / "exported";
  const std::string partial = "ftyp then mdat, and no index";
  write_file(clips_dir() / "77-1700000000000.mp4", partial);
  write_file(clips_dir() / "77-1700000000001.mp4", prepared_recording_bytes());
  write_file(clips_dir() / "77-1700000000002.mp4", partial);
  clip_row_seed(*store_, {{"timestamp", 1}, {"created_at", 1}, {"event_type", "kill"},
                          {"file_path", (clips_dir() / "77-1700000000002.mp4").string()}});
  write_file(clips_dir() / "holiday.mp4", partial);
  write_file(clips_dir() / "77-1600000000000.mp4", partial);
  fs::last_write_time(clips_dir() / "77-1600000000000.mp4", fs::file_time_type::clock::now() - std::chrono::hours(24));
  write_file(exported / "my reel.mp4", partial);
  write_file(exported / "finished reel.mp4", prepared_recording_bytes());
  const std::uint64_t began = now_ms() - 60'000;

  sweep(UncleanRun{began, now_ms() + 1});
  EXPECT_FALSE(fs::exists(clips_dir() / "77-1700000000000.mp4"));
  EXPECT_FALSE(fs::exists(exported / "my reel.mp4"));
  for (const fs::path& kept : {clips_dir() / "77-1700000000001.mp4", clips_dir() / "77-1700000000002.mp4",
                               clips_dir() / "holiday.mp4", clips_dir() / "77-1600000000000.mp4",
                               exported / "finished reel.mp4"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  std::vector<std::string> removed = log_.matching(log::Level::Info, "auto-capture: unfinished file");
  std::ranges::sort(removed);
  EXPECT_EQ(removed, (std::vector<std::string>{
                         "auto-capture: unfinished file of a run that ended removed: " +
                             (clips_dir() / "77-1700000000000.mp4").string(),
                         "auto-capture: unfinished file of a run that ended removed: " + (exported / "my reel.mp4").string()}));
  EXPECT_EQ(log_.matching(log::Level::Warn, "auto-capture:"),
            (std::vector<std::string>{"auto-capture: file of an unfinished run without a row kept: " +
                                      (clips_dir() / "77-1700000000001.mp4").string()}));
  // After a clean end nothing of the kind is looked for.
  write_file(exported / "my reel.mp4", partial);
  sweep(std::nullopt);
  EXPECT_TRUE(fs::exists(exported / "my reel.mp4"));
}

TEST_F(LeftoversTest, AfterACleanEndOnlyEmptyClaimedClipsGo) {
  write_file(matches_dir() / "rec_9.mp4", "");
  write_file(clips_dir() / "unknown-1700000000000-2.mp4", "");
  sweep(std::nullopt);
  EXPECT_TRUE(fs::exists(matches_dir() / "rec_9.mp4"));
  EXPECT_FALSE(fs::exists(clips_dir() / "unknown-1700000000000-2.mp4"));
}

}  // namespace
}  // namespace qm::capture::testing
