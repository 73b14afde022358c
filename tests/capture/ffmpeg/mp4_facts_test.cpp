// The movie header reader over hand-built boxes: the layouts ffmpeg's own
// files do not show (64-bit sizes, version 1 headers, a box running to the
// end of the file) and files that are no MP4 or are cut short. Real clips
// are read against ffprobe in the cut's tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/ffmpeg/mp4_facts.h"
#include "support/scoped_env.h"

namespace qm::capture {
namespace {

std::string big_endian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
  return out;
}

std::string box(const std::string& type, const std::string& body) {
  return big_endian(8 + body.size(), 4) + type + body;
}

// A box with the 64-bit size form (a size field of 1).
std::string wide_box(const std::string& type, const std::string& body) {
  return big_endian(1, 4) + type + big_endian(16 + body.size(), 8) + body;
}

// A movie header as the muxer writes it: version and flags, creation and
// modification times, scale, duration, then the rate, volume and matrix.
std::string mvhd(int version, std::uint32_t scale, std::uint64_t duration) {
  const int wide = version == 1 ? 8 : 4;
  std::string body = big_endian(static_cast<std::uint64_t>(version) << 24, 4) + big_endian(7, wide) +
                     big_endian(7, wide) + big_endian(scale, 4) + big_endian(duration, wide);
  return box("mvhd", body + std::string(80, '\0'));
}

const std::string kFtyp = box("ftyp", "isom" + big_endian(512, 4) + "isomiso2avc1mp41");

// A track of `handler` ("vide", "soun") whose media header has `scale` and
// whose time-to-sample table holds (count, delta) runs.
std::string track(const std::string& handler, std::uint32_t scale,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs, int version = 0) {
  const int wide = version == 1 ? 8 : 4;
  const std::string mdhd = box("mdhd", big_endian(static_cast<std::uint64_t>(version) << 24, 4) +
                                           big_endian(7, wide) + big_endian(7, wide) + big_endian(scale, 4) +
                                           big_endian(1, wide) + std::string(4, '\0'));
  const std::string hdlr = box("hdlr", big_endian(0, 4) + big_endian(0, 4) + handler + std::string(12, '\0') + "H");
  std::string stts = big_endian(0, 4) + big_endian(runs.size(), 4);
  for (auto [count, delta] : runs) stts += big_endian(count, 4) + big_endian(delta, 4);
  const std::string stbl = box("stbl", box("stsd", big_endian(0, 8)) + box("stts", stts));
  return box("trak", box("tkhd", std::string(84, '\0')) +
                         box("mdia", mdhd + hdlr + box("minf", box("vmhd", std::string(12, '\0')) + stbl)));
}

TEST(Mp4Facts, TheMovieHeaderGivesTheLength) {
  const std::string track = box("trak", box("tkhd", std::string(84, '\0')));
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<double> seconds;
  } cases[] = {
      {"after the header, as faststart lays it", kFtyp + box("moov", mvhd(0, 1000, 15164) + track) + box("mdat", "x"),
       15.164},
      {"after the media", kFtyp + box("free", "") + box("mdat", std::string(100, 'x')) + box("moov", mvhd(0, 600, 900)),
       1.5},
      {"64-bit sizes and a version 1 header", kFtyp + wide_box("mdat", "xyz") + wide_box("moov", mvhd(1, 90000, 270000)),
       3.0},
      {"a last box running to the end", kFtyp + big_endian(0, 4) + "moov" + mvhd(0, 1000, 2500), 2.5},
      {"the header after other boxes of the movie", kFtyp + box("moov", track + box("udta", "") + mvhd(0, 1000, 40)),
       0.04},
      {"a length of zero", kFtyp + box("moov", mvhd(0, 1000, 0)), 0.0},
      {"a time scale of zero", kFtyp + box("moov", mvhd(0, 0, 1000)), std::nullopt},
      {"a length marked unknown", kFtyp + box("moov", mvhd(0, 1000, 0xffffffff)), std::nullopt},
      {"a version 2 header", kFtyp + box("moov", mvhd(2, 1000, 1000)), std::nullopt},
      {"no movie", kFtyp + box("mdat", "x"), std::nullopt},
      {"a movie without a header", kFtyp + box("moov", track), std::nullopt},
      {"cut short in the header", (kFtyp + box("moov", mvhd(0, 1000, 1000))).substr(0, kFtyp.size() + 24),
       std::nullopt},
      {"a box claiming more than the file", kFtyp + big_endian(4096, 4) + "moov" + mvhd(0, 1000, 1000),
       std::nullopt},
      {"a box smaller than its own header", big_endian(4, 4) + "moov" + mvhd(0, 1000, 1000), std::nullopt},
      {"text", "not a video at all, only words", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  qm::test::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = tmp.path() / "clip.mp4";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(mp4_facts_read(path).duration, c.seconds);
  }
  EXPECT_EQ(mp4_facts_read(tmp.path() / "missing.mp4").duration, std::nullopt);
  EXPECT_EQ(mp4_facts_read(tmp.path()).duration, std::nullopt);
}

TEST(Mp4Facts, TheFirstVideoTrackGivesTheFrameRate) {
  const std::string header = mvhd(0, 1000, 2000);
  struct Case {
    const char* name;
    std::string movie;
    std::optional<double> fps;
  } cases[] = {
      {"one run", header + track("vide", 15360, {{60, 512}}), 30.0},
      // A cut's last frame is often shorter than the rest.
      {"runs of differing durations", header + track("vide", 90000, {{59, 1500}, {1, 1000}}), 60.34},
      {"the audio track first", header + track("soun", 48000, {{94, 1024}}) + track("vide", 30000, {{50, 1001}}),
       29.97},
      {"the first of two video tracks", header + track("vide", 1000, {{10, 40}}) + track("vide", 1000, {{10, 20}}),
       25.0},
      {"a version 1 media header", header + track("vide", 60, {{120, 1}}, 1), 60.0},
      {"audio only", header + track("soun", 48000, {{94, 1024}}), std::nullopt},
      {"no samples", header + track("vide", 1000, {}), std::nullopt},
      {"samples without length", header + track("vide", 1000, {{10, 0}}), std::nullopt},
      {"a media time scale of zero", header + track("vide", 0, {{10, 40}}), std::nullopt},
  };
  qm::test::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = tmp.path() / "clip.mp4";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kFtyp + box("moov", c.movie);
    const Mp4Facts facts = mp4_facts_read(path);
    EXPECT_EQ(facts.video_fps, c.fps);
    EXPECT_EQ(facts.duration, 2.0);
  }

  // A table claiming more runs than its box holds.
  std::string broken = kFtyp + box("moov", header + track("vide", 1000, {{10, 40}}));
  const std::string count = big_endian(1, 4) + big_endian(10, 4);
  broken.replace(broken.find(count), 4, big_endian(1000, 4));
  const auto path = tmp.path() / "broken.mp4";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << broken;
  EXPECT_EQ(mp4_facts_read(path).video_fps, std::nullopt);
}

}  // namespace
}  // namespace qm::capture
