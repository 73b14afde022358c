// A scripted match over the fake engine, which records a real fragmented
// MP4, with the real ffmpeg cutting its clips into a real clips.db: a window
// saved during the match, the timeline stored at the finish, the remaining
// windows saved in order, then the full-match file kept or deleted.
#include <gtest/gtest.h>

#include "autocap_fixture.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/ffmpeg/probe.h"
#include "capture/store/clip_rows.h"
#include "prepared_recording.h"

namespace qm::capture::testing {
namespace {

using log::Level;

// Each test sets the preferences with highlights(), starts a recording and then moves a scripted
// clock with at(), which feeds one tick of live events per step. Ticks hand work to background
// workers, so a test waits for workers_idle() before it reads clip rows, the timeline, files or
// log lines. play_match() is the script shared by the two tests of an ordinary finish; the others
// play shorter matches of their own. Row order by id stands for save order throughout, which is
// how the tests see what was saved first.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

class MatchFinishTest : public AutoCaptureTest {
 protected:
  // Set before any test body runs, so the bytes are in place by the time record_match() makes the
  // engine write its file.
  MatchFinishTest() { engine_.recording_bytes = prepared_recording_bytes(); }

  // Half a second on each side makes the windows easy to follow: an event at 0.5 s spans 0.0 to
  // 1.0 s. With record_full_match false the recording serves only as the source of the highlights.
  void highlights(bool record_full_match) {
    prefs({{"enabled", true},
           {"smartHighlights", false},
           {"individualClips", true},
           {"preDuration", 0.5},
           {"postDuration", 0.5},
           {"recordFullMatch", record_full_match},
           {"maxMatchQuotaGb", 1}});
  }
  // Takes seconds since the recording began, not a step: at(0.5) followed by at(1.5) advances the
  // clock by 1000 ms. Times within a test must therefore not go backwards, and the clock moves
  // before the tick so the events carry the new time.
  void at(double seconds, std::vector<reader::LiveEvent> events = {}) {
    clock_.advance(Millis(static_cast<std::int64_t>(seconds * 1000)) - elapsed_);
    elapsed_ = Millis(static_cast<std::int64_t>(seconds * 1000));
    tick(live_match(), std::move(events));
  }
  static reader::LiveEvent mine(const char* kind) { return live_event(kind, "31415926", 3); }

  // Five timeline events; the kill's window closes and is saved during the
  // match, the assist's and the ult's are still open at its end.
  void play_match() {
    record_match();
    at(0.5, {mine("kill")});
    // The kill's window ended at 1.0 s, so this tick without events is what closes it.
    at(1.5);
    // A failing ASSERT here leaves only this helper; the calling test still runs on to its own
    // checks.
    ASSERT_TRUE(workers_idle());
    ASSERT_EQ(clip_kinds(), std::vector<std::string>{"kill"});
    // Deaths go into the timeline but yield no clip, so five events give three clips.
    at(2.0, {mine("assist"), mine("death")});
    at(2.2, {mine("ult"), mine("death")});
    // The clock stays at 2.2 s for the end of the match, before the assist's window would close at
    // 2.5 s and the ult's at 2.7 s.
    tick(live_match("31415926", "PostGame"), {live_event("match_end")});
    ASSERT_TRUE(workers_idle());
  }

  std::vector<std::string> clip_kinds() {
    std::vector<std::string> kinds;
    const std::vector<ClipRecord> rows = clip_rows_query(*store_, "ORDER BY id ASC").value();
    for (const ClipRecord& r : rows) kinds.push_back(r.event_type);
    return kinds;
  }
  std::vector<store::Row> timeline_rows() {
    return store_->query("SELECT kind, offset_ms, created_at FROM match_events WHERE match_id = ?1 ORDER BY id",
                         {"31415926"})
        .value();
  }
  fs::path recording() const { return matches_dir() / "rec_31415926.mp4"; }

  Millis elapsed_{0};
};

TEST_F(MatchFinishTest, AKeptMatchStoresItsTimelineSavesTheRestInOrderAndPrunesOldMatches) {
  highlights(true);
  // An old kept match that the new one pushes over the quota.
  write_file(matches_dir() / "rec_1.mp4", "");
  // Growing an empty file gives it the full quota of 1 GiB without writing the data, so the new
  // recording's bytes alone push the total over.
  fs::resize_file(matches_dir() / "rec_1.mp4", kGiB);
  fs::last_write_time(matches_dir() / "rec_1.mp4", fs::file_time_type::clock::now() - std::chrono::hours(24));

  play_match();

  EXPECT_EQ(clip_kinds(), (std::vector<std::string>{"kill", "assist", "ult"}));
  const auto rows = timeline_rows();
  ASSERT_EQ(rows.size(), 5u);
  // Offsets are milliseconds into the recording. Events of one tick share an offset, so only their
  // insertion order keeps the assist ahead of the death at 2000.
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"kill", 500}, {"assist", 2000}, {"death", 2000}, {"ult", 2200}, {"death", 2200}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(*rows[i][0].text(), expected[i].first);
    EXPECT_EQ(rows[i][1].integer(), expected[i].second);
    // The clock has not moved since the match ended, so every row must carry the time of the
    // finish, not that of its event.
    EXPECT_EQ(rows[i][2].integer(), static_cast<std::int64_t>(clock_.unix_ms()));
  }

  EXPECT_TRUE(fs::is_regular_file(recording()));
  EXPECT_EQ(status_texts(), std::vector<Json>{status_text("INFO", "Full match saved: " + recording().string())});
  // The text for the user must not be logged as well; the log has its own wording, checked next.
  EXPECT_EQ(logged("Full match saved: " + recording().string()), 0u);
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: full match kept → " + recording().string()).size(), 1u);
  EXPECT_FALSE(fs::exists(matches_dir() / "rec_1.mp4"));
  // The byte count is exactly the old file's size, so the new recording was not among what was
  // pruned.
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: pruned"),
            std::vector<std::string>{"auto-capture: pruned 1073741824 bytes of old full matches"});
}

TEST_F(MatchFinishTest, AFailingTimelineInsertStoresNoEventAndTheFinishGoesOn) {
  highlights(false);
  // The ult is the fourth of the five events, so three rows have already been accepted when the
  // trigger aborts.
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse_ult BEFORE INSERT ON match_events WHEN NEW.kind = 'ult' "
                           "BEGIN SELECT RAISE(ABORT, 'no ults here'); END"));

  play_match();

  // The kill, assist and death inserted before the refusal must be gone too: the timeline is
  // stored whole or not at all.
  EXPECT_TRUE(timeline_rows().empty());
  EXPECT_EQ(log_.matching(Level::Warn, "auto-capture: match_events persist failed"),
            std::vector<std::string>{"auto-capture: match_events persist failed: no ults here"});
  EXPECT_EQ(clip_kinds(), (std::vector<std::string>{"kill", "assist", "ult"}));
  EXPECT_FALSE(fs::exists(recording()));
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: highlight-only, temp recording removed").size(), 1u);
  EXPECT_TRUE(status_texts().empty());
  // The connection is out of the transaction: the next statement stands.
  ASSERT_TRUE(store_->exec("DROP TRIGGER refuse_ult"));
  EXPECT_TRUE(store_->query("SELECT 1").has_value());
}

TEST_F(MatchFinishTest, TheSavesCutInsideTheProgram) {
  highlights(false);
  record_match();
  qm::test::TempDir bin;
  // The script leaves a trace and then runs ffmpeg by its absolute path, so it cannot find itself
  // again through PATH. The fixture's constructor has already prepared the recording, so that run
  // of ffmpeg leaves no trace here.
  write_script(bin / "ffmpeg", "echo started >> '" + (bin / "runs.log").string() + "'\nexec /usr/bin/ffmpeg \"$@\"\n");
  qm::test::ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  at(0.5, {mine("kill"), mine("assist")});
  at(1.5);  // both windows close here
  ASSERT_TRUE(workers_idle());
  EXPECT_EQ(clip_kinds(), (std::vector<std::string>{"kill", "assist"}));
  // A missing log shows that the two saves started no ffmpeg looked up through PATH.
  EXPECT_FALSE(fs::exists(bin / "runs.log"));
  // The match is still being recorded, so it is ended and its workers awaited before the temporary
  // directory goes away.
  auto_capture_detach(*capture_);
  ASSERT_TRUE(workers_idle());
}

TEST_F(MatchFinishTest, AHighlightOnlyRecordingWhoseHighlightsFailedIsKeptInTheLibrary) {
  highlights(false);
  // Rows of type 'match' are let through, so the highlights fail while the recording itself can
  // still be listed.
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE INSERT ON clips WHEN NEW.event_type != 'match' "
                           "BEGIN SELECT RAISE(ABORT, 'the clips are full'); END"));
  record_match();
  at(0.5, {mine("kill")});
  at(1.5);
  at(2.0, {mine("assist")});
  tick(live_match("31415926", "PostGame"), {live_event("match_end")});
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(fs::exists(recording()));
  EXPECT_TRUE(log_.matching(Level::Info, "auto-capture: highlight-only, temp recording removed").empty());
  // The count spans the whole match: the kill failed while it was running, the assist at its
  // finish.
  EXPECT_EQ(log_.matching(Level::Warn, "could not be saved"),
            std::vector<std::string>{
                "auto-capture: 2 of 2 highlight clip(s) of match 31415926 could not be saved; the recording is kept"});
  const std::vector<ClipRecord> rows = clip_rows_query(*store_, "ORDER BY id ASC").value();
  ASSERT_EQ(rows.size(), 1u);
  const ClipRecord& match = rows[0];
  EXPECT_EQ(match.event_type, "match");
  EXPECT_EQ(match.match_id, "31415926");
  EXPECT_EQ(match.hero_id, 7);
  EXPECT_EQ(match.game_mode, "Normal");
  // The recording is gone from the matches directory because it now lives among the clips, as the
  // one row the trigger allowed.
  EXPECT_EQ(fs::path(match.file_path).parent_path(), capture_dir() / "clips");
  // Rewritten whole, its index first.
  const std::string whole = read_file(match.file_path);
  EXPECT_LT(whole.find("moov"), whole.find("mdat"));
  ASSERT_TRUE(match.duration_s);
  // The expected length is read from the file, since the scripted clock stops at 2.0 s while the
  // prepared recording runs for four.
  EXPECT_NEAR(*match.duration_s, ffprobe_duration(match.file_path), 1e-3);
  ASSERT_TRUE(match.thumbnail_path);
  EXPECT_TRUE(fs::is_regular_file(*match.thumbnail_path));
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: match recording listed → " + match.file_path).size(), 1u);
}

// The game crashing two tenths of a second after a kill: the kill's clip is
// cut from what was recorded up to then, and the recording is kept.
TEST_F(MatchFinishTest, AGameLostMidMatchKeepsTheKillOfItsLastMomentsAndTheRecording) {
  highlights(false);
  record_match();
  at(0.5, {mine("kill")});
  // The kill's window would run to 1.0 s, so it is still open when the game goes away.
  at(0.7);
  auto_capture_detach(*capture_);
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(with_state([](const AutoCaptureState& s) { return s.recording; }));
  // The kill was saved, yet the recording is listed as well: unlike a normal highlight-only
  // finish, a lost game does not discard it.
  EXPECT_EQ(clip_kinds(), (std::vector<std::string>{"kill", "match"}));
  const std::vector<ClipRecord> rows = clip_rows_query(*store_, "ORDER BY id ASC").value();
  // The window from 0.0 to 1.0 s is cut short at the last recorded moment, 0.7 s.
  EXPECT_NEAR(rows[0].duration_s.value(), 0.7, 0.1);
  EXPECT_FALSE(fs::exists(recording()));
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: the game went away during match 31415926; the recording is kept")
                .size(),
            1u);
}

}  // namespace
}  // namespace qm::capture::testing
