// The commands that run ffmpeg over real media: extraction into the clips
// folder and the per-track audio cache with its prune.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "capture/commands/clip_audio_tracks.h"
#include "capture/commands/clip_command_fixture.h"
#include "capture/commands/clip_extract.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "diag/timing.h"

namespace qm::capture::testing {
namespace {

// A two-second clip with a video stream and one titled audio stream per
// label.
void make_media(const fs::path& out, const std::vector<std::string>& audio_titles) {
  fs::create_directories(out.parent_path());
  FfmpegArgs args = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=15"};
  // Each sine input gets a pitch of its own, 300, 400 and 500 Hz for three titles, so no two audio
  // streams carry the same sound.
  for (std::size_t i = 0; i < audio_titles.size(); ++i)
    args.insert(args.end(), {"-f", "lavfi", "-i", fmt::format("sine=f={}", 300 + 100 * i)});
  // Placed after every input, -t limits the output, and without it the generated sources would run
  // on without end. One explicit -map turns off ffmpeg's own choice of streams, so the audio
  // inputs must be mapped one by one below.
  args.insert(args.end(), {"-t", "2", "-map", "0"});
  // Input 0 is the picture, so title i comes from input i + 1 while its metadata addresses output
  // audio stream i. For three titles the maps are 1, 2 and 3 and the specifiers a:0, a:1 and a:2.
  for (std::size_t i = 0; i < audio_titles.size(); ++i) {
    const std::string stream = fmt::format("-metadata:s:a:{}", i);
    args.insert(args.end(), {"-map", std::to_string(i + 1), stream, "title=" + audio_titles[i], stream,
                             "handler_name=" + audio_titles[i]});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", out.string()});
  generate(args);
}

// The error code keeps a folder that does not exist from throwing: it lists as empty, just like a
// folder with nothing in it. A directory is read in no fixed order, hence the sort before callers
// compare whole lists.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// A stand-in ffmpeg first on PATH that fails every call, -version included,
// so no ffmpeg at all is found while it stands.
class NoWorkingFfmpeg {
 public:
  // The comma expression writes the fake before PATH names its folder. The old PATH is read while
  // the argument is built, so it stays behind the fake's folder and other programs are still
  // found.
  explicit NoWorkingFfmpeg(const fs::path& dir)
      : path_("PATH", (write_fake(dir), dir.string() + ":" + std::getenv("PATH"))) {}

 private:
  // Static because it runs while path_ is still being initialised.
  static void write_fake(const fs::path& dir) { write_fake_ffmpeg(dir, 1); }
  qm::test::ScopedEnv path_;
};

class ExtractTest : public ClipCommandTest {
 protected:
  fs::path clips() const { return capture_dir() / "clips"; }
};

TEST_F(ExtractTest, TwoCutsGetTwoFilesInTheClipsFolder) {
  const fs::path source = root_ / "media" / "rec.mp4";
  make_media(source, {"Game"});
  CommandAnswer first = call("capture_extract_clip", {{"src", source.string()}, {"start", 0}, {"dur", 1}});
  CommandAnswer second = call("capture_extract_clip", {{"src", source.string()}, {"start", 0.5}, {"dur", 1.0}});
  ASSERT_TRUE(first.ok) << first.value;
  ASSERT_TRUE(second.ok) << second.value;
  // The folder's own path is escaped first: the inner replace puts a backslash before each special
  // character, so a dot in the temporary path matches only a dot. The tail accepts
  // clip_1700000000.mp4 as well as clip_1700000000_2.mp4.
  const std::regex form(std::regex_replace(clips().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                        R"(/clip_\d+(_\d+)?\.mp4)");
  for (const CommandAnswer& answer : {first, second}) {
    const std::string path = answer.value.get<std::string>();
    EXPECT_TRUE(std::regex_match(path, form)) << path;
    EXPECT_GT(fs::file_size(path), 0u) << path;
  }
  // Both cuts may finish within one second, where the time alone would give them one name.
  EXPECT_NE(first.value, second.value);
  // An extracted file is no stored clip: neither cut adds an entry to the clip list.
  EXPECT_EQ(call("clip_list"), (CommandAnswer{true, Json::array()}));
}

TEST_F(ExtractTest, NamesWithinOneSecondAreReservedOneByOne) {
  fs::create_directories(clips());
  // The test writes no file between the calls, so each call has to claim its name itself. The
  // first name in a second carries no number and the next ones count from 2.
  EXPECT_EQ(extracted_clip_reserve(clips(), 1700000000), clips() / "clip_1700000000.mp4");
  EXPECT_EQ(extracted_clip_reserve(clips(), 1700000000), clips() / "clip_1700000000_2.mp4");
  EXPECT_EQ(extracted_clip_reserve(clips(), 1700000000), clips() / "clip_1700000000_3.mp4");
}

TEST_F(ExtractTest, TheSourceMustBeAnAbsolutePathToAFile) {
  const fs::path missing = root_ / "nope.mp4";
  EXPECT_EQ(call("capture_extract_clip", {{"src", missing.string()}, {"start", 5}, {"dur", 10}}),
            (CommandAnswer{false, "source recording not found: " + missing.string()}));
  // The refused request has still made the clips folder, so the empty listing at the end of this
  // test means an empty folder and not a missing one.
  EXPECT_TRUE(fs::is_directory(clips()));

  // This file exists, so its relative path is refused for being relative and not for leading
  // nowhere.
  write_file(root_ / "media" / "rel.mp4", "bytes");
  const std::string relative = fs::relative(root_ / "media" / "rel.mp4").string();
  EXPECT_EQ(call("capture_extract_clip", {{"src", relative}, {"start", 0}, {"dur", 1}}),
            (CommandAnswer{false, "source recording not found: " + relative}));
  // A folder exists too, yet it gets the same text as a missing file.
  EXPECT_EQ(call("capture_extract_clip", {{"src", (root_ / "media").string()}, {"start", 0}, {"dur", 1}}),
            (CommandAnswer{false, "source recording not found: " + (root_ / "media").string()}));
  EXPECT_FALSE(call("capture_extract_clip", {{"src", missing.string()}, {"start", "0"}, {"dur", 1}}).ok);

  // A file ffmpeg cannot read: the cut fails and leaves no file behind.
  CommandAnswer failed = call("capture_extract_clip", {{"src", (root_ / "media" / "rel.mp4").string()},
                                                      {"start", 0}, {"dur", 1}});
  EXPECT_FALSE(failed.ok);
  // Only the start of the text is compared, as the exit code that follows is ffmpeg's own choice.
  EXPECT_TRUE(failed.value.get<std::string>().starts_with("ffmpeg exited with ")) << failed.value;
  EXPECT_EQ(names_in(clips()), std::vector<std::string>{});
}

TEST_F(ClipCommandTest, CaptureDirTellsTheResolvedFolder) {
  EXPECT_EQ(call("capture_dir"), (CommandAnswer{true, capture_dir().string()}));
}

class AudioTracksTest : public ClipCommandTest {
 protected:
  fs::path tracks() const { return capture_dir() / "clips" / "tracks"; }
  // Mirrors the cache's naming, stream index included: stream 2 of clip 7 is clip_7_t2.m4a.
  fs::path track(std::int64_t id, int index) const { return tracks() / fmt::format("clip_{}_t{}.m4a", id, index); }
  // No statistics exist before the first span has been recorded, which counts as zero. The count
  // is not reset for a test, so callers compare with a reading taken earlier.
  std::uint64_t spans() {
    auto stats = diag::timing_span_stats_of("clip.audio_sidecars");
    return stats ? stats->count : 0;
  }
};

TEST_F(AudioTracksTest, ThreeStreamsGiveTwoCachedFilesReusedUntilOneIsEmptied) {
  const fs::path video = capture_dir() / "clips" / "three.mp4";
  make_media(video, {"Mix", "Game", "Mic"});
  const auto id = seed({{"file_path", video.string()}});
  // The first stream appears among the labels but gets no track entry, so three labels stand
  // beside two tracks, whose indexes begin at 1.
  const Json expected = {{"labels", {"Mix", "Game", "Mic"}},
                         {"tracks", {{{"index", 1}, {"label", "Game"}, {"path", track(id, 1).string()}},
                                     {{"index", 2}, {"label", "Mic"}, {"path", track(id, 2).string()}}}}};

  const std::uint64_t spans_before = spans();
  EXPECT_EQ(call("clip_audio_tracks", {{"id", id}}), (CommandAnswer{true, expected}));
  // One span covers the whole request, although it writes two files.
  EXPECT_EQ(spans(), spans_before + 1);
  EXPECT_EQ(names_in(tracks()), (std::vector<std::string>{track(id, 1).filename(), track(id, 2).filename()}));
  EXPECT_GT(fs::file_size(track(id, 1)), 0u);
  // The labels read from the file are also written to the clip's row, as JSON text without spaces.
  EXPECT_EQ(column(id, "audio_tracks"), store::Value(R"(["Mix","Game","Mic"])"));
  {
    // With no ffmpeg to be found, a right answer can come only from the cached files, and the
    // unchanged span count confirms it. PATH is restored at the end of this block, so the later
    // request reaches the real ffmpeg again.
    NoWorkingFfmpeg none(root_ / "fake-bin");
    EXPECT_EQ(call("clip_audio_tracks", {{"id", id}}), (CommandAnswer{true, expected}));
    EXPECT_EQ(spans(), spans_before + 1);
    // Being there is not enough for a cached file to be reused: it must also hold something.
    fs::resize_file(track(id, 1), 0);
    EXPECT_FALSE(call("clip_audio_tracks", {{"id", id}}).ok) << "the emptied file sends the request to ffmpeg";
  }
  // One byte is enough for track 2 to count as filled, so it is the emptied track 1 that sends the
  // next request to ffmpeg. A size above 1 afterwards shows that track 2 was replaced along with
  // it.
  write_file(track(id, 2), "x");
  EXPECT_EQ(call("clip_audio_tracks", {{"id", id}}), (CommandAnswer{true, expected}));
  EXPECT_GT(fs::file_size(track(id, 1)), 0u);
  EXPECT_GT(fs::file_size(track(id, 2)), 1u) << "both files are written again";
}

TEST_F(AudioTracksTest, OneStreamIsAudioAndAStoredListLongerThanTheFileFails) {
  const fs::path single = capture_dir() / "clips" / "one.mp4";
  make_media(single, {"Audio"});
  const auto one = seed({{"file_path", single.string()}});
  // With a single stream there is nothing beyond stream 0 to extract. The answer has the label and
  // an empty track list, and not even the cache folder is made.
  EXPECT_EQ(call("clip_audio_tracks", {{"id", one}}),
            (CommandAnswer{true, {{"labels", {"Audio"}}, {"tracks", Json::array()}}}));
  EXPECT_EQ(column(one, "audio_tracks"), store::Value(R"(["Audio"])"));
  EXPECT_FALSE(fs::exists(tracks()));

  // The row already holds three labels, and they are taken as they stand. Streams 1 and 2 are
  // therefore asked of a file that has only stream 0, and ffmpeg fails.
  const auto too_many = seed({{"file_path", single.string()}, {"audio_tracks", R"(["Mix","Game","Mic"])"}});
  CommandAnswer failed = call("clip_audio_tracks", {{"id", too_many}});
  EXPECT_FALSE(failed.ok);
  // The exit code in the middle may vary, so the text is checked from both ends around it.
  EXPECT_TRUE(failed.value.get<std::string>().starts_with("audio track extraction failed (exit code: "))
      << failed.value;
  EXPECT_TRUE(failed.value.get<std::string>().ends_with(") for " + single.string())) << failed.value;

  // An unknown id and a known clip whose file has gone are told apart: the first text names the
  // id, the second the path.
  EXPECT_EQ(call("clip_audio_tracks", {{"id", 9999}}), (CommandAnswer{false, "clip 9999 not found"}));
  const auto gone = seed({{"file_path", (root_ / "gone.mp4").string()}});
  EXPECT_EQ(call("clip_audio_tracks", {{"id", gone}}),
            (CommandAnswer{false, "clip file not found: " + (root_ / "gone.mp4").string()}));
}

class TrackCachePruneTest : public AudioTracksTest {
 protected:
  // A sparse file of `size` bytes last read at `accessed` (seconds).
  void cached(const std::string& name, std::uint64_t size, std::time_t accessed) {
    const fs::path path = tracks() / name;
    write_file(path, "");
    fs::resize_file(path, size);
    // The first entry is the access time and the second the modification time. They are set last,
    // because writing and resizing the file would move them again.
    const struct timespec times[2] = {{accessed, 0}, {accessed, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

TEST_F(TrackCachePruneTest, OldestOtherFilesGoUntilTheFolderFits) {
  // The first three files take 200 + 50 + 50 = 300 million bytes, and the newest fills the rest up
  // to the cap exactly. One byte more makes the folder too large, and removing a single 50-million
  // file is then enough, so three files stay.
  constexpr std::uint64_t kCap = kTrackCacheCapBytes;
  struct Case {
    const char* what;
    std::uint64_t newest_size;
    std::vector<std::string> left;
  } cases[] = {
      {"at the cap", kCap - 300'000'000, {"clip_1_t1.m4a", "clip_2_t1.m4a", "clip_3_t1.m4a", "clip_4_t1.m4a"}},
      {"one byte over", kCap - 300'000'000 + 1, {"clip_1_t1.m4a", "clip_3_t1.m4a", "clip_4_t1.m4a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prune deletes files, so each case builds the folder anew.
    fs::remove_all(tracks());
    cached("clip_1_t1.m4a", 200'000'000, 100);  // served: oldest, yet kept
    cached("clip_2_t1.m4a", 50'000'000, 200);
    cached("clip_3_t1.m4a", 50'000'000, 200);  // as old as clip 2, listed later or earlier
    cached("clip_4_t1.m4a", c.newest_size, 300);
    // The link leads to the largest file: if its target's size were counted, the case at the cap
    // would be over it and lose a file. Folder and link are taken out of the listing below, which
    // compares the cached files only.
    fs::create_directories(tracks() / "folder");
    fs::create_symlink(tracks() / "clip_4_t1.m4a", tracks() / "link.m4a");
    clip_tracks_cache_prune(1);
    std::vector<std::string> left = names_in(tracks());
    std::erase_if(left, [](const std::string& n) { return n == "folder" || n == "link.m4a"; });
    if (c.left.size() == 3) {
      // Of the two equally old files, the one listed first goes.
      EXPECT_EQ(left.size(), 3u);
      EXPECT_TRUE(std::ranges::count(left, "clip_2_t1.m4a") + std::ranges::count(left, "clip_3_t1.m4a") == 1);
      EXPECT_EQ(std::ranges::count(left, "clip_1_t1.m4a"), 1);
      EXPECT_EQ(std::ranges::count(left, "clip_4_t1.m4a"), 1);
    } else {
      EXPECT_EQ(left, c.left);
    }
  }
}

TEST_F(TrackCachePruneTest, OnlyTheServedClipsFilesLeftMeansNothingGoes) {
  // The first file fills the cap by itself and the second puts the folder 10 bytes over. Both
  // belong to the served clip, so the prune ends with the folder still too large.
  cached("clip_5_t1.m4a", kTrackCacheCapBytes, 100);
  cached("clip_5_t2.m4a", 10, 200);
  clip_tracks_cache_prune(5);
  EXPECT_EQ(names_in(tracks()), (std::vector<std::string>{"clip_5_t1.m4a", "clip_5_t2.m4a"}));
  // Clip 50's files are not clip 5's.
  cached("clip_50_t1.m4a", 10, 50);
  // The folder is now 20 bytes over. Removing clip 50's file leaves it 10 over, with only clip 5's
  // files remaining. A match on "clip_5" without the underscore after it would have spared
  // clip_50_t1.m4a too.
  clip_tracks_cache_prune(5);
  EXPECT_EQ(names_in(tracks()), (std::vector<std::string>{"clip_5_t1.m4a", "clip_5_t2.m4a"}));
}

}  // namespace
}  // namespace qm::capture::testing
