// The metadata backfill over seeded rows of a real clips.db, media made by
// the real ffmpeg, and match records in a real app.db.
#include <gtest/gtest.h>

#include <map>

#include "capture/clip_store_fixture.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/store/clip_meta_backfill.h"
#include "capture/store/clip_rows.h"
#include "matches/record_store.h"

namespace qm::capture::testing {
namespace {

// The number comes from the file name after any clip_ prefixes, even a repeated one or none at
// all, and a plus sign is accepted. Names that yield no number, such as 314-159 or a bare clip_,
// give the fallback 99.
TEST(ClipBackfill, ThumbnailNamesAndTimes) {
  struct Named {
    const char* file;
    std::uint64_t number;
  } names[] = {{"/c/clip_42.mp4", 42}, {"/c/clip_clip_7.mp4", 7}, {"/c/clip_+5.mp4", 5},
               {"/c/314-159.mp4", 99}, {"/c/clip_.mp4", 99},      {"/c/42", 42}};
  for (const Named& n : names) EXPECT_EQ(backfill_thumbnail_number(n.file, 99), n.number) << n.file;

  // The known lengths fit 15 % of the duration held between 0.5 and 5 seconds: 2 s gives 0.3,
  // raised to 0.5; 20 s gives 3.0; 60 s gives 9.0, cut to 5.0. An unknown length gives 1.0.
  const std::pair<std::optional<double>, double> times[] = {{2.0, 0.5}, {20.0, 3.0}, {60.0, 5.0}, {std::nullopt, 1.0}};
  for (const auto& [duration, at] : times) EXPECT_DOUBLE_EQ(backfill_thumbnail_time(duration), at);
}

class ClipBackfillTest : public OpenClipStoreTest {
 protected:
  // Columns the caller leaves out stay unset, apart from the three defaults, and are what the
  // backfill finds lacking. A column of the same name replaces a default.
  std::int64_t seed(const fs::path& file, const Json& columns) {
    Json all = {{"timestamp", 1}, {"file_path", file.string()}, {"created_at", 1}};
    for (const auto& [name, value] : columns.items()) all[name] = value;
    return clip_row_seed(*store_, all);
  }
  // mode_json is pasted in unquoted, so it must be valid JSON by itself, such as 4 or 4.5.
  void match_record(const char* id, const char* mode_json) {
    ASSERT_TRUE(matches::match_record_store(
        *app_store_, Json::parse(fmt::format(R"({{"matchId":"{}","matchMode":{}}})", id, mode_json))));
  }
  ClipRecord row(std::int64_t id) { return clip_rows_query(*store_, kClipById, {id}).value().at(0); }
  fs::path media() const { return root_ / "media"; }

  std::shared_ptr<store::AppStore> app_store_ = store::app_store_open_at(root_ / "app.db");
};

// Every thumbnail run's seek, by the file it wrote.
std::map<std::string, double> thumbnail_seeks(const std::vector<FfmpegArgs>& calls) {
  // A call counts as a thumbnail run if it has -frames:v. The output is its last argument, whose
  // first five characters are dropped before the file name is taken. A second run for the same
  // name would replace the first.
  std::map<std::string, double> out;
  for (const auto& call : calls)
    if (std::ranges::find(call, "-frames:v") != call.end())
      out[fs::path(call.back().substr(5)).filename()] = std::stod(*(std::ranges::find(call, "-ss") + 1));
  return out;
}

// Six rows, each lacking something different, go through a single backfill, and each is then
// checked on its own.
TEST_F(ClipBackfillTest, FillsWhatEachClipLacksAndCountsTheClipsItCompleted) {
  fs::create_directories(media());
  const auto video = [](int audio_tracks, const fs::path& out) {
    FfmpegArgs args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30"};
    for (int i = 0; i < audio_tracks; ++i) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=440"});
    // The generated sources have no end, so -t sets the length. Every input is mapped by hand
    // because ffmpeg would otherwise pick just one audio stream.
    args.insert(args.end(), {"-t", "2", "-map", "0"});
    for (int i = 1; i <= audio_tracks; ++i) args.insert(args.end(), {"-map", std::to_string(i)});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", out.string()});
    generate(args);
  };
  video(1, media() / "clip_42.mp4");
  video(2, media() / "314-159.mp4");
  write_file(media() / "broken.mp4", "not a video");
  fs::copy_file(media() / "314-159.mp4", media() / "full.mp4");

  // Everything missing, placed on the match timeline by its one kill.
  const std::int64_t bare = seed(media() / "clip_42.mp4",
                                 {{"match_id", "41"}, {"events", R"([{"type":"kill","timestamp":1.0}])"}});
  // The death comes first and must be passed over: matching it would put the clip at 2 s instead
  // of 10 s.
  ASSERT_TRUE(store_->exec("INSERT INTO match_events (match_id, kind, offset_ms, created_at) VALUES "
                           "('41', 'death', 3000, 1), ('41', 'kill', 11000, 1)"));
  match_record("41", "4");
  // Only the frame rate of the picture is missing; a mode without a label; a
  // stored length beyond the file's, so the thumbnail's frame is not there.
  const std::int64_t partial = seed(media() / "314-159.mp4", {{"match_id", "5"}, {"duration_s", 20.0},
                                                               {"width", 320}, {"height", 1}});
  match_record("5", "5");
  // Unreadable media still gets its size.
  const std::int64_t broken = seed(media() / "broken.mp4", {});
  // Nothing to fill but a mode that has no label: still counted.
  const Json full = {{"duration_s", 2.0},        {"thumbnail_path", "/t.jpg"}, {"file_size_bytes", 9}, {"width", 1},
                     {"height", 1},              {"fps", 1.0},                 {"audio_tracks", "[]"}};
  std::vector<std::int64_t> unlabelled;
  // Mode 4 has a label, so 4.5 shows that a fraction isn't cut down to a whole mode.
  for (const char* mode : {"6", "4.5"}) {
    Json columns = full;
    columns["match_id"] = std::string("m") + mode;
    unlabelled.push_back(seed(media() / "full.mp4", columns));
    match_record(columns["match_id"].get<std::string>().c_str(), mode);
  }
  // Match 41 has a mode and events, yet the row must stay as it is because its file doesn't exist.
  const std::int64_t gone = seed(media() / "gone.mp4", {{"match_id", "41"}});

  RecordingFfmpeg ffmpeg;
  auto count = clip_meta_backfill(*store_, app_store_.get());
  ASSERT_TRUE(count) << count.error();
  // The bare, partial and broken rows and the two unlabelled ones; the row whose file is gone
  // isn't counted.
  EXPECT_EQ(*count, 5u);

  const ClipRecord b = row(bare);
  ASSERT_TRUE(b.duration_s);
  EXPECT_NEAR(*b.duration_s, 2.0, 0.1);
  EXPECT_EQ(b.thumbnail_path, (clip_thumbs_dir() / "clip_42.jpg").string());
  EXPECT_TRUE(fs::is_regular_file(clip_thumbs_dir() / "clip_42.jpg"));
  EXPECT_EQ(b.file_size_bytes, static_cast<std::int64_t>(fs::file_size(media() / "clip_42.mp4")));
  EXPECT_EQ(b.width, 320);
  EXPECT_EQ(b.height, 240);
  EXPECT_EQ(b.fps, 30.0);
  EXPECT_EQ(b.audio_tracks, std::vector<std::string>{"Audio"});
  // The kill is at 11000 ms in the match and 1.0 s into the clip, so the clip starts at 11.0 - 1.0
  // = 10.0 s.
  EXPECT_EQ(b.match_offset_s, 10.0);
  EXPECT_EQ(b.match_mode, "Ranked");

  const ClipRecord p = row(partial);
  // The stored length wins over the file's real 2 s. It puts the thumbnail's seek at 3.0 s, past
  // the end, so no picture comes out and the path stays empty.
  EXPECT_EQ(p.duration_s, 20.0);
  EXPECT_EQ(p.thumbnail_path, std::nullopt);
  EXPECT_EQ(p.file_size_bytes, static_cast<std::int64_t>(fs::file_size(media() / "314-159.mp4")));
  EXPECT_EQ(p.width, 320);
  // The stored height was 1: with the frame rate missing, the measured height replaces it too.
  EXPECT_EQ(p.height, 240);
  EXPECT_EQ(p.fps, 30.0);
  EXPECT_EQ(p.audio_tracks, (std::vector<std::string>{"Mix", "Track 1"}));
  EXPECT_EQ(p.match_mode, std::nullopt);

  // The whole map is compared, so it also shows that the full rows and the missing file caused no
  // thumbnail run. 314-159 and broken give no number, so their thumbnails are named after the row
  // id. The broken file has no known length and is tried at 1.0 s.
  EXPECT_EQ(thumbnail_seeks(ffmpeg.calls()), (std::map<std::string, double>{
                                                  {"clip_42.jpg", 0.5},
                                                  {fmt::format("clip_{}.jpg", partial), 3.0},
                                                  {fmt::format("clip_{}.jpg", broken), 1.0},
                                              }));

  const ClipRecord k = row(broken);
  EXPECT_EQ(k.thumbnail_path, std::nullopt);
  EXPECT_EQ(k.duration_s, std::nullopt);
  // The length in bytes of the text "not a video".
  EXPECT_EQ(k.file_size_bytes, 11);

  for (std::int64_t id : unlabelled) {
    EXPECT_EQ(row(id).match_mode, std::nullopt);
    EXPECT_EQ(row(id).thumbnail_path, "/t.jpg");  // stored values stay
  }
  const ClipRecord g = row(gone);
  EXPECT_EQ(g.duration_s, std::nullopt);
  EXPECT_EQ(g.file_size_bytes, std::nullopt);
  EXPECT_EQ(g.match_mode, std::nullopt);
}

TEST_F(ClipBackfillTest, AFailingSelectionChangesNothing) {
  // Without the table the query for rows fails, and SQLite's own message must reach the caller's
  // error.
  ASSERT_TRUE(store_->exec("DROP TABLE clips"));
  auto count = clip_meta_backfill(*store_, app_store_.get());
  ASSERT_FALSE(count);
  EXPECT_NE(count.error().find("no such table: clips"), std::string::npos) << count.error();
}

}  // namespace
}  // namespace qm::capture::testing
