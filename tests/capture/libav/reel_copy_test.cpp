// A reel joined by copying the groups of pictures that lie inside its spans
// and encoding only the partial ones at their edges: it decodes cleanly as
// one file, holds each span's exact pictures (checked against the clips'
// own, decoded by ffmpeg), and its sound stays with its picture (a flash
// drawn at each whole second against a beep at the same instant).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/libav/reel_copy.h"
#include "support/temp_dir.h"

namespace qm::capture::testing {
namespace {

using qm::test::TempDir;

constexpr int kWidth = 160, kHeight = 120, kRate = 30, kSampleRate = 48000;
constexpr std::size_t kPicture = kWidth * kHeight;

// Six seconds at 30 frames a second as the recorder's clips are: x264 with
// B-frames and a keyframe every second. A black bar moves across the
// picture, so each picture differs from the next; the picture flashes white
// and the sound beeps a third of a second after each whole second.
void make_clip(const fs::path& path, const char* pattern) {
  generate({"-f", "lavfi", "-i",
            fmt::format("{}=size={}x{}:rate={}[a];color=c=black:s=8x{}:r={}[b];[a][b]overlay=x='mod(n*8\\,W)':y=0:"
                        "shortest=1,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(mod(n\\,30)\\,10)'",
                        pattern, kWidth, kHeight, kRate, kHeight, kRate),
            "-f", "lavfi", "-i",
            fmt::format("aevalsrc=exprs='if(between(mod(t\\,1)\\,1/3\\,1/3+0.02)\\,0.8*sin(2*PI*1000*t)\\,0)':s={}",
                        kSampleRate),
            "-t", "6", "-map", "0", "-map", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-bf",
            "2", "-g", "30", "-c:a", "aac", "-b:a", "128k", path.string()});
}

std::vector<std::string> pictures_of(const fs::path& file) {
  const std::string all = tool_output({"/usr/bin/ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-f",
                                       "rawvideo", "-pix_fmt", "gray", "-"});
  std::vector<std::string> pictures;
  for (std::size_t at = 0; at + kPicture <= all.size(); at += kPicture) pictures.push_back(all.substr(at, kPicture));
  return pictures;
}

std::vector<float> sound_of(const fs::path& file) {
  const std::string all = tool_output({"/usr/bin/ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a:0", "-f",
                                       "f32le", "-ac", "1", "-ar", std::to_string(kSampleRate), "-"});
  std::vector<float> samples(all.size() / sizeof(float));
  std::memcpy(samples.data(), all.data(), samples.size() * sizeof(float));
  return samples;
}

double difference(const std::string& a, const std::string& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
  return sum / static_cast<double>(std::max<std::size_t>(a.size(), 1));
}

double brightness(const std::string& picture) {
  double sum = 0;
  for (char c : picture) sum += static_cast<unsigned char>(c);
  return sum / static_cast<double>(std::max<std::size_t>(picture.size(), 1));
}

// What ffmpeg says of decoding the whole file: nothing when it is sound.
std::string decode_complaints(const fs::path& file) {
  auto child = platform::ChildProcess::spawn({{"/usr/bin/ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"},
                                              platform::Stdio::Null, platform::Stdio::Null, platform::Stdio::Pipe});
  EXPECT_TRUE(child);
  if (!child) return "no ffmpeg";
  auto output = child->collect();
  (void)child->wait();
  return output ? output->err : output.error();
}

std::string stream_entry(const fs::path& file, const char* stream, const char* entry) {
  std::string text = tool_output({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                                  "-show_entries", fmt::format("stream={}", entry), "-of", "csv=p=0", file.string()});
  while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
  return text;
}

TEST(ReelCopy, CopiesWholeGroupsEncodesTheEdgesAndKeepsEachSpanExactAndInSync) {
  TempDir tmp;
  const fs::path a = tmp / "a.mp4", b = tmp / "b.mp4", reel = tmp / "reel.mp4";
  make_clip(a, "testsrc");
  make_clip(b, "testsrc2");
  // On keyframes at both ends; inside one group; a partial group at each
  // end around a whole one; from within a group to the clip's end.
  const std::vector<ReelSpan> spans = {{0, 1.0, 3.0}, {0, 3.5, 4.2}, {1, 0.4, 2.6}, {0, 4.9, 6.0}};
  ReelCopyRequest request{{a, b}, spans, {{"Game", {0, 0}}}, reel, {}};
  auto copied = reel_copy(request);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(copied->copied_groups, 4u);
  EXPECT_EQ(copied->encoded_pictures, 21u + 18u + 18u + 3u);
  EXPECT_EQ(copied->pictures, 180u);
  EXPECT_NEAR(copied->duration, 6.0, 1e-6);

  EXPECT_EQ(decode_complaints(reel), "");
  EXPECT_EQ(stream_entry(reel, "v:0", "nb_read_frames"), "180");
  EXPECT_NEAR(std::stod(stream_entry(reel, "v:0", "duration")), 6.0, 1e-3);
  EXPECT_NEAR(std::stod(stream_entry(reel, "a:0", "duration")), 6.0, 1024.0 / kSampleRate);
  EXPECT_EQ(tool_output({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                         "stream_tags=handler_name", "-of", "csv=p=0", reel.string()}),
            "Game\n");

  // Each picture of the reel is its span's picture in the clip.
  const std::vector<std::string> ours = pictures_of(reel);
  const std::vector<std::vector<std::string>> clips = {pictures_of(a), pictures_of(b)};
  ASSERT_EQ(ours.size(), 180u);
  std::size_t at = 0;
  for (const ReelSpan& span : spans) {
    const auto first = static_cast<std::size_t>(std::lround(span.start * kRate));
    const auto last = static_cast<std::size_t>(std::lround(span.end * kRate));
    const std::vector<std::string>& clip = clips[span.source];
    for (std::size_t f = first; f < last; ++f, ++at) {
      SCOPED_TRACE(fmt::format("reel picture {} (clip {} picture {})", at, span.source, f));
      ASSERT_LT(f, clip.size());
      const double own = difference(ours[at], clip[f]);
      EXPECT_LT(own, 3.0);
      if (f == first && f > 0) EXPECT_GT(difference(ours[at], clip[f - 1]), own + 1.0);
      if (f + 1 == last && f + 1 < clip.size()) EXPECT_GT(difference(ours[at], clip[f + 1]), own + 1.0);
    }
  }

  // Every flash of the picture has its beep within a picture's time.
  std::vector<std::size_t> flashes;
  for (std::size_t f = 0; f < ours.size(); ++f)
    if (brightness(ours[f]) > 200) flashes.push_back(f);
  const std::vector<float> sound = sound_of(reel);
  std::vector<double> beeps;
  std::size_t quiet = 0;
  for (std::size_t i = 0; i < sound.size(); ++i) {
    if (std::abs(sound[i]) > 0.3f && quiet > kSampleRate / 5) beeps.push_back(static_cast<double>(i) / kSampleRate);
    quiet = std::abs(sound[i]) > 0.3f ? 0 : quiet + 1;
    if (i == 0) quiet = kSampleRate;  // the reel may begin with a beep
  }
  // At 1⅓ and 2⅓ s of the first span, 1⅓ and 2⅓ of the third and 5⅓ of
  // the last (the second holds none).
  EXPECT_EQ(flashes, (std::vector<std::size_t>{10, 40, 109, 139, 160}));
  ASSERT_EQ(beeps.size(), flashes.size());
  for (std::size_t i = 0; i < beeps.size() && i < flashes.size(); ++i)
    EXPECT_NEAR(beeps[i], static_cast<double>(flashes[i]) / kRate, 1.0 / kRate) << "beep " << i;
}

TEST(ReelCopy, ClipsOfOtherSettingsAreNotCopied) {
  TempDir tmp;
  const fs::path a = tmp / "a.mp4", b = tmp / "b.mp4", reel = tmp / "reel.mp4";
  make_clip(a, "testsrc");
  generate({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30", "-t", "2", "-c:v", "libx264", "-preset", "ultrafast",
            b.string()});
  auto copied = reel_copy({{a, b}, {{0, 0, 1}, {1, 0, 1}}, {}, reel, {}});
  ASSERT_FALSE(copied);
  EXPECT_TRUE(copied.error().starts_with(kReelNotCopyable)) << copied.error();
  EXPECT_FALSE(fs::exists(reel));
}

// Spans too short to hold a whole group would have every picture encoded
// again, a decoded group at each edge: one encoding of the reel costs less.
TEST(ReelCopy, AReelOfSpansWithinGroupsIsLeftToBeEncoded) {
  TempDir tmp;
  const fs::path a = tmp / "a.mp4", reel = tmp / "reel.mp4";
  make_clip(a, "testsrc");
  auto copied = reel_copy({{a}, {{0, 0.2, 0.5}, {0, 1.3, 1.8}, {0, 2.1, 2.9}, {0, 3.4, 4.6}}, {}, reel, {}});
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), std::string(kReelNotCopyable) + ": 0% of the reel lies in whole groups of pictures");
  EXPECT_FALSE(fs::exists(reel));
}

TEST(ReelCopy, StopsWhenToldAndLeavesNoFile) {
  TempDir tmp;
  const fs::path a = tmp / "a.mp4", reel = tmp / "reel.mp4";
  make_clip(a, "testsrc");
  int asked = 0;
  auto copied = reel_copy({{a}, {{0, 0, 6}}, {}, reel, [&](double) { return ++asked < 2; }});
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), kReelCopyStopped);
  EXPECT_FALSE(fs::exists(reel));
}

}  // namespace
}  // namespace qm::capture::testing
