// The clip tools running the real ffmpeg on media the tests generate, and
// stand-in ffmpeg programs for the failures.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "capture/ffmpeg/clip_cut.h"
#include "capture/ffmpeg/command.h"
#include "capture/ffmpeg/locate.h"
#include "capture/ffmpeg/probe.h"
#include "capture/ffmpeg/thumbnail.h"
#include "ffmpeg_fixture.h"
#include "support/scoped_env.h"

namespace qm::capture::testing {
namespace {
using namespace std::chrono_literals;
using qm::test::ScopedEnv;
using qm::test::TempDir;
using Args = std::vector<std::string>;
using Titles = std::vector<std::optional<std::string>>;

// The whole binary works on a data folder of its own and never downloads;
// a scenario child keeps the world its parent gave it.
class IsolatedDataDir : public ::testing::Environment {
 public:
  void SetUp() override {
    // run_scenario starts its children with exactly the variables it lists, this one among them,
    // so replacing any here would undo the scenario. The three pointers then stay null, and the
    // resets in TearDown do nothing.
    if (std::getenv("QM_FFMPEG_SCENARIO")) return;
    local_ = std::make_unique<TempDir>();
    data_ = std::make_unique<ScopedEnv>("LOCALAPPDATA", local_->path().string());
    url_ = std::make_unique<ScopedEnv>("QUILLMARSH_FFMPEG_URL", "");
  }
  void TearDown() override {
    // Reverse of the order in SetUp: the variable holding the folder's path is let go before the
    // TempDir that owns the folder.
    url_.reset();
    data_.reset();
    local_.reset();
  }

 private:
  std::unique_ptr<TempDir> local_;
  std::unique_ptr<ScopedEnv> data_;
  std::unique_ptr<ScopedEnv> url_;
};
// The initializer runs before main, which registers the environment ahead of any test. GoogleTest
// takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] auto* const kIsolated = ::testing::AddGlobalTestEnvironment(new IsolatedDataDir);

// An MP4 with a video stream and three audio streams named Game, nothing
// (the muxer's SoundHandler) and Mic.
void make_three_track_mp4(const fs::path& path, const char* seconds = "3") {
  // Input 0 is the video and inputs 1 to 3 become audio streams 0 to 2. Only audio 0 and 2 get a
  // handler_name, which is why the tests expect an empty title in the middle. At 30 frames a
  // second, -g 30 puts keyframes at most one second apart, which bounds how far a stream copy has
  // to reach back for one.
  generate({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i", "sine=f=440", "-f", "lavfi",
            "-i", "sine=f=660", "-f", "lavfi", "-i", "sine=f=880", "-t", seconds, "-map", "0", "-map", "1", "-map", "2",
            "-map", "3", "-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-c:a", "aac",
            "-metadata:s:a:0", "handler_name=Game", "-metadata:s:a:2", "handler_name=Mic", path.string()});
}

TEST(ClipCut, ArgumentsFollowTheSourceKind) {
  const fs::path dest = "/clips/out.mp4";
  // Only the order of -ss and -i varies. The Matroska extension matches in either case and must
  // match whole, so .mkv2 keeps the seek in front. std::filesystem sees no extension in a bare
  // ".mkv", and that name is expected to behave like any other file. The file: prefix stops ffmpeg
  // from reading "concat:" in a name as a protocol, and a relative source is expected as an
  // absolute path.
  struct Case {
    fs::path source;
    Args head;
  } cases[] = {
      {"/rec/match.mp4", {"-ss", "5", "-i", "file:/rec/match.mp4"}},
      {"/rec/match.MKV", {"-i", "file:/rec/match.MKV", "-ss", "5"}},
      {"/rec/match.mkv", {"-i", "file:/rec/match.mkv", "-ss", "5"}},
      {"/rec/.mkv", {"-ss", "5", "-i", "file:/rec/.mkv"}},
      {"/rec/match", {"-ss", "5", "-i", "file:/rec/match"}},
      {"/rec/match.mkv2", {"-ss", "5", "-i", "file:/rec/match.mkv2"}},
      {"/rec/concat:a.mp4|b.mp4", {"-ss", "5", "-i", "file:/rec/concat:a.mp4|b.mp4"}},
      {"-y.mp4", {"-ss", "5", "-i", "file:" + (fs::current_path() / "-y.mp4").string()}},
  };
  for (const auto& c : cases) {
    // The empty fourth argument goes with a tail that has no -metadata options. Whole seconds must
    // print without a fraction, while 12.5 keeps its own.
    Args args = clip_cut_arguments(c.source, 5, 12.5, {}, dest);
    Args expected = c.head;
    expected.insert(expected.end(),
                    {"-t", "12.5", "-map", "0", "-c", "copy", "-movflags", "+faststart", "-y", "file:/clips/out.mp4"});
    EXPECT_EQ(args, expected) << c.source;
  }
}

TEST(ClipCut, AnMp4IsCutInOneRunAndKeepsItsTrackNames) {
  TempDir tmp;
  const fs::path source = tmp / "match.mp4";
  make_three_track_mp4(source);
  // Media made by generate never shows up in the log, because it calls /usr/bin/ffmpeg by its full
  // path instead of going through PATH.
  RecordingFfmpeg ffmpeg;
  // Nothing here creates the clips folder, and ffmpeg does not make folders for its output, so the
  // cut succeeds only if clip_cut creates it.
  const fs::path dest = tmp / "clips" / "314-159.mp4";
  auto cut = clip_cut(source, 1.5, 1, dest);
  ASSERT_TRUE(cut) << cut.error();

  // No probe first: the copy itself carries an MP4's handler names.
  auto calls = ffmpeg.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (Args{"-loglevel", "level+info", "-ss", "1.5", "-i", "file:" + source.string(), "-t", "1",
                            "-map", "0", "-c", "copy", "-movflags", "+faststart", "-y", "file:" + dest.string()}));

  // The clip holds every stream, under the same names.
  auto probe = media_probe(dest);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->audio_titles, (Titles{"Game", std::nullopt, "Mic"}));
  ASSERT_TRUE(probe->video);
  EXPECT_EQ(probe->video->width, 320u);
  EXPECT_EQ(probe->video->height, 240u);
  EXPECT_DOUBLE_EQ(probe->video->fps, 30.0);
  auto seconds = media_duration_probe(dest);
  ASSERT_TRUE(seconds);
  // Accepts 0.85 to 1.15 seconds. With -c copy whole packets are kept or dropped, so the length
  // cannot be expected to hit 1 exactly.
  EXPECT_NEAR(*seconds, 1.0, 0.15);
  // Exact equality on purpose: both probes read the same file and must agree to the last digit.
  EXPECT_EQ(probe->duration, seconds);
  // The extension is matched without regard to case, .mov does not count, and "/r/.mp4" is a
  // dotfile with no extension.
  EXPECT_TRUE(track_names_carried_by_copy("/r/a.M4V"));
  EXPECT_FALSE(track_names_carried_by_copy("/r/a.mov"));
  EXPECT_FALSE(track_names_carried_by_copy("/r/.mp4"));
}

TEST(ClipCut, AMatroskaSourceIsSeekedAfterTheInput) {
  TempDir tmp;
  make_three_track_mp4(tmp / "match.mp4", "2");
  const fs::path source = tmp / "match.MKV";
  generate({"-i", (tmp / "match.mp4").string(), "-map", "0", "-c", "copy", "-metadata:s:a:0", "title=Game",
            "-metadata:s:a:2", "title=Mic", source.string()});
  RecordingFfmpeg ffmpeg;
  const fs::path dest = tmp / "clip.mp4";
  ASSERT_TRUE(clip_cut(source, 0.5, 1, dest));
  auto calls = ffmpeg.calls();
  ASSERT_EQ(calls.size(), 2u);
  // The cut is the second call here, where an MP4 source needed just one. Each title found is
  // passed twice, as title and as handler_name. Audio stream 1 has no title, so it gets no pair,
  // and the indexes still count it: Mic stays a:2.
  EXPECT_EQ(calls[1], (Args{"-loglevel", "level+info", "-i", "file:" + source.string(), "-ss", "0.5", "-t", "1",
                            "-map", "0", "-c", "copy", "-metadata:s:a:0", "title=Game", "-metadata:s:a:0",
                            "handler_name=Game", "-metadata:s:a:2", "title=Mic", "-metadata:s:a:2", "handler_name=Mic",
                            "-movflags", "+faststart", "-y", "file:" + dest.string()}));
  EXPECT_EQ(media_probe(dest)->audio_titles, (Titles{"Game", std::nullopt, "Mic"}));
}

TEST(ClipCut, AWindowEndingNowOnAGrowingRecording) {
  TempDir tmp;
  const fs::path source = tmp / "rec_1.mp4";
  // The recorder writes in real time, one fragment per keyframe (every
  // second), each flushed to the file as it is complete, and reports the
  // time it has muxed on its status lines.
  auto recorder = platform::ChildProcess::spawn(
      {{"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-re", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30",
        "-f", "lavfi", "-i", "sine=f=440", "-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-c:a", "aac",
        "-movflags", "frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1", "-stats_period", "0.1", "-t", "30", source.string()},
       platform::Stdio::Null, platform::Stdio::Null, platform::Stdio::Pipe});
  ASSERT_TRUE(recorder) << recorder.error();
  // Guards muxed, which the reader thread writes and the test thread reads.
  std::mutex mutex;
  std::condition_variable changed;
  double muxed = 0;
  std::thread reader([&] {
    const std::regex time_field(R"(time=(\d+):(\d+):(\d+\.\d+))");
    (void)recorder->read_stderr_lines([&](std::string_view line) {
      std::cmatch m;
      if (!std::regex_search(line.begin(), line.end(), m, time_field)) return;
      std::lock_guard lock(mutex);
      // A status of time=01:02:03.50 becomes 3600 + 120 + 3.5 = 3723.5 seconds.
      muxed = std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]);
      changed.notify_all();
    });
  });
  double now = 0;
  {
    std::unique_lock lock(mutex);
    // Waiting for 3 seconds keeps the start of the two-second window at 1 or later. The value is
    // copied under the lock because the reader goes on changing muxed. On a timeout now stays 0,
    // which no successful wait can produce.
    if (changed.wait_for(lock, 30s, [&] { return muxed >= 3; })) now = muxed;
  }
  if (now == 0) {
    // Killing the recorder ends its standard error, which lets the reader finish. The join has to
    // come before FAIL, which returns from the test: destroying a thread that is still joinable
    // ends the whole process.
    recorder->kill();
    reader.join();
    FAIL() << "the recorder reported no progress";
  }
  const double length = 2;
  const fs::path dest = tmp / "clip.mp4";
  // The recorder is still writing during the cut. With now at 3.1 the window runs from 1.1 to 3.1.
  // The result is checked only after the join below, since a failed ASSERT also returns.
  auto cut = clip_cut(source, now - length, length, dest);
  recorder->kill();
  reader.join();
  ASSERT_TRUE(cut) << cut.error();
  // What the recorder had muxed but not yet flushed (at most one fragment,
  // one keyframe interval) may be missing; the rest is rounding of
  // timestamps at the clip's two ends.
  auto seconds = media_duration_probe(dest);
  ASSERT_TRUE(seconds);
  // With a length of 2 the clip may last from 0.8 to 2.2 seconds.
  EXPECT_GE(*seconds, length - 1.0 - 0.2);
  EXPECT_LE(*seconds, length + 0.2);
}

TEST(ClipThumbnail, ANegativeTimeTakesTheFirstFrame) {
  TempDir tmp;
  const fs::path video = tmp / "clip.mp4";
  make_three_track_mp4(video, "1");
  RecordingFfmpeg ffmpeg;
  const fs::path dest = tmp / "clips" / "thumbs" / "314-159.jpg";
  auto made = clip_thumbnail_extract(video, -3, dest);
  ASSERT_TRUE(made) << made.error();
  auto calls = ffmpeg.calls();
  ASSERT_EQ(calls.size(), 1u);
  // The -3 arrives as -ss 0. The scale filter fixes the width at 320 and derives an even height
  // that keeps the proportions, and -update 1 lets ffmpeg write one image to a plain file name.
  EXPECT_EQ(calls[0], (Args{"-loglevel", "level+info", "-ss", "0", "-i", "file:" + video.string(), "-frames:v", "1",
                            "-q:v", "3", "-vf", "scale=320:-2", "-threads", "1", "-filter_threads", "1", "-update",
                            "1", "-y", "file:" + dest.string()}));
  // A JPEG file begins with these three bytes.
  EXPECT_TRUE(read_bytes(dest).starts_with("\xff\xd8\xff"));
}

TEST(ClipThumbnail, TheSameRunDescribesTheClip) {
  TempDir tmp;
  const fs::path video = tmp / "clip.mp4";
  make_three_track_mp4(video, "2");
  RecordingFfmpeg ffmpeg;
  // A frame past the end: no thumbnail, but the description came first.
  ThumbnailRun run = clip_thumbnail_and_probe(video, 30, tmp / "thumb.jpg");
  EXPECT_EQ(run.thumbnail, Result<void>(Err("thumbnail failed for " + (tmp / "thumb.jpg").string())));
  ASSERT_TRUE(run.probe);
  EXPECT_EQ(run.probe->audio_titles, (Titles{"Game", std::nullopt, "Mic"}));
  ASSERT_TRUE(run.probe->video);
  EXPECT_EQ(run.probe->video->width, 320u);
  EXPECT_EQ(run.probe->duration, media_duration_probe(video));
  EXPECT_EQ(ffmpeg.calls().size(), 2u);  // the thumbnail run, then the probe of this test
}

TEST(MediaProbe, AFileFfmpegCannotReadHasNoStreams) {
  TempDir tmp;
  auto probe = media_probe(tmp / "missing.mp4");
  // An unreadable file still yields a probe, only an empty one. Failure of the probe itself is
  // kept for a missing ffmpeg, as the test without ffmpeg expects.
  ASSERT_TRUE(probe);
  EXPECT_FALSE(probe->video);
  EXPECT_TRUE(probe->audio_titles.empty());
  EXPECT_FALSE(media_duration_probe(tmp / "missing.mp4"));
}

// A stand-in ffmpeg alone on PATH: it answers -version, describes no
// streams, and does `job` for the real run.
struct FakeFfmpeg {
  TempDir tmp;
  // Must stay below tmp, whose path it uses. The system folders are not on this PATH, so a job
  // should keep to what the shell has built in, such as exit and kill.
  ScopedEnv path{"PATH", (tmp / "bin").string()};
  explicit FakeFfmpeg(const std::string& job) {
    // The marker is written before the case statement, so even a -version call counts as a run. A
    // clip run begins with -loglevel, matches neither pattern and falls through to the job.
    write_script(tmp / "bin" / "ffmpeg",
                 ": > '" + (tmp / "ran").string() + "'\n"
                 "case \"$1\" in -version) exit 0;; -hide_banner) exit 1;; esac\n" + job + "\n");
  }
  bool ran() const { return fs::exists(tmp / "ran"); }
};

TEST(ClipTools, FailuresOfTheFfmpegRun) {
  TempDir media;
  write_bytes(media / "match.mp4", "not really a video");
  const fs::path clip = media / "clip.mp4";
  const fs::path thumb = media / "thumb.jpg";
  struct Case {
    const char* job;
    std::string cut_error;
  } cases[] = {
      {"exit 1", "ffmpeg exited with exit code: 1 (extracting " + clip.string() + ")"},
      {"exit 0", "ffmpeg produced no file at " + clip.string()},
      {"kill -9 $$", "ffmpeg exited with signal: 9 (extracting " + clip.string() + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    FakeFfmpeg fake(c.job);
    // A cut tells the three failures apart, including a clean exit that left no file. A thumbnail
    // reports the same text for all of them.
    auto cut = clip_cut(media / "match.mp4", 0, 1, clip);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), c.cut_error);
    auto made = clip_thumbnail_extract(media / "match.mp4", 0, thumb);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "thumbnail failed for " + thumb.string());
  }
}

TEST(ClipTools, AMissingSourceStartsNoChild) {
  FakeFfmpeg fake("exit 0");
  const fs::path missing = fake.tmp / "gone.mp4";
  auto cut = clip_cut(missing, 0, 1, fake.tmp / "clip.mp4");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "source recording not found: " + missing.string());
  auto made = clip_thumbnail_extract(missing, 0, fake.tmp / "thumbs" / "t.jpg");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "source not found: " + missing.string());
  EXPECT_FALSE(fake.ran());
  // The source is checked before the destination folder is created, so a refused call leaves
  // nothing behind.
  EXPECT_FALSE(fs::exists(fake.tmp / "thumbs"));
}

TEST(ClipTools, WithoutFfmpegTheUnavailableTextComesBackUnchanged) {
  TempDir tmp;
  ScopedEnv path("PATH", (tmp / "empty").string());
  // The source has to exist here, so that the missing ffmpeg is the only reason to fail.
  write_bytes(tmp / "match.mp4", "x");
  auto cut = clip_cut(tmp / "match.mp4", 0, 1, tmp / "clip.mp4");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), kFfmpegUnavailable);
  auto made = clip_thumbnail_extract(tmp / "match.mp4", 0, tmp / "t.jpg");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), kFfmpegUnavailable);
  EXPECT_FALSE(media_probe(tmp / "match.mp4"));
  EXPECT_FALSE(ffmpeg_command());
}

TEST(FfmpegCommand, TheOverwriteRuleAndAWaitThatDrainsStandardError) {
  TempDir tmp;
  // Far more on standard error than a pipe holds: a wait that did not read
  // it would never return.
  write_script(tmp / "ffmpeg", "printf '%s\\n' \"$@\" > '" + (tmp / "args").string() +
                                   "'\nhead -c 1000000 /dev/zero >&2\nexit 0\n");
  // -n is added at the end only when the caller gave none of -y, -n and -nostdin. The log level
  // always comes first.
  struct Case {
    Args extra;
    Args expected;
  } cases[] = {
      {{"-i", "file:/a.mp4", "file:/b.mp4"}, {"-loglevel", "level+info", "-i", "file:/a.mp4", "file:/b.mp4", "-n"}},
      {{"-y", "file:/b.mp4"}, {"-loglevel", "level+info", "-y", "file:/b.mp4"}},
      {{"-nostdin", "file:/b.mp4"}, {"-loglevel", "level+info", "-nostdin", "file:/b.mp4"}},
      {{"-n", "file:/b.mp4"}, {"-loglevel", "level+info", "-n", "file:/b.mp4"}},
  };
  for (const auto& c : cases) {
    FfmpegCommand command((tmp / "ffmpeg").string());
    command.args(c.extra);
    ASSERT_TRUE(command.start());
    EXPECT_EQ(command.arguments(), c.expected);
    auto status = command.wait();
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->success());
    std::string recorded;
    for (const auto& a : c.expected) recorded += a + "\n";
    // The script writes one argument per line and truncates the file on each run, so this compares
    // what the child really received with the list reported by arguments().
    EXPECT_EQ(read_bytes(tmp / "args"), recorded);
  }
}

}  // namespace
}  // namespace qm::capture::testing
