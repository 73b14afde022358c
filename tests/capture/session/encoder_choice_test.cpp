// The encoder, bitrate and encoder-settings rules, as tables.
#include <gtest/gtest.h>

#include "capture/session/encoder_choice.h"

namespace qm::capture {
namespace {

using Ids = std::vector<std::string>;

// Runs the encoder decisions from choice to settings: which encoder a session gets, which ones a
// recording tries in turn, then the bitrate, the x264 thread count and the settings handed to the
// encoder. Each function is called with plain values and its result compared whole, so no encoder
// or device is needed. The tests are independent, but the last one changes a single config step by
// step, so its checks depend on their order.
TEST(EncoderChoice, SessionChoiceByFamilyThenAutoOrder) {
  struct Case {
    VideoEncoderChoice choice;
    Ids available;
    std::optional<std::string> chosen;
  };
  // The requested family wins, otherwise the auto order decides: Amf with no AMF encoder available
  // gets obs_nvenc_h264_tex. The soft variants are found through their own family, so Auto with
  // nothing but those yields nullopt, and x264 is not a silent fallback here.
  const Case cases[] = {
      {VideoEncoderChoice::Auto, {"obs_nvenc_h264_tex", "obs_qsv11_v2"}, "obs_nvenc_h264_tex"},
      {VideoEncoderChoice::Quicksync, {"obs_qsv11_soft_v2", "h264_texture_amf"}, "obs_qsv11_soft_v2"},
      {VideoEncoderChoice::Amf, {"obs_nvenc_h264_tex", "obs_x264"}, "obs_nvenc_h264_tex"},
      {VideoEncoderChoice::Nvenc, {"obs_nvenc_h264_soft"}, "obs_nvenc_h264_soft"},
      {VideoEncoderChoice::Auto, {"obs_nvenc_h264_soft", "obs_qsv11_soft_v2"}, std::nullopt},
      {VideoEncoderChoice::X264, {"obs_nvenc_h264_tex", "ffmpeg_nvenc"}, std::nullopt},
      {VideoEncoderChoice::Auto, {}, std::nullopt},
      // The NVENC encoder of this platform's library, in the family and the auto order.
      {VideoEncoderChoice::Auto, {"ffmpeg_vaapi", "ffmpeg_nvenc", "obs_x264"}, "ffmpeg_nvenc"},
      {VideoEncoderChoice::Nvenc, {"obs_nvenc_h264_soft", "ffmpeg_nvenc"}, "ffmpeg_nvenc"},
  };
  for (const Case& c : cases) EXPECT_EQ(session_encoder_choose(c.choice, c.available), c.chosen);
}

TEST(EncoderChoice, RecordingCandidatesAreUniqueAndEndWithX264) {
  struct Case {
    VideoEncoderChoice choice;
    Ids available;
    Ids candidates;
  };
  // The order comes from the rules, not from the available list: ffmpeg_nvenc is listed first in
  // the sixth row yet comes after obs_nvenc_h264_tex. obs_x264 closes the list even when it was
  // not reported available, and appears once when it was.
  const Case cases[] = {
      {VideoEncoderChoice::Quicksync, {"obs_qsv11_v2", "obs_nvenc_h264_tex"}, {"obs_qsv11_v2", "obs_nvenc_h264_tex", "obs_x264"}},
      {VideoEncoderChoice::Nvenc, {"obs_nvenc_h264_soft", "h264_texture_amf"}, {"obs_nvenc_h264_soft", "h264_texture_amf", "obs_x264"}},
      {VideoEncoderChoice::X264, {"obs_nvenc_h264_tex"}, {"obs_x264"}},
      {VideoEncoderChoice::Auto, {}, {"obs_x264"}},
      {VideoEncoderChoice::Amf, {"obs_nvenc_h264_tex"}, {"obs_nvenc_h264_tex", "obs_x264"}},
      {VideoEncoderChoice::Nvenc, {"ffmpeg_nvenc", "obs_nvenc_h264_tex", "ffmpeg_vaapi"},
       {"obs_nvenc_h264_tex", "ffmpeg_nvenc", "ffmpeg_vaapi", "obs_x264"}},
      {VideoEncoderChoice::Auto, {"obs_x264", "ffmpeg_nvenc"}, {"ffmpeg_nvenc", "obs_x264"}},
  };
  for (const Case& c : cases) EXPECT_EQ(recording_candidates(c.choice, c.available), c.candidates);
}

TEST(EncoderChoice, BitrateTableAndClamps) {
  struct Case {
    std::optional<std::uint32_t> configured;
    std::uint32_t width, fps, ceiling, bitrate;
  };
  // Without a configured value the width picks a base rate that grows with the frame rate: 1920
  // gets 10000 at 30 and 20000 at 60. The step from 2000 to 3000 lies between widths 852 and 854.
  // A configured value replaces that and is still clamped, so 500 becomes 1000 and 60000 becomes
  // the ceiling passed in.
  const Case cases[] = {
      {{}, 1920, 30, kBitrateCeiling, 10000}, {{}, 1920, 60, kBitrateCeiling, 20000},
      {{}, 1280, 45, kBitrateCeiling, 9000},  {{}, 1706, 30, kBitrateCeiling, 6000},
      {{}, 854, 30, kBitrateCeiling, 3000},   {{}, 852, 30, kBitrateCeiling, 2000},
      {{}, 4096, 240, kBitrateCeiling, 50000}, {500, 1920, 30, kBitrateCeiling, 1000},
      {60000, 1920, 30, kBitrateCeiling, 50000}, {60000, 1920, 30, kSoftwareBitrateCeiling, 8000},
      {9000, 1280, 30, kSoftwareBitrateCeiling, 8000}, {9000, 1280, 30, kBitrateCeiling, 9000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(session_bitrate(c.configured, c.width, c.fps, c.ceiling), c.bitrate) << c.width << "@" << c.fps;
}

TEST(EncoderChoice, X264ThreadsFollowTheFrameAndRate) {
  struct Case {
    std::uint32_t width, height, fps, processors, threads;
  };
  // Threads grow with pixels per second: 1280x720 at 30 gets 4, and 1920x1080 has 2.25 times the
  // pixels, hence 9. At 60 that would be 18, but 16 is expected. Two is the floor, even with a
  // processor count of 0.
  const Case cases[] = {
      {1280, 720, 30, 16, 4}, {852, 480, 30, 16, 2}, {640, 360, 30, 16, 2}, {1920, 1080, 60, 16, 16},
      {1920, 1080, 30, 16, 9}, {1280, 720, 30, 2, 2}, {1280, 720, 30, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(x264_threads(c.width, c.height, c.fps, c.processors), c.threads)
        << c.width << "x" << c.height << "@" << c.fps << " on " << c.processors;
}

TEST(EncoderChoice, QualityClampRateControlAndPresets) {
  EXPECT_EQ(encoder_quality_clamp(0), 14u);
  EXPECT_EQ(encoder_quality_clamp(14), 14u);
  EXPECT_EQ(encoder_quality_clamp(30), 30u);
  EXPECT_EQ(encoder_quality_clamp(51), 30u);

  using S = std::vector<EncoderSetting>;
  VideoConfig config;
  // Out of range on purpose: the settings below must carry the clamped 30, not 51.
  config.quality = 51;
  EXPECT_EQ(video_encoder_settings("obs_x264", config, 6000),
            (S{{"rate_control", "CRF"}, {"crf", 30LL}, {"keyint_sec", 1LL}, {"preset", "veryfast"}}));
  // The same quality goes out under several keys. Vectors compare in order, so moving a setting
  // fails the test too.
  EXPECT_EQ(video_encoder_settings("ffmpeg_nvenc", config, 6000),
            (S{{"rate_control", "CQP"}, {"cqp", 30LL}, {"qp", 30LL}, {"qpi", 30LL}, {"qpp", 30LL}, {"qpb", 30LL},
               {"keyint_sec", 1LL}, {"preset", "balanced"}}));
  config.rate_control = RateControl::Vbr;
  config.encoder_speed = EncoderSpeed::Speed;
  // 6001 * 1.5 is 9001.5, so the odd bitrate shows that max_bitrate drops the fraction.
  EXPECT_EQ(video_encoder_settings("obs_x264", config, 6001),
            (S{{"rate_control", "VBR"}, {"bitrate", 6001LL}, {"max_bitrate", 9001LL}, {"keyint_sec", 1LL},
               {"preset", "ultrafast"}}));
  config.rate_control = RateControl::Cbr;
  config.encoder_speed = EncoderSpeed::Quality;
  // x264 keeps veryfast for Quality, the same preset as with the config's default speed.
  EXPECT_EQ(video_encoder_settings("obs_x264", config, 3000),
            (S{{"rate_control", "CBR"}, {"bitrate", 3000LL}, {"keyint_sec", 1LL}, {"preset", "veryfast"}}));
  // Reading back() relies on the preset being the last setting.
  EXPECT_EQ(video_encoder_settings("h264_texture_amf", config, 3000).back(), (EncoderSetting{"preset", "quality"}));
}

}  // namespace
}  // namespace qm::capture
