/*
 * Pins how video encoder ids are turned into text and collected into a candidate list. An id in
 * the display table gets a friendly name; other ids fall back to the log form, which is upper case
 * for recognised ids and a quoted Other(...) for the rest. The candidate list is edited in place,
 * keeps its order and takes no id twice.
 */
#include <gtest/gtest.h>

#include "capture/obs_host/encoder_names.h"

namespace qm::capture {
namespace {

TEST(EncoderNames, DisplayNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"h264_texture_amf", "AMD AMF H.264"},        {"ffmpeg_vaapi", "VA-API H.264 (GPU)"},
      {"ffmpeg_vaapi_tex", "VA-API H.264 (GPU)"},   {"obs_nvenc_h264_tex", "NVENC H.264"},
      {"obs_nvenc_h264_soft", "NVENC H.264"},       {"ffmpeg_nvenc", "NVENC H.264"},
      {"obs_qsv11_v2", "Intel QuickSync H.264"},    {"obs_qsv11_soft_v2", "Intel QuickSync H.264"},
      {"obs_x264", "x264 (CPU)"},
      // Outside the table: the log identifier.
      {"obs_nvenc_hevc_tex", "OBS_NVENC_HEVC_TEX"}, {"obs_nvenc_h264_cuda", "Other(\"obs_nvenc_h264_cuda\")"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(encoder_display_name(id), name) << id;
}

TEST(EncoderNames, LogNames) {
  EXPECT_EQ(encoder_log_name("obs_x264"), "OBS_X264");
  EXPECT_EQ(encoder_log_name("ffmpeg_vaapi_tex"), "FFMPEG_VAAPI_TEX");
  // Lookup is case-sensitive, so even the upper-case log form of a known id is itself unknown.
  EXPECT_EQ(encoder_log_name("OBS_X264"), "Other(\"OBS_X264\")");
  // A quote inside an unknown id is escaped, so the closing quote stays unambiguous.
  EXPECT_EQ(encoder_log_name("we\"ird"), "Other(\"we\\\"ird\")");
  EXPECT_EQ(encoder_log_list({"ffmpeg_svt_av1", "obs_x264", "x"}), "[FFMPEG_SVT_AV1, OBS_X264, Other(\"x\")]");
  EXPECT_EQ(encoder_log_list({}), "[]");
}

TEST(EncoderNames, CandidatePushKeepsFirstAppearance) {
  std::vector<std::string> list{"obs_nvenc_h264_tex", "obs_x264"};
  encoder_candidate_push(list, "obs_x264");
  EXPECT_EQ(list, (std::vector<std::string>{"obs_nvenc_h264_tex", "obs_x264"}));
  encoder_candidate_push(list, "ffmpeg_vaapi");
  encoder_candidate_push(list, "ffmpeg_vaapi");
  EXPECT_EQ(list, (std::vector<std::string>{"obs_nvenc_h264_tex", "obs_x264", "ffmpeg_vaapi"}));
  encoder_candidate_push(list, "OBS_X264");  // ids compare byte for byte
  EXPECT_EQ(list.size(), 4u);
}

}  // namespace
}  // namespace qm::capture
