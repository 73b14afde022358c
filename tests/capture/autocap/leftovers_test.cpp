// What a run killed in the middle of its clip work leaves behind, and the
// next start's sweep of it: the test's own program is killed with SIGKILL
// while it settles the last run's leftovers and saves highlights from a
// real recording, round after round, each next start running the sweep on
// the same data folder and clips.db as the program does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "capture/clip_store_fixture.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/ffmpeg/mp4_facts.h"
#include "capture/ffmpeg/probe.h"
#include "capture/manager.h"
#include "capture/store/clip_rows.h"
#include "capture/triggers/capture_leftovers.h"
#include "capture/triggers/clip_name.h"
#include "capture/triggers/highlight_clip_save.h"
#include "capture/triggers/match_listing.h"
#include "fixtures/eventually.h"
#include "platform/child_process.h"
#include "prepared_recording.h"
#include "support/test_host.h"

namespace qm::capture::testing {
namespace {
using namespace std::chrono_literals;

constexpr const char* kChildVariable = "QM_LEFTOVERS_CHILD";
constexpr const char* kSinceVariable = "QM_LEFTOVERS_SINCE";

std::uint64_t now_ms() { return system_clock().unix_ms(); }

HighlightWindow kill_window(double at) {
  HighlightWindow window;
  window.events = {{"kill", at}};
  window.anchor = at;
  window.pre = 1.0;
  window.end = at + 1.5;
  return window;
}

// A run that gets killed: it starts as the program starts, settling what
// the last run left, then saves highlights of the recording until it is
// killed. It is disabled in the binary's own run, where it has none.
TEST(LeftoversChild, DISABLED_SavesUntilKilled) {
  const char* recording = std::getenv(kChildVariable);
  const char* since = std::getenv(kSinceVariable);
  ASSERT_TRUE(recording && since) << "runs only as the child of a leftovers test, which names the recording";
  auto manager = std::make_shared<CaptureManager>();
  manager->clip_store = clip_store_open();
  const ClipSaving saving{.clips = clip_index_of(manager)};
  const std::uint64_t started = now_ms();
  capture_leftovers_sweep({}, *manager->clip_store, UncleanRun{std::stoull(since), started}, started);
  for (int n = 0;; ++n) (void)highlight_clip_save(saving, recording, kill_window(1.0 + (n % 3) * 0.5), "77", 7, {}, {});
}

class LeftoversTest : public OpenClipStoreTest {
 protected:
  LeftoversTest() {
    auto manager = std::make_shared<CaptureManager>();
    manager->clip_store = store_;
    saving_.clips = clip_index_of(manager);
  }
  void sweep(std::optional<UncleanRun> unclean) {
    capture_leftovers_sweep([this](const ClipRecord& clip) { app_.emit(kClipSavedEvent, clip); }, *store_, unclean,
                            now_ms() + 1);
  }
  fs::path clips_dir() const { return capture_dir() / "clips"; }
  fs::path matches_dir() const { return capture_dir() / "matches"; }
  std::vector<ClipRecord> rows() { return clip_rows_query(*store_, "ORDER BY id ASC").value(); }

  shell::AppHandle app_ = qm::test::test_app_handle();
  ClipSaving saving_{.clip_saved = shell::EventSender(app_, kClipSavedEvent)};
};

TEST_F(LeftoversTest, TenKilledRunsLeaveEveryFileOneRowAndNoRecordingListedTwice) {
  const std::uint64_t began = now_ms() - 1000;
  const fs::path source = root_ / "source.mp4";
  write_file(source, prepared_recording_bytes());
  std::mt19937 random(134);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // The match this round's run was recording when the one before ended.
    write_file(matches_dir() / fmt::format("rec_{}.mp4", 900 + round), prepared_recording_bytes());
    qm::test::ScopedEnv child_mode(kChildVariable, source.string());
    qm::test::ScopedEnv since(kSinceVariable, std::to_string(began));
    auto child = platform::ChildProcess::spawn(
        {{platform::executable_path().string(), "--gtest_filter=LeftoversChild.DISABLED_SavesUntilKilled",
          "--gtest_also_run_disabled_tests"},
         platform::Stdio::Null, platform::Stdio::Null, platform::Stdio::Null});
    ASSERT_TRUE(child) << child.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(60, 700)(random)));
    ::kill(child->pid(), SIGKILL);
    auto status = child->wait();
    ASSERT_TRUE(status && status->signaled && status->code == SIGKILL) << "the run ended before it was killed";
  }
  sweep(UncleanRun{began, now_ms() + 1});

  std::multiset<std::string> named;
  std::map<std::string, int> kinds;
  for (const ClipRecord& row : rows()) {
    named.insert(row.file_path);
    ++kinds[row.event_type];
    // Whole: the length is in its own header.
    EXPECT_GT(mp4_facts_read(row.file_path).duration.value_or(0), 0.5) << row.file_path;
  }
  for (const std::string& path : named) EXPECT_EQ(named.count(path), 1u) << path << " has more than one row";
  for (const std::string& name : files_below(clips_dir())) {
    if (name.starts_with("thumbs/")) continue;
    EXPECT_FALSE(clip_staged_parse(name)) << name << " was left at a stage";
    EXPECT_EQ(named.count((clips_dir() / name).string()), 1u) << name << " has no row";
  }
  // Every round's recording is in the library once, and none is left to be
  // found again.
  EXPECT_EQ(kinds["match"], 10);
  EXPECT_EQ(files_below(matches_dir()), std::vector<std::string>{});
  EXPECT_GT(kinds["kill"] + kinds["highlight"], 0);
}

// Each stage a killed run may leave a clip at, finished once: what was
// being written goes, what was whole gets its row (unless it has one) and
// its name, a recording moved in is listed, and what this run has touched
// since it began is left alone.
TEST_F(LeftoversTest, EachStageAKilledRunLeftIsFinishedOnce) {
  ASSERT_TRUE(highlight_clip_save(saving_, [&] {
    write_file(root_ / "rec.mp4", prepared_recording_bytes());
    return root_ / "rec.mp4";
  }(), kill_window(1.0), "3", 7, {}, {}).kind == ClipSaveOutcome::Kind::Stored);
  const std::string clip_bytes = read_file(rows().at(0).file_path);
  ASSERT_TRUE(store_->exec("DELETE FROM clips"));
  for (const auto& entry : fs::directory_iterator(clips_dir()))
    if (entry.is_regular_file()) fs::remove(entry.path());
  fs::remove_all(clips_dir() / "thumbs");

  const fs::path dir = clips_dir();
  write_file(dir / ".5-1700000000001.clip.tmp.mp4", "half a clip");
  write_file(dir / ".5-1700000000002.clip.part.mp4", clip_bytes);
  write_file(dir / "thumbs" / "5-1700000000002.jpg", "\xff\xd8\xff");
  write_file(dir / ".5-1700000000003.clip.part.mp4", clip_bytes);
  write_file(dir / "5-1700000000003.mp4", "");
  clip_row_seed(*store_, {{"timestamp", 3}, {"created_at", 3}, {"event_type", "kill"},
                          {"file_path", (dir / "5-1700000000003.mp4").string()}});
  write_file(dir / ".6-1700000000004.match.frag.mp4", prepared_recording_bytes());
  write_file(dir / ".6-1700000000005.match.frag.mp4", prepared_recording_bytes());
  write_file(dir / "6-1700000000005.mp4", clip_bytes);
  clip_row_seed(*store_, {{"timestamp", 5}, {"created_at", 5}, {"event_type", "match"},
                          {"file_path", (dir / "6-1700000000005.mp4").string()}});
  write_file(dir / ".6-1700000000006.match.frag.mp4", prepared_recording_bytes());
  write_file(dir / ".6-1700000000006.match.part.mp4", clip_bytes);
  const std::uint64_t run_started = now_ms() + 1;
  // A file's times come from the kernel's coarse clock, up to a tick behind
  // the one the run's start is read from: this run's file is written until
  // it is dated after the start.
  const fs::path this_runs = dir / ".7-1700000000007.clip.tmp.mp4";
  auto dated_ms = [&] {
    struct stat info{};
    if (::stat(this_runs.c_str(), &info) != 0) return std::uint64_t{0};
    return static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1'000'000;
  };
  while (dated_ms() < run_started) {
    write_file(this_runs, "a save of this run");
    std::this_thread::sleep_for(1ms);
  }

  capture_leftovers_sweep({}, *store_, std::nullopt, run_started);
  EXPECT_EQ(files_below(dir), (std::vector<std::string>{".7-1700000000007.clip.tmp.mp4", "5-1700000000002.mp4",
                                                        "5-1700000000003.mp4", "6-1700000000004.mp4",
                                                        "6-1700000000005.mp4", "6-1700000000006.mp4",
                                                        "thumbs/5-1700000000002.jpg", "thumbs/6-1700000000004.jpg"}));
  std::map<std::string, ClipRecord> by_name;
  for (const ClipRecord& row : rows()) by_name[fs::path(row.file_path).filename().string()] = row;
  ASSERT_EQ(by_name.size(), 5u);
  const ClipRecord& adopted = by_name["5-1700000000002.mp4"];
  EXPECT_EQ(adopted.event_type, "highlight");
  EXPECT_EQ(adopted.match_id, "5");
  EXPECT_EQ(adopted.timestamp, 1700000000002);
  EXPECT_EQ(adopted.thumbnail_path, (dir / "thumbs" / "5-1700000000002.jpg").string());
  EXPECT_NEAR(adopted.duration_s.value(), ffprobe_duration(dir / "5-1700000000002.mp4"), 1e-3);
  EXPECT_EQ(adopted.width, 160);
  EXPECT_EQ(by_name["5-1700000000003.mp4"].event_type, "kill");
  EXPECT_EQ(read_file(dir / "5-1700000000003.mp4"), clip_bytes);
  const ClipRecord& listed = by_name["6-1700000000004.mp4"];
  EXPECT_EQ(listed.event_type, "match");
  EXPECT_EQ(listed.match_id, "6");
  EXPECT_NEAR(listed.duration_s.value(), 4.0, 0.1);
  EXPECT_EQ(by_name["6-1700000000006.mp4"].event_type, "match");
  EXPECT_EQ(read_file(dir / "6-1700000000006.mp4"), clip_bytes);

  // A second start finds nothing more to do.
  log_.clear();
  capture_leftovers_sweep({}, *store_, std::nullopt, now_ms() + 1);
  EXPECT_EQ(rows().size(), 5u);
  EXPECT_EQ(log_.matching(log::Level::Info, "auto-capture:"),
            std::vector<std::string>{"auto-capture: clip file of an unfinished save removed: " +
                                     (dir / ".7-1700000000007.clip.tmp.mp4").string()});
}

TEST_F(LeftoversTest, AnUnfinishedSessionsRecordingIsListedWholeOnce) {
  const std::uint64_t began = now_ms();
  const fs::path recording = matches_dir() / "rec_77.mp4";
  // What a killed recorder leaves: the last fragment cut short.
  const std::string& bytes = prepared_recording_bytes();
  write_file(recording, bytes.substr(0, bytes.size() - bytes.size() / 6));
  write_file(matches_dir() / "rec_manual_1700000000000.mp4", "");
  write_file(matches_dir() / "rec_5.mp4", "an older kept match");
  fs::last_write_time(matches_dir() / "rec_5.mp4", fs::file_time_type::clock::now() - std::chrono::hours(24));
  write_file(clips_dir() / "holiday.mp4", "");
  sweep(UncleanRun{began - 1000, now_ms() + 1});

  EXPECT_FALSE(fs::exists(recording));
  EXPECT_FALSE(fs::exists(matches_dir() / "rec_manual_1700000000000.mp4"));
  EXPECT_EQ(read_file(matches_dir() / "rec_5.mp4"), "an older kept match");
  EXPECT_TRUE(fs::exists(clips_dir() / "holiday.mp4"));
  const std::vector<ClipRecord> listed = rows();
  ASSERT_EQ(listed.size(), 1u);
  const ClipRecord& match = listed[0];
  EXPECT_EQ(match.event_type, "match");
  EXPECT_EQ(match.match_id, "77");
  EXPECT_EQ(fs::path(match.file_path).parent_path(), clips_dir());
  EXPECT_EQ(match.width, 160);
  // Whole: its length is in its movie header, which comes first, as a
  // player that reads only the header needs it.
  const std::string whole = read_file(match.file_path);
  EXPECT_LT(whole.find("moov"), whole.find("mdat"));
  EXPECT_EQ(whole.find("moof"), std::string::npos);
  ASSERT_TRUE(match.duration_s);
  EXPECT_NEAR(*match.duration_s, ffprobe_duration(match.file_path), 1e-3);
  EXPECT_GT(*match.duration_s, 2.5);
  EXPECT_TRUE(log_.matching(log::Level::Warn, "auto-capture:").empty());

  log_.clear();
  sweep(UncleanRun{began - 1000, now_ms() + 1});
  EXPECT_TRUE(log_.matching(log::Level::Info, "auto-capture:").empty());
  EXPECT_EQ(rows().size(), 1u);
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
