// Saving highlight windows as clips with the real ffmpeg, out of a
// fragmented MP4 recording, into a real clips.db under a capture folder of
// the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "capture/clip_store_fixture.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/ffmpeg/probe.h"
#include "capture/manager.h"
#include "capture/store/clip_rows.h"
#include "capture/store/video_config.h"
#include "capture/triggers/clip_insert_and_prune.h"
#include "capture/triggers/highlight_clip_save.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/test_host.h"

namespace qm::capture::testing {
namespace {

using Kind = ClipSaveOutcome::Kind;
using Markers = std::vector<ClipEventMarker>;
// Runs highlight_clip_save from a closed window to its visible results: the files on disk, the row
// in the store, the clip_saved event and the log lines. The fixture supplies an open store, a
// handle that records events and a clock that stands still unless a test advances it, so file
// names can be predicted from the match id and this time. Tests share one generated recording and
// differ in the window, the settings or the failure they set up. A save either stores a clip,
// skips the window or fails with an error, and the tests check what each outcome leaves behind.
constexpr std::uint64_t kSaveMs = 1'700'000'000'123ULL;

// Four seconds of 320x240 at 30 frames a second with a keyframe every half
// second, two audio tracks (the first named Game), written in fragments as
// the recorder writes them.
const fs::path& recording() {
  // Function-local statics make ffmpeg build the recording once, on the first call, for all tests
  // that use it. The folder is declared before the path because the path's initializer writes into
  // it. Initialization of such statics is thread-safe, so concurrent saves may call this too.
  static qm::test::TempDir dir;
  static const fs::path path = [] {
    const fs::path p = dir.path() / "rec_314.mp4";
    generate({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i", "sine=f=440", "-f", "lavfi",
              "-i", "sine=f=660", "-t", "4", "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset",
              "ultrafast", "-g", "15", "-c:a", "aac", "-metadata:s:a:0", "handler_name=Game", "-movflags",
              "frag_keyframe+empty_moov+default_base_moof", p.string()});
    return p;
  }();
  return path;
}

// The pre time keeps its default here, and the clip then starts at the anchor: anchor 1.0 and end
// 3.5 give 2.5 s. A test that needs an earlier start sets it afterwards.
HighlightWindow smart_window(double anchor, double end, std::int64_t score, Markers events) {
  HighlightWindow w;
  w.events = std::move(events);
  w.anchor = anchor;
  w.end = end;
  w.score = score;
  w.smart = true;
  return w;
}

// Holds what a save needs and reads back what it did. The event handle must be declared before the
// saving state, because members are initialized in declaration order and the event sender is built
// from the handle. No settings store is set at first, so a test has to call use_app_store to get a
// minimum impact other than the default.
class ClipSaveTest : public OpenClipStoreTest {
 protected:
  ClipSaveTest() {
    auto manager = std::make_shared<CaptureManager>();
    manager->clip_store = store_;
    saving_.clips = clip_index_of(manager);
  }

  ClipSaveOutcome save(const HighlightWindow& window, std::string_view match_id = "314") {
    return highlight_clip_save(saving_, recording(), window, match_id, 7, "Normal", "Ranked", clock_);
  }
  // Writes the preference before handing the store to the save. It returns void because
  // ASSERT_TRUE needs that, and a failed assertion leaves only this helper, not the test that
  // called it.
  void use_app_store(double min_clip_impact) {
    auto settings = store::app_store_open_at(root_ / "app.db");
    ASSERT_TRUE(store::settings_set(*settings, "preferences",
                                    Json{{"highlights", {{"minClipImpact", min_clip_impact}}}}.dump()));
    saving_.settings = settings;
  }
  // An id without a row makes at(0) throw, which ends the test as a failure instead of comparing
  // an empty record.
  ClipRecord row(std::int64_t id) { return clip_rows_query(*store_, kClipById, {id}).value().at(0); }
  std::vector<Json> saved_events() const {
    std::vector<Json> out;
    for (const auto& e : qm::test::test_host_of(app_)->events())
      if (e.name == "clip_saved") out.push_back(e.payload);
    return out;
  }
  // As the page receives them.
  std::vector<std::string> saved_event_texts() const {
    std::vector<std::string> out;
    for (const auto& e : qm::test::test_host_of(app_)->events())
      if (e.name == "clip_saved") out.push_back(e.text);
    return out;
  }
  fs::path clips_dir() const { return capture_dir() / "clips"; }
  // Thumbnails are filtered out by the ending, but a staged file such as
  // .314-1700000000123.clip.part.mp4 would be listed, so a leftover stage shows up in tests that
  // compare this list.
  std::vector<std::string> clip_files() const {
    std::vector<std::string> names;
    for (const auto& name : files_below(clips_dir()))
      if (name.ends_with(".mp4")) names.push_back(name);
    return names;
  }

  // The handle only hears the events.
  shell::AppHandle app_ = qm::test::test_app_handle();
  ClipSaving saving_{.clip_saved = shell::EventSender(app_, kClipSavedEvent)};
  ManualClock clock_{kSaveMs};
};

TEST_F(ClipSaveTest, AClosedSmartWindowBecomesAStoredClipAndTheInterfaceHearsOfIt) {
  // Builds the recording before RecordingFfmpeg exists, so the ffmpeg run that generates it cannot
  // be among the calls that are expected to be empty below.
  recording();
  HighlightWindow w = smart_window(1.0, 3.5, 300, {{"kill", 1.0}, {"kill", 2.5}, {"kill", 2.0}});
  // One context event lies before the clip and one after it, to show that both are pulled to the
  // clip's ends rather than dropped. None of them affects the clip's type, which stays kill
  // because all the window's own events are kills.
  w.context_events = {{"death", -1.0}, {"assist", 2.0}, {"ult", 9.0}};
  w.breakdown = ScoreBreakdown{.factors = {{"kill", "Kills", std::nullopt, 300}}, .base = 300, .total = 300};
  RecordingFfmpeg ffmpeg;

  const ClipSaveOutcome outcome = highlight_clip_save(saving_, recording(), w, "314a", 7, "Normal", "Ranked", clock_);
  ASSERT_EQ(outcome.kind, Kind::Stored) << outcome.error;

  // The file name carries 314 although the match id passed in is 314a, while the row keeps the id
  // in full.
  const fs::path clip = clips_dir() / "314-1700000000123.mp4";
  const fs::path thumbnail = clips_dir() / "thumbs" / "314-1700000000123.jpg";
  EXPECT_TRUE(fs::is_regular_file(thumbnail));
  // No ffmpeg: the cut, its thumbnail and the facts are the program's own.
  EXPECT_TRUE(ffmpeg.calls().empty());
  // Nothing of the save's stages is left beside the clip.
  EXPECT_EQ(files_below(clips_dir()), (std::vector<std::string>{"314-1700000000123.mp4", "thumbs/314-1700000000123.jpg"}));

  const ClipRecord r = row(outcome.clip_id);
  EXPECT_EQ(r.event_type, "kill");
  EXPECT_EQ(r.match_id, "314a");
  EXPECT_EQ(r.hero_id, 7);
  EXPECT_EQ(r.file_path, clip.string());
  EXPECT_EQ(r.thumbnail_path, thumbnail.string());
  EXPECT_EQ(r.timestamp, static_cast<std::int64_t>(kSaveMs));
  EXPECT_EQ(r.created_at, r.timestamp);
  // The length of the file written, which a stream copy rounds to its
  // packets.
  const double written = r.duration_s.value();
  EXPECT_NEAR(written, ffprobe_duration(clip), 1e-3);
  EXPECT_NEAR(written, 2.5, 0.1);
  EXPECT_EQ(r.match_offset_s, 1.0);
  EXPECT_EQ(r.file_size_bytes, static_cast<std::int64_t>(fs::file_size(clip)));
  // Marker times count from the clip's start at 1.0, so the kill at 2.5 is stored as 1.5. The
  // death at -1.0 becomes 0 and the ult at 9.0 becomes the written length. The list is in time
  // order, and at equal times the window's own event stands before the context event.
  EXPECT_EQ(r.events,
            (Markers{{"kill", 0}, {"death", 0}, {"kill", 1.0}, {"assist", 1.0}, {"kill", 1.5}, {"ult", written}}));
  EXPECT_EQ(r.impact_score, 300);
  EXPECT_EQ(r.impact_breakdown, w.breakdown);
  EXPECT_EQ(r.game_mode, "Normal");
  EXPECT_EQ(r.match_mode, "Ranked");
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.height, 240);
  EXPECT_EQ(r.fps, 30.0);
  // Only the first track was given a name when the recording was generated. The other is named
  // after its position counted from 0, hence Track 1 for the second.
  EXPECT_EQ(r.audio_tracks, (std::vector<std::string>{"Game", "Track 1"}));

  // The record sent is the one inserted, before the probe filled the row.
  const auto events = saved_events();
  ASSERT_EQ(events.size(), 1u);
  // Starts from the stored row and clears the four probed fields, so any other difference between
  // the event and the row fails the comparison.
  ClipRecord sent = r;
  sent.width = sent.height = std::nullopt;
  sent.fps = std::nullopt;
  sent.audio_tracks = std::nullopt;
  EXPECT_EQ(saved_event_texts().at(0), record::interface_text(sent));
  EXPECT_EQ(events[0].size(), 22u);
  EXPECT_EQ(log_.matching(log::Level::Info, "auto-capture: highlight clip saved"),
            std::vector<std::string>{"auto-capture: highlight clip saved (kill) → " + clip.string()});
}

TEST_F(ClipSaveTest, MixedTriggersWithoutABreakdownMakeAHighlightWithoutOne) {
  // A kill and an assist differ in kind, so the clip is typed highlight rather than after either
  // of them. The score of 12 is stored even though there is no breakdown to explain it.
  const ClipSaveOutcome outcome = save(smart_window(0, 0.3, 12, {{"kill", 0}, {"assist", 0.1}}));
  ASSERT_EQ(outcome.kind, Kind::Stored) << outcome.error;

  const ClipRecord r = row(outcome.clip_id);
  EXPECT_EQ(r.event_type, "highlight");
  EXPECT_EQ(r.impact_score, 12);
  EXPECT_EQ(r.impact_breakdown, std::nullopt);
  const auto events = saved_events();
  ASSERT_EQ(events.size(), 1u);
  // One key fewer than the 22 of a clip with a breakdown: the key is left out, not sent as null.
  EXPECT_EQ(events[0].size(), 21u);
  EXPECT_FALSE(events[0].contains("impact_breakdown"));
}

// The limit is inclusive: 50 passes a minimum of 50 and 49 does not. A manual event or an
// individual window passes even at -100. Without a settings store the minimum acts as 0, so -1 is
// skipped and 0 is stored. A window whose end equals its anchor has nothing to cut and is skipped
// whatever its score.
TEST_F(ClipSaveTest, TheMinimumImpactFilterAppliesToScoredSmartWindowsOnly) {
  HighlightWindow individual = smart_window(1, 1.5, -100, {{"kill", 1}});
  individual.smart = false;
  struct Case {
    const char* name;
    std::optional<double> min_impact;  // none: no settings store
    HighlightWindow window;
    Kind expected;
  } cases[] = {
      {"at the minimum", 50, smart_window(1, 1.5, 50, {{"kill", 1}}), Kind::Stored},
      {"one point below", 50, smart_window(1, 1.5, 49, {{"kill", 1}}), Kind::Skipped},
      {"a manual trigger", 50, smart_window(1, 1.5, -100, {{"kill", 1}, {"manual", 1.2}}), Kind::Stored},
      {"an individual clip", 50, individual, Kind::Stored},
      {"no store, negative", std::nullopt, smart_window(1, 1.5, -1, {{"kill", 1}}), Kind::Skipped},
      {"no store, zero", std::nullopt, smart_window(1, 1.5, 0, {{"kill", 1}}), Kind::Stored},
      {"an empty window", std::nullopt, smart_window(1, 1, 0, {{"kill", 1}}), Kind::Skipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new handle starts each case with no recorded events, so the count below belongs to this
    // case alone.
    app_ = qm::test::test_app_handle();
    // Rebuilding the state drops the settings store of the case before, which the cases without a
    // store depend on. The clip index is carried over, so all cases save into the same store.
    saving_ = {.clips = saving_.clips, .clip_saved = shell::EventSender(app_, kClipSavedEvent)};
    if (c.min_impact) use_app_store(*c.min_impact);
    log_.clear();
    // Moves the clock so that each case has its own millisecond and therefore its own file name.
    clock_.advance(Millis(1));

    const ClipSaveOutcome outcome = save(c.window);
    EXPECT_EQ(outcome.kind, c.expected) << outcome.error;
    EXPECT_EQ(saved_events().size(), c.expected == Kind::Stored ? 1u : 0u);
    const auto filtered = log_.matching(log::Level::Info, "below min-impact filter");
    // Tells the two kinds of skip apart: a window with some length was stopped by the filter and
    // must log its score, while the empty one must log nothing at all.
    if (c.expected == Kind::Skipped && c.window.end > c.window.anchor)
      EXPECT_EQ(filtered, std::vector<std::string>{fmt::format(
                              "auto-capture: clip score {} below min-impact filter; skipped", c.window.score)});
    else if (c.expected == Kind::Skipped)
      EXPECT_EQ(log_.messages(), std::vector<std::string>{});
    else
      EXPECT_TRUE(filtered.empty());
  }
  // The cases at the minimum, with the manual trigger, with the individual clip and with a score
  // of zero without a store were saved.
  EXPECT_EQ(clip_files().size(), 4u);
}

TEST_F(ClipSaveTest, SavesOfOneMatchInOneMillisecondGetAFileEach) {
  ClipSaveOutcome outcomes[2];
  {
    // Both threads save under the same match id while the clock stands still, so they compete for
    // one file name. Each writes only its own outcome, and the jthreads join at the end of the
    // block, before the outcomes are read.
    std::jthread first([&] { outcomes[0] = save(smart_window(1, 1.5, 0, {{"kill", 1}}), "9"); });
    std::jthread second([&] { outcomes[1] = save(smart_window(2, 2.5, 0, {{"kill", 2}}), "9"); });
  }
  ASSERT_EQ(outcomes[0].kind, Kind::Stored) << outcomes[0].error;
  ASSERT_EQ(outcomes[1].kind, Kind::Stored) << outcomes[1].error;
  EXPECT_EQ(clip_files(), (std::vector<std::string>{"9-1700000000123-2.mp4", "9-1700000000123.mp4"}));
  using Paths = std::set<std::optional<std::string>>;
  // Either thread may win the plain name, so the thumbnail paths are compared as a set. The
  // loser's suffix -2 must appear on its thumbnail as well as on its clip.
  const Paths thumbnails = {row(outcomes[0].clip_id).thumbnail_path, row(outcomes[1].clip_id).thumbnail_path};
  EXPECT_EQ(thumbnails, (Paths{(clips_dir() / "thumbs" / "9-1700000000123.jpg").string(),
                               (clips_dir() / "thumbs" / "9-1700000000123-2.jpg").string()}));
  EXPECT_NE(row(outcomes[0].clip_id).file_path, row(outcomes[1].clip_id).file_path);
}

TEST_F(ClipSaveTest, AWindowPastTheRecordedEndStoresTheLengthOfTheFile) {
  // Ten seconds asked of a four-second recording, as when the recorder's
  // fragments lag behind the window: the row says what the file holds, the
  // markers end with it, and the thumbnail is found within it.
  HighlightWindow w = smart_window(6.0, 11.0, 0, {{"kill", 6.0}, {"kill", 9.0}});
  // Moves the start back to 6.0 - 6.0 = 0, so the window asks for 11 s, the figure in the warning
  // below. Both kills, at 6.0 and 9.0, lie beyond the roughly 4 s that can be cut.
  w.pre = 6.0;
  const ClipSaveOutcome outcome = save(w);
  ASSERT_EQ(outcome.kind, Kind::Stored) << outcome.error;
  const ClipRecord r = row(outcome.clip_id);
  const double written = r.duration_s.value();
  EXPECT_NEAR(written, ffprobe_duration(r.file_path), 1e-3);
  EXPECT_NEAR(written, 4.0, 0.1);
  // The event must carry the length of the file as well, not the length asked for, or the
  // interface and the row would disagree.
  EXPECT_EQ(saved_events().at(0)["duration_s"], written);
  EXPECT_EQ(r.events, (Markers{{"kill", written}, {"kill", written}}));
  ASSERT_TRUE(r.thumbnail_path);
  EXPECT_TRUE(fs::is_regular_file(*r.thumbnail_path));
  // The save says the clip is shorter than its window.
  EXPECT_EQ(log_.matching(log::Level::Warn, "auto-capture:"),
            std::vector<std::string>{fmt::format("auto-capture: clip 314-1700000000123 is {:.2f} s of the 11.00 s "
                                                 "asked: the recording held no more",
                                                 written)});
}

TEST_F(ClipSaveTest, AMatroskaRecordingIsCutByFfmpegWithTheClipsOwnFrame) {
  const fs::path mkv = root_ / "rec_314.mkv";
  // Copies the streams into the other container without encoding them again, so picture, tracks
  // and length match the shared recording. It runs before RecordingFfmpeg is created, which leaves
  // only the save's own calls to be counted.
  generate({"-i", recording().string(), "-map", "0", "-c", "copy", mkv.string()});
  RecordingFfmpeg ffmpeg;
  const ClipSaveOutcome outcome =
      highlight_clip_save(saving_, mkv, smart_window(1.0, 2.5, 0, {{"kill", 1.0}}), "314", 7, {}, {}, clock_);
  ASSERT_EQ(outcome.kind, Kind::Stored) << outcome.error;
  EXPECT_FALSE(ffmpeg.calls().empty());
  const ClipRecord r = row(outcome.clip_id);
  ASSERT_TRUE(r.thumbnail_path);
  // These three bytes open a JPEG file, so the thumbnail is checked to be a picture and not merely
  // a file that exists.
  EXPECT_TRUE(read_bytes(*r.thumbnail_path).starts_with("\xff\xd8\xff"));
  EXPECT_NEAR(r.duration_s.value(), ffprobe_duration(r.file_path), 0.01);
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.audio_tracks, (std::vector<std::string>{"Game", "Track 1"}));
  EXPECT_EQ(clip_files(), std::vector<std::string>{"314-1700000000123.mp4"});
}

TEST_F(ClipSaveTest, AFailedCutLeavesNoFileAndNoRow) {
  const fs::path missing = root_ / "gone.mp4";
  const ClipSaveOutcome outcome =
      highlight_clip_save(saving_, missing, smart_window(1, 2, 0, {{"kill", 1}}), "5", {}, {}, {}, clock_);
  // The outcome carries the same text as the log line, without the log's prefix.
  EXPECT_EQ(outcome, ClipSaveOutcome::failed("source recording not found: " + missing.string()));
  EXPECT_EQ(log_.matching(log::Level::Warn, "auto-capture:"),
            std::vector<std::string>{"auto-capture: highlight extract failed: source recording not found: " +
                                     missing.string()});
  EXPECT_EQ(clip_files(), std::vector<std::string>{});
  EXPECT_TRUE(clip_rows_query(*store_, kClipsNewestFirst).value().empty());
}

TEST_F(ClipSaveTest, AFailingInsertKeepsTheFilesAndTellsNobody) {
  // The trigger aborts each insert into clips with a fixed message, so the cut and the thumbnail
  // succeed and only the last step fails. The message must reach the outcome unchanged.
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, 'clips are "
                           "read-only'); END"));
  const ClipSaveOutcome outcome = save(smart_window(1, 1.5, 0, {{"kill", 1}}));
  EXPECT_EQ(outcome, ClipSaveOutcome::failed("clips are read-only"));
  EXPECT_EQ(log_.matching(log::Level::Warn, "clip insert failed"),
            std::vector<std::string>{"auto-capture: clip insert failed: clips are read-only"});
  // The whole clip waits under its staged name for the next start to store.
  EXPECT_EQ(files_below(clips_dir()), (std::vector<std::string>{".314-1700000000123.clip.part.mp4", "314-1700000000123.mp4",
                                                                "thumbs/314-1700000000123.jpg"}));
  // The final name holds an empty file that only keeps the name taken. The clip's content is still
  // under the staged name, so this file must not be taken for the clip.
  EXPECT_EQ(fs::file_size(clips_dir() / "314-1700000000123.mp4"), 0u);
  EXPECT_TRUE(saved_events().empty());
}

TEST_F(ClipSaveTest, TheNewClipOutlivesItsOwnPruneWhileOlderOnesGo) {
  // A stored 0 is a quota of 1 GiB: the first seeded clip fits under it, the
  // second passes it, and the new clip comes after both.
  VideoConfig config;
  config.quota_gb = 0;
  ASSERT_TRUE(capture_setting_put(*store_, kVideoConfigKey, video_config_to_json(config)));
  // The seeded clips are dated after the new one, which makes the new clip the oldest and so the
  // first candidate when space runs out.
  const std::int64_t later = static_cast<std::int64_t>(kSaveMs) + 1000;
  for (int i : {1, 2}) {
    write_file(root_ / fmt::format("seed{}.mp4", i), "x");
    // Each seed is a file of one byte whose row claims 600 MiB, so the quota is filled by the size
    // in the row and not by the size on disk. From the newest on, seed2 brings the total to 600
    // MiB and fits, and seed1 brings it to 1200 MiB, beyond the 1024 allowed.
    ASSERT_TRUE(store_->exec("INSERT INTO clips (timestamp, file_path, created_at, file_size_bytes) "
                             "VALUES (?1, ?2, ?1, ?3)",
                             {later + i, (root_ / fmt::format("seed{}.mp4", i)).string(), std::int64_t{600} << 20}));
  }
  const ClipSaveOutcome outcome = save(smart_window(1, 1.5, 0, {{"kill", 1}}));
  ASSERT_EQ(outcome.kind, Kind::Stored) << outcome.error;

  std::vector<std::string> kept;
  const auto rows = clip_rows_query(*store_, kClipsNewestFirst).value();
  for (const ClipRecord& r : rows) kept.push_back(r.file_path);
  const fs::path clip = clips_dir() / "314-1700000000123.mp4";
  // The new clip is older than seed1 and over the quota as well, yet it stays because the save
  // that stored it also runs the prune.
  EXPECT_EQ(kept, (std::vector<std::string>{(root_ / "seed2.mp4").string(), clip.string()}));
  EXPECT_FALSE(fs::exists(root_ / "seed1.mp4"));
  EXPECT_TRUE(fs::is_regular_file(clip));
  ASSERT_EQ(saved_events().size(), 1u);
  EXPECT_EQ(saved_events()[0]["file_path"], clip.string());
}

}  // namespace
}  // namespace qm::capture::testing
