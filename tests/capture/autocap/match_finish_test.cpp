// A scripted match over the fake engine, which records a real fragmented
// MP4, with the real ffmpeg cutting its clips into a real clips.db: a window
// saved during the match, the timeline stored at the finish, the remaining
// windows saved in order, then the full-match file kept or deleted.
#include <gtest/gtest.h>

#include "autocap_fixture.h"
#include "capture/store/clip_rows.h"
#include "prepared_recording.h"

namespace qm::capture::testing {
namespace {

using log::Level;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

class MatchFinishTest : public AutoCaptureTest {
 protected:
  MatchFinishTest() { engine_.recording_bytes = prepared_recording_bytes(); }

  void highlights(bool record_full_match) {
    prefs({{"enabled", true},
           {"smartHighlights", false},
           {"individualClips", true},
           {"preDuration", 0.5},
           {"postDuration", 0.5},
           {"recordFullMatch", record_full_match},
           {"maxMatchQuotaGb", 1}});
  }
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
    at(1.5);
    ASSERT_TRUE(workers_idle());
    ASSERT_EQ(clip_kinds(), std::vector<std::string>{"kill"});
    at(2.0, {mine("assist"), mine("death")});
    at(2.2, {mine("ult"), mine("death")});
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
  fs::resize_file(matches_dir() / "rec_1.mp4", kGiB);
  fs::last_write_time(matches_dir() / "rec_1.mp4", fs::file_time_type::clock::now() - std::chrono::hours(24));

  play_match();

  EXPECT_EQ(clip_kinds(), (std::vector<std::string>{"kill", "assist", "ult"}));
  const auto rows = timeline_rows();
  ASSERT_EQ(rows.size(), 5u);
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"kill", 500}, {"assist", 2000}, {"death", 2000}, {"ult", 2200}, {"death", 2200}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(*rows[i][0].text(), expected[i].first);
    EXPECT_EQ(rows[i][1].integer(), expected[i].second);
    EXPECT_EQ(rows[i][2].integer(), static_cast<std::int64_t>(clock_.unix_ms()));
  }

  EXPECT_TRUE(fs::is_regular_file(recording()));
  EXPECT_EQ(events_named("log"), std::vector<Json>{"Full match saved: " + recording().string()});
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: full match kept → " + recording().string()).size(), 1u);
  EXPECT_FALSE(fs::exists(matches_dir() / "rec_1.mp4"));
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: pruned"),
            std::vector<std::string>{"auto-capture: pruned 1073741824 bytes of old full matches"});
}

TEST_F(MatchFinishTest, AFailingTimelineInsertStoresNoEventAndTheFinishGoesOn) {
  highlights(false);
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse_ult BEFORE INSERT ON match_events WHEN NEW.kind = 'ult' "
                           "BEGIN SELECT RAISE(ABORT, 'no ults here'); END"));

  play_match();

  EXPECT_TRUE(timeline_rows().empty());
  EXPECT_EQ(log_.matching(Level::Warn, "auto-capture: match_events persist failed"),
            std::vector<std::string>{"auto-capture: match_events persist failed: no ults here"});
  EXPECT_EQ(clip_kinds(), (std::vector<std::string>{"kill", "assist", "ult"}));
  EXPECT_FALSE(fs::exists(recording()));
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: highlight-only, temp recording removed").size(), 1u);
  EXPECT_TRUE(events_named("log").empty());
  // The connection is out of the transaction: the next statement stands.
  ASSERT_TRUE(store_->exec("DROP TRIGGER refuse_ult"));
  EXPECT_TRUE(store_->query("SELECT 1").has_value());
}

}  // namespace
}  // namespace qm::capture::testing
