// The probe parsers and the number text, over stream descriptions as
// Debian's ffmpeg 5.1 prints them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/ffmpeg/number_text.h"
#include "capture/ffmpeg/probe.h"

namespace qm::capture {
namespace {

using Titles = std::vector<std::optional<std::string>>;

// The head every description shares; streams follow.
const std::string kInput =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'file:/tmp/clip.mp4':\n"
    "  Metadata:\n"
    "    major_brand     : isom\n"
    "    encoder         : Lavf59.27.100\n"
    "  Duration: 00:00:03.00, start: 0.000000, bitrate: 1015 kb/s\n";
// The hex codec tag, the aspect ratios and the tbr and tbn figures stand beside the one real size
// and rate, so a parser has to pick 320x240 and 30 out of lookalikes. The handler name here
// belongs to a video stream and must not turn up among the audio titles.
const std::string kVideo =
    "  Stream #0:0[0x1](und): Video: h264 (Constrained Baseline) (avc1 / 0x31637661), yuv420p(progressive), "
    "320x240 [SAR 1:1 DAR 4:3], 788 kb/s, 30 fps, 30 tbr, 15360 tbn (default)\n"
    "    Metadata:\n"
    "      handler_name    : VideoHandler\n"
    "      vendor_id       : [0][0][0][0]\n";
// The metadata lines must bring their own indentation and line ends, because the cases below test
// how indentation closes a block. An empty string leaves a bare "Metadata:" heading, which is how
// a stream without tags is made.
std::string audio(int index, const std::string& metadata) {
  return "  Stream #0:" + std::to_string(index) + "[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, "
         "fltp, 69 kb/s (default)\n    Metadata:\n" + metadata;
}
// ffmpeg ends with this line when it is given an input and no output. Some cases leave it out, so
// a stream's block must also be complete when the text simply stops.
const std::string kTail = "At least one output file must be specified\n";

// A title outranks a name, and a name outranks a handler name, whatever else the block holds;
// between two titles the earlier one wins. SoundHandler, in any letter case, counts as no name at
// all.
TEST(MediaProbeParse, AudioTitles) {
  struct Case {
    const char* name;
    std::string text;
    // One entry for each audio stream, in the order described. A stream without a title keeps its
    // place as nullopt, so Game, none, Mic stays three entries long and later titles do not move
    // up. An empty list means no audio stream was found.
    Titles titles;
  } cases[] = {
      {"the muxer's default handler name is no title",
       kInput + kVideo + audio(1, "      handler_name    : SoundHandler\n      vendor_id       : [0][0][0][0]\n") + kTail,
       {std::nullopt}},
      {"a title beside SoundHandler",
       kInput + kVideo + audio(1, "      handler_name    : SoundHandler\n      title           : Game\n") + kTail,
       {"Game"}},
      {"a handler name we wrote", kInput + audio(0, "      handler_name    : Mic\n") + kTail, {"Mic"}},
      {"soundhandler in any case", kInput + audio(0, "      handler_name    : SOUNDhandler\n"), {std::nullopt}},
      {"a name after a title does not replace it",
       kInput + audio(0, "      title           : Game\n      name            : Other\n"), {"Game"}},
      {"a title after a name does",
       kInput + audio(0, "      name            : Other\n      title           : Game\n"), {"Game"}},
      {"a name beats a handler name",
       kInput + audio(0, "      handler_name    : Mic\n      name            : Voice\n"), {"Voice"}},
      {"of two titles the first stays",
       kInput + audio(0, "      title           : First\n      title           : Second\n"), {"First"}},
      {"an empty title is none", kInput + audio(0, "      title           : \n"), {std::nullopt}},
      {"a value keeps its inner colons and spaces", kInput + audio(0, "      title           :  Game: Team 2 \n"),
       {"Game: Team 2"}},
      {"a subtitle stream ends the audio stream's block",
       kInput + audio(0, "      title           : Game\n") + "  Stream #0:2: Subtitle: subrip\n    Metadata:\n" +
           "      title           : Captions\n" + audio(3, "      title           : Mic\n"),
       {"Game", "Mic"}},
      {"indentation under six spaces ends the block after its own line",
       kInput + audio(0, "     title           : Game\n      title           : Late\n"), {"Game"}},
      {"Metadata: keeps the block open at any indentation",
       kInput + "  Stream #0:0: Audio: aac\n  Metadata:\n      title           : Game\n", {"Game"}},
      {"carriage returns at line ends are dropped",
       kInput + "  Stream #0:0: Audio: aac\r\n    Metadata:\r\n      title           : Game\r\n", {"Game"}},
      {"three streams: Game, none, Mic",
       kInput + kVideo + audio(1, "      handler_name    : Game\n") + audio(2, "      handler_name    : SoundHandler\n") +
           audio(3, "      handler_name    : Mic\n") + kTail,
       {"Game", std::nullopt, "Mic"}},
      {"a missing file has no streams", "file:/tmp/missing.mp4: No such file or directory\n", {}},
  };
  for (const auto& c : cases) {
    // Comparing the whole list checks the number of streams and their order as well as the titles.
    EXPECT_EQ(media_probe_parse(c.text).audio_titles, c.titles) << c.name;
  }
}

// Size and rate must come from the same line. In the tbr case the first line has 1920x1080 but no
// fps, so the answer is 640x360 at 25, not a mix of the two. The overflowing side is 4294967296,
// one more than 32 bits hold, and it must yield nothing rather than wrap to 0.
TEST(MediaProbeParse, VideoFacts) {
  struct Case {
    const char* name;
    std::string text;
    // Width, height and frames a second; nullopt where no line gives all three.
    std::optional<std::tuple<std::uint32_t, std::uint32_t, double>> video;
  } cases[] = {
      {"size and rate", kInput + kVideo, std::tuple{320u, 240u, 30.0}},
      {"a fractional rate",
       "  Stream #0:0: Video: h264 (High), yuv420p(tv, bt709, progressive), 1920x1080 [SAR 1:1 DAR 16:9], 59.94 fps, "
       "59.94 tbr, 1k tbn\n",
       std::tuple{1920u, 1080u, 59.94}},
      {"tbr only, then a second video line with both",
       "  Stream #0:0: Video: h264, yuv420p, 1920x1080, 30 tbr, 1k tbn\n"
       "  Stream #0:1: Video: mjpeg, yuvj420p, 640x360, 25 fps, 25 tbr\n",
       std::tuple{640u, 360u, 25.0}},
      {"the first video line that parses stays",
       "  Stream #0:0: Video: h264, 1280x720, 60 fps\n  Stream #0:1: Video: h264, 640x360, 25 fps\n",
       std::tuple{1280u, 720u, 60.0}},
      {"a hex codec tag is no size",
       "  Stream #0:0: Video: rawvideo, 0x30323449, 320x180, 25 fps\n", std::tuple{320u, 180u, 25.0}},
      {"a zero side is no size", "  Stream #0:0: Video: h264, 0x720, 30 fps\n", std::nullopt},
      {"a size without a rate", "  Stream #0:0: Video: h264, 1920x1080, 30 tbr\n", std::nullopt},
      {"a zero rate", "  Stream #0:0: Video: h264, 1920x1080, 0 fps\n", std::nullopt},
      {"a plus sign is allowed", "  Stream #0:0: Video: h264, +1920x+1080, +30 fps\n", std::tuple{1920u, 1080u, 30.0}},
      {"an overflowing side", "  Stream #0:0: Video: h264, 4294967296x1080, 30 fps\n", std::nullopt},
      {"no video", kInput + audio(0, ""), std::nullopt},
  };
  for (const auto& c : cases) {
    auto video = media_probe_parse(c.text).video;
    // This has to stop the test on a mismatch, since the lines below dereference both optionals.
    ASSERT_EQ(video.has_value(), c.video.has_value()) << c.name;
    // Both are empty here, which is what the case expects.
    if (!video) continue;
    EXPECT_EQ(video->width, std::get<0>(*c.video)) << c.name;
    EXPECT_EQ(video->height, std::get<1>(*c.video)) << c.name;
    EXPECT_DOUBLE_EQ(video->fps, std::get<2>(*c.video)) << c.name;
  }
}

// Hours, minutes and seconds add up to seconds: 00:01:05.23 is 1 * 60 + 5.23 = 65.23, and
// 01:00:00.5 is 3600.5. The field ends at a comma or at the line's end, and the start time after
// it is not subtracted: 10.0 stays 10.0 beside a start of 1.5.
TEST(MediaDurationParse, TheDurationFieldFolds) {
  struct Case {
    std::string text;
    std::optional<double> seconds;
  } cases[] = {
      {"  Duration: 00:01:05.23, start: 0.000000, bitrate: 1 kb/s\n", 65.23},
      {"  Duration: 00:00:10.00, start: 1.5\n", 10.0},
      {"  Duration: 01:00:00.5\n", 3600.5},
      {"  Duration: N/A, start: 0.000000, bitrate: N/A\n", std::nullopt},
      {"  Duration: , start: 0\n", std::nullopt},
      {"  Duration: 00:xx:10.00, start: 0\n", std::nullopt},
      {"  Duration: 00: 01:05, start: 0\n", std::nullopt},  // parts are not trimmed
      {"no such line\n", std::nullopt},
      {kInput, 3.0},
  };
  for (const auto& c : cases) {
    auto seconds = media_duration_parse(c.text);
    ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.text;
    if (seconds) {
      // The sum of the parts may differ from the literal in its last bits, hence the tolerance.
      EXPECT_NEAR(*seconds, *c.seconds, 1e-9) << c.text;
    }
  }
}

TEST(MediaProbeParse, TheLevelTaggedLogOfARunReadsAsAProbe) {
  // What a thumbnail run (started with "-loglevel level+info") writes: every
  // line tagged, a decoder's warning among them.
  std::string tagged = "[info] ffmpeg version 5.1.9\n";
  const std::string description = kInput + kVideo + audio(1, "      handler_name    : Game\n");
  // Each pass moves past one newline. The description must end in a newline: otherwise find would
  // give npos, end + 1 would wrap to 0 and the loop would start over without end.
  for (std::size_t at = 0; at < description.size();) {
    const std::size_t end = description.find('\n', at);
    // The + 1 takes the newline along, so the tagged text keeps the same line breaks.
    tagged += "[info] " + description.substr(at, end - at + 1);
    at = end + 1;
  }
  // The decoder's context comes before the level tag here, and the message looks like an audio
  // stream. If the line got through, the title list below would have a second entry.
  tagged += "[h264 @ 0x55d0] [warning] Stream #9: Audio: says a decoder\n";
  tagged += "[info] Stream mapping:\n";

  // The filter runs first and hands on the info lines without their tags, which gives the parser
  // the indentation it relies on.
  const MediaProbe probe = media_probe_parse(ffmpeg_info_lines(tagged));
  EXPECT_EQ(probe.audio_titles, (Titles{"Game"}));
  ASSERT_TRUE(probe.video);
  EXPECT_EQ(probe.video->width, 320u);
  EXPECT_EQ(probe.duration, 3.0);
  // Untagged, nothing of it is a probe's description.
  EXPECT_FALSE(media_probe_parse(tagged).video);
}

// Inputs and outputs number their streams alike, so "Stream #0:0" stands under both Input #0 and
// Output #0. Only the heading above a line tells whose it is, and the values differ between blocks
// so that a mix-up shows.
TEST(Mp4OutputStreamsParse, AnOutputsBlockReadsAsTheWrittenMp4) {
  // A cut with its thumbnail describes two inputs, then the clip's output
  // with the titles it was given, then (after the mapping, once its first
  // frame came) the thumbnail's output.
  const std::string text =
      kInput + kVideo + audio(1, "      handler_name    : Recorded\n") +
      "Input #1, mov,mp4,m4a,3gp,3g2,mj2, from 'file:/tmp/rec.mp4':\n"
      "  Duration: 00:00:30.00, start: 0.066667, bitrate: 640 kb/s\n"
      "  Stream #1:0[0x1](und): Video: h264 (High), yuv420p(progressive), 1280x720, 30 fps, 30 tbr, 15360 tbn\n"
      "Output #0, mp4, to 'file:/tmp/clips/1-2.mp4':\n"
      "  Metadata:\n"
      "    encoder         : Lavf59.27.100\n"
      "  Stream #0:0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, progressive), 1280x720 "
      "[SAR 1:1 DAR 16:9], q=2-31, 642 kb/s, 60 fps, 60 tbr, 15360 tbn (default)\n"
      "    Metadata:\n"
      "      handler_name    : VideoHandler\n"
      "  Stream #0:1(und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 2 kb/s (default)\n"
      "    Metadata:\n"
      "      title           : Game\n"
      "      handler_name    : Game\n"
      "  Stream #0:2(und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 2 kb/s\n"
      "    Metadata:\n"
      "      title           : Voice\n"
      "      name            : Voice chat\n"
      "      handler_name    : SoundHandler\n"
      "  Stream #0:3(und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 2 kb/s\n"
      "    Metadata:\n"
      "      handler_name    : Mic\n"
      "Stream mapping:\n"
      "  Stream #0:0 -> #0:0 (copy)\n"
      "  Stream #1:0 -> #1:0 (h264 (native) -> mjpeg (native))\n"
      "Press [q] to stop, [?] for help\n"
      "Output #1, image2, to 'file:/tmp/clips/thumbs/1-2.jpg':\n"
      "  Stream #1:0(und): Video: mjpeg, yuvj420p(pc, progressive), 320x180 [SAR 1:1 DAR 16:9], q=2-31, "
      "200 kb/s, 30 fps, 30 tbn (default)\n"
      "frame=  450 fps=0.0 q=-1.0 Lq=3.0 size=    5143kB time=00:00:15.00 bitrate=2807.1kbits/s speed=11.9x\n";

  // The second argument is the output's number as ffmpeg prints it after "Output #".
  const MediaProbe clip = mp4_output_streams_parse(text, 0);
  ASSERT_TRUE(clip.video);
  EXPECT_EQ(clip.video->width, 1280u);
  EXPECT_EQ(clip.video->height, 720u);
  // Input #1 has the same 1280x720 but runs at 30, so it is the rate that proves the output's own
  // line was read.
  EXPECT_EQ(clip.video->fps, 60.0);
  // The MP4 keeps a name only as the handler's: a title or name ffmpeg was
  // given beside the muxer's default handler never reaches the file.
  EXPECT_EQ(clip.audio_titles, (Titles{"Game", std::nullopt, "Mic"}));
  // An output's block has no Duration line. Neither the inputs' 3 and 30 seconds nor the time in
  // the progress line may stand in for it.
  EXPECT_EQ(clip.duration, std::nullopt);

  // This block comes after the mapping lines, and its stream is numbered #1:0 like the one of
  // Input #1. A width of 320 rather than 1280 shows the right one was taken.
  const MediaProbe thumbnail = mp4_output_streams_parse(text, 1);
  ASSERT_TRUE(thumbnail.video);
  EXPECT_EQ(thumbnail.video->width, 320u);
  // The clip's three audio streams must not carry over into the next output.
  EXPECT_TRUE(thumbnail.audio_titles.empty());
  // An output's block may open the text; one not described reads empty.
  EXPECT_EQ(mp4_output_streams_parse(text.substr(text.find("Output #0")), 0).audio_titles, clip.audio_titles);
  EXPECT_FALSE(mp4_output_streams_parse(text, 2).video);
  // A description with inputs alone has no output 0, even though it has an Input #0.
  EXPECT_FALSE(mp4_output_streams_parse(kInput + kVideo, 0).video);
}

// The text has the fewest digits that still read back to the same double, and no exponent: 0.1 +
// 0.2 needs all seventeen, while 1e-7 is written out as 0.0000001. Whole numbers get no decimal
// point, and negative zero loses its sign.
TEST(SecondsText, ShortestPlainDecimal) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3, "3"},
      {12.5, "12.5"},
      {0, "0"},
      {-0.0, "0"},
      {60, "60"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      {-2.25, "-2.25"},
      {123456.789, "123456.789"},
  };
  // The exact text matters here: an exponent or trailing zeros would still pass the reading back
  // below.
  for (const auto& c : cases) EXPECT_EQ(seconds_text(c.value), c.text) << c.value;
  // Every text reads back to the same double.
  for (double value : {1.0 / 3, 2.0 / 3, 1e-300, 1.7976931348623157e308, std::nextafter(1.0, 2.0)})
    EXPECT_EQ(std::stod(seconds_text(value)), value);
}

}  // namespace
}  // namespace qm::capture
