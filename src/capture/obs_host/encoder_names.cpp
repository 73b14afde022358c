/*
 * Turns encoder type ids into text for people and for log lines, and keeps a list of ids free of
 * duplicates. The display name comes from a small table and falls back to the log name; the log
 * name depends on a second table of known ids, and the log list joins log names. The tables are
 * constant, so the functions share no changing state.
 */
#include "capture/obs_host/encoder_names.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "util/text.h"

namespace qm::capture {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kDisplayNames{{
    {"h264_texture_amf", "AMD AMF H.264"},
    {"ffmpeg_vaapi", "VA-API H.264 (GPU)"},
    {"ffmpeg_vaapi_tex", "VA-API H.264 (GPU)"},
    {"obs_nvenc_h264_tex", "NVENC H.264"},
    {"obs_nvenc_h264_soft", "NVENC H.264"},
    // The NVENC encoder of the Linux library.
    {"ffmpeg_nvenc", "NVENC H.264"},
    {"obs_qsv11_v2", "Intel QuickSync H.264"},
    {"obs_qsv11_soft_v2", "Intel QuickSync H.264"},
    {"obs_x264", "x264 (CPU)"},
}};

// The video encoder types the layer knows by name; others are Other(…).
constexpr std::array<std::string_view, 22> kKnownTypes{
    "obs_x264",          "obs_nvenc_h264_tex", "obs_nvenc_h264_soft", "obs_nvenc_hevc_tex", "obs_nvenc_hevc_soft",
    "obs_nvenc_av1_tex", "obs_nvenc_av1_soft", "h264_texture_amf",    "h265_texture_amf",   "av1_texture_amf",
    "obs_qsv11_v2",      "obs_qsv11_soft_v2",  "obs_qsv11_hevc",      "obs_qsv11_av1",      "ffmpeg_vaapi",
    "ffmpeg_vaapi_tex",  "ffmpeg_hevc_vaapi",  "ffmpeg_hevc_vaapi_tex", "ffmpeg_nvenc",     "ffmpeg_hevc_nvenc",
    "ffmpeg_svt_av1",    "ffmpeg_aom_av1",
};

}  // namespace

std::string encoder_display_name(std::string_view type_id) {
  // An id may be known yet have no entry here: "ffmpeg_hevc_vaapi" comes out as
  // "FFMPEG_HEVC_VAAPI".
  for (const auto& [id, name] : kDisplayNames)
    if (id == type_id) return std::string(name);
  return encoder_log_name(type_id);
}

std::string encoder_log_name(std::string_view type_id) {
  // Checked before the capitals, on the exact bytes: "OBS_X264" is not a known id and gives
  // Other("OBS_X264").
  if (std::find(kKnownTypes.begin(), kKnownTypes.end(), type_id) == kKnownTypes.end())
    return fmt::format("Other({})", debug_quoted(type_id));
  std::string upper(type_id);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string encoder_log_list(const std::vector<std::string>& type_ids) {
  std::vector<std::string> names;
  for (const std::string& id : type_ids) names.push_back(encoder_log_name(id));
  return fmt::format("[{}]", fmt::join(names, ", "));
}

void encoder_candidate_push(std::vector<std::string>& candidates, std::string_view type_id) {
  // A repeated id keeps its first place, so the order of trying does not change.
  if (std::find(candidates.begin(), candidates.end(), type_id) == candidates.end()) candidates.emplace_back(type_id);
}

}  // namespace qm::capture
