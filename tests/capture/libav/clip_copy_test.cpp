// The cut inside the program against ffmpeg's stream copy of the same
// stretch: the same pictures decoded, the same length, the same streams;
// and its thumbnail, a keyframe of the clip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/ffmpeg/clip_cut.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/ffmpeg/probe.h"
#include "capture/libav/clip_copy.h"
#include "support/temp_dir.h"

namespace qm::capture::testing {
namespace {

using qm::test::TempDir;
using Titles = std::vector<std::optional<std::string>>;

// Every picture of a file's first video stream, one gray byte a pixel.
std::string decoded_pictures(const fs::path& file) {
  return tool_output({"/usr/bin/ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-f", "rawvideo",
                      "-pix_fmt", "gray", "-"});
}

// What ffprobe counts of a stream: "<packets>,<duration>" per stream.
std::string stream_counts(const fs::path& file) {
  return tool_output({"/usr/bin/ffprobe", "-v", "error", "-count_packets", "-show_entries",
                      "stream=codec_type,nb_read_packets", "-of", "csv=p=0", file.string()});
}

const fs::path& recording() {
  static TempDir dir;
  static const fs::path path = [] {
    const fs::path p = dir / "rec_1.mp4";
    make_fragmented_recording(p);
    return p;
  }();
  return path;
}

// ffmpeg's stream copy also shows the frames past the end that the last
// ones are decoded from (up to three with this recording's B-frames); this cut
// hides them, and is otherwise the same.
TEST(ClipCopy, CutsTheSamePicturesAsFfmpegsStreamCopyAndHidesWhatLiesPastTheEnd) {
  TempDir tmp;
  struct Case {
    const char* name;
    double start, duration;
  } cases[] = {
      {"between keyframes", 1.3, 2.0},
      {"from the start", 0, 1.5},
      {"on a keyframe", 1.0, 1.0},
      {"past the recording's end", 2.5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path ours = tmp / "ours.mp4", theirs = tmp / "theirs.mp4";
    auto copied = clip_copy({recording(), c.start, c.duration, ours, std::nullopt, {}});
    ASSERT_TRUE(copied) << copied.error();
    ASSERT_TRUE(clip_cut(recording(), c.start, c.duration, theirs));

    // The same samples in the file.
    EXPECT_EQ(stream_counts(ours), stream_counts(theirs));
    const std::string pictures = decoded_pictures(ours), ffmpegs = decoded_pictures(theirs);
    const std::size_t picture = 320 * 240;
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(ffmpegs.starts_with(pictures)) << "the decoded pictures differ";
    EXPECT_LE(ffmpegs.size() - pictures.size(), 3 * picture);
    // As long as asked (or as the recording holds), to the frame.
    const double length = std::min(c.duration, ffprobe_duration(recording()) - c.start);
    EXPECT_NEAR(ffprobe_duration(ours), length, 1.0 / 30 + 1e-3);
    EXPECT_NEAR(static_cast<double>(pictures.size() / picture) / 30, length, 1.0 / 30 + 1e-3);
    // What the cut tells of the clip is what a probe of the file reads.
    const auto probe = media_probe(ours);
    ASSERT_TRUE(probe && probe->video && copied->written.video);
    EXPECT_EQ(copied->written.video->width, probe->video->width);
    EXPECT_EQ(copied->written.video->fps, probe->video->fps);
    EXPECT_EQ(copied->written.audio_titles, probe->audio_titles);
    EXPECT_EQ(copied->written.audio_titles, (Titles{"Game", std::nullopt}));
    ASSERT_TRUE(copied->written.duration);
    EXPECT_NEAR(*copied->written.duration, ffprobe_duration(ours), 1e-3);
  }
}

// A recorder under load skips a picture now and then. When it skipped the
// one after a clip's last, the clip still ends one frame after that last
// picture, not where the next picture the recording holds begins.
TEST(ClipCopy, APictureSkippedJustPastTheEndDoesNotLengthenTheClip) {
  TempDir tmp;
  const fs::path skipping = tmp / "skipping.mp4", ours = tmp / "ours.mp4";
  // 30 pictures a second with the one at 1.5 s left out, timestamps kept.
  generate({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30", "-t", "3", "-vf", "select='not(eq(n\\,45))'",
            "-vsync", "passthrough", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-bf", "2",
            "-g", "30", skipping.string()});
  ASSERT_TRUE(clip_copy({skipping, 0.2, 1.29, ours, std::nullopt, {}})) << "the cut failed";
  // The last picture shown is the one at 1.4667 s: the clip ends at 1.5 s.
  const std::string length = tool_output({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=duration", "-of", "csv=p=0", ours.string()});
  EXPECT_NEAR(std::stod(length), 1.3, 0.002);
}

TEST(ClipCopy, TheThumbnailIsTheClipsKeyframeNearestTheMoment) {
  TempDir tmp;
  const fs::path clip = tmp / "clip.mp4", thumb = tmp / "thumbs" / "clip.jpg";
  write_bytes(thumb, "a frame of an earlier run");
  // From 0.6 s, keyframes every second: shown at 0.4 s and 1.4 s of the clip.
  auto copied = clip_copy({recording(), 0.6, 2.5, clip, 1.2, thumb});
  ASSERT_TRUE(copied) << copied.error();
  ASSERT_TRUE(copied->thumbnail) << copied->thumbnail.error();
  EXPECT_TRUE(read_bytes(thumb).starts_with("\xff\xd8\xff"));
  EXPECT_EQ(tool_output({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0",
                         thumb.string()}),
            "320,240\n");
  // The picture is the recording's at 2 s, as ffmpeg decodes it.
  const fs::path expected = tmp / "expected.jpg", other = tmp / "other.jpg";
  generate({"-ss", "2", "-i", recording().string(), "-frames:v", "1", "-vf", "scale=320:-2", "-q:v", "3",
            expected.string()});
  generate({"-ss", "1", "-i", recording().string(), "-frames:v", "1", "-vf", "scale=320:-2", "-q:v", "3",
            other.string()});
  const std::string ours = gray_pixels(thumb), theirs = gray_pixels(expected), wrong = gray_pixels(other);
  ASSERT_EQ(ours.size(), theirs.size());
  auto distance = [](const std::string& a, const std::string& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
    return sum / static_cast<double>(a.size());
  };
  EXPECT_LT(distance(ours, theirs), 2.0);
  EXPECT_GT(distance(ours, wrong), 4 * distance(ours, theirs) + 1);
}

TEST(ClipCopy, AMissingOrUnreadableSourceIsTheErrorAndLeavesNoFile) {
  TempDir tmp;
  const fs::path clip = tmp / "clip.mp4";
  auto missing = clip_copy({tmp / "gone.mp4", 0, 1, clip, std::nullopt, {}});
  EXPECT_EQ(missing.error(), "source recording not found: " + (tmp / "gone.mp4").string());
  write_bytes(tmp / "junk.mp4", std::string(4096, 'x'));
  auto junk = clip_copy({tmp / "junk.mp4", 0, 1, clip, std::nullopt, {}});
  EXPECT_FALSE(junk);
  EXPECT_FALSE(fs::exists(clip));
}

TEST(ClipCopy, AWholeRecordingCutShortBecomesAFileOfKnownLength) {
  // A recording that a killed recorder left in the middle of a fragment.
  TempDir tmp;
  const fs::path cut_short = tmp / "rec_2.mp4";
  const std::string bytes = read_bytes(recording());
  write_bytes(cut_short, bytes.substr(0, bytes.size() - bytes.size() / 5));
  const fs::path whole = tmp / "whole.mp4";
  auto copied = clip_copy({cut_short, 0, std::numeric_limits<double>::infinity(), whole, 60, tmp / "whole.jpg"});
  ASSERT_TRUE(copied) << copied.error();
  ASSERT_TRUE(copied->written.duration);
  EXPECT_GT(*copied->written.duration, 2.0);
  EXPECT_LT(*copied->written.duration, 4.0);
  EXPECT_NEAR(*copied->written.duration, ffprobe_duration(whole), 1e-3);
  // The index is at the front, as a player that reads only the header needs.
  EXPECT_LT(read_bytes(whole).find("moov"), read_bytes(whole).find("mdat"));
  EXPECT_TRUE(copied->thumbnail) << copied->thumbnail.error();
}

}  // namespace
}  // namespace qm::capture::testing
