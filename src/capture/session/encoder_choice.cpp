/*
 * Chooses encoders, bitrate and settings from plain values, with no state beyond constant lists. A
 * choice is looked up first in its own family and then in the automatic order, with software as
 * the last resort. session_encoder_choose returns the first match, while recording_candidates
 * returns the whole list to try, so the two agree on the first hardware encoder.
 * video_encoder_settings then builds the settings for one candidate.
 */
#include "capture/session/encoder_choice.h"

#include <algorithm>

#include "capture/obs_host/encoder_names.h"

namespace qm::capture {
namespace {

bool listed(const std::vector<std::string>& available, std::string_view id) {
  return std::find(available.begin(), available.end(), id) != available.end();
}

// The first of `family` that the library offers.
std::optional<std::string> first_available(const std::vector<std::string_view>& family,
                                           const std::vector<std::string>& available) {
  // The order of the family decides, not the order in which the library lists its encoders.
  for (std::string_view id : family)
    if (listed(available, id)) return std::string(id);
  return std::nullopt;
}

}  // namespace

const std::vector<std::string_view>& encoder_auto_order() {
  static const std::vector<std::string_view> order{"obs_nvenc_h264_tex", "ffmpeg_nvenc", "h264_texture_amf",
                                                   "ffmpeg_vaapi_tex",   "ffmpeg_vaapi", "obs_qsv11_v2"};
  return order;
}

const std::vector<std::string_view>& encoder_family(VideoEncoderChoice choice) {
  static const std::vector<std::string_view> nvenc{"obs_nvenc_h264_tex", "ffmpeg_nvenc", "obs_nvenc_h264_soft"};
  static const std::vector<std::string_view> amf{"h264_texture_amf"};
  static const std::vector<std::string_view> quicksync{"obs_qsv11_v2", "obs_qsv11_soft_v2"};
  static const std::vector<std::string_view> none;
  switch (choice) {
    case VideoEncoderChoice::Nvenc: return nvenc;
    case VideoEncoderChoice::Amf: return amf;
    case VideoEncoderChoice::Quicksync: return quicksync;
    case VideoEncoderChoice::Auto:
    case VideoEncoderChoice::X264: break;
  }
  // The empty list makes the family lookup find nothing, so Auto goes straight on to the automatic
  // order.
  return none;
}

std::uint32_t session_bitrate(std::optional<std::uint32_t> configured, std::uint32_t width, std::uint32_t fps,
                              std::uint32_t ceiling) {
  std::uint64_t bitrate;
  if (configured) {
    bitrate = *configured;
  } else {
    // The tier comes from the width alone; above 30 fps it grows with the rate. A width of 1280 at
    // 60 fps gives 6000 × 60 / 30 = 12000, which a ceiling of 8000 then cuts to 8000.
    bitrate = width >= 1920 ? 10'000 : width >= 1280 ? 6'000 : width >= 854 ? 3'000 : 2'000;
    if (fps >= 31) bitrate = bitrate * fps / 30;
  }
  // The ceiling must be at least 1000, since std::clamp needs its lower limit not to exceed the
  // upper. A configured bitrate is clamped too.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(bitrate, 1'000, ceiling));
}

std::optional<std::string> session_encoder_choose(VideoEncoderChoice choice,
                                                  const std::vector<std::string>& available) {
  // Leaves at once, so an explicit software choice never falls through to hardware.
  if (choice == VideoEncoderChoice::X264) return std::nullopt;
  if (auto found = first_available(encoder_family(choice), available)) return found;
  // Reached when the family has nothing on offer: Amf with only ffmpeg_vaapi available gives
  // ffmpeg_vaapi.
  return first_available(encoder_auto_order(), available);
}

std::vector<std::string> recording_candidates(VideoEncoderChoice choice, const std::vector<std::string>& available) {
  std::vector<std::string> candidates;
  if (choice != VideoEncoderChoice::X264) {
    // Takes one member of the family, not all of them. Quicksync with obs_qsv11_v2 and
    // ffmpeg_nvenc on offer gives obs_qsv11_v2, ffmpeg_nvenc, obs_x264.
    if (auto found = first_available(encoder_family(choice), available)) encoder_candidate_push(candidates, *found);
    for (std::string_view id : encoder_auto_order())
      if (listed(available, id)) encoder_candidate_push(candidates, id);
  }
  // Added without looking at `available`, so the list is not empty even when no hardware encoder
  // is offered.
  encoder_candidate_push(candidates, kSoftwareEncoder);
  return candidates;
}

std::uint32_t x264_threads(std::uint32_t width, std::uint32_t height, std::uint32_t fps, std::uint32_t processors) {
  constexpr std::uint64_t kPixelsPerThread = 1280ull * 720 * 30 / 4;
  const std::uint64_t pixels = std::uint64_t{width} * height * fps;
  // Rounds up, so a started share gets a thread. 1280×720 at 30 fps wants 4; 1920×1080 at 60 fps
  // wants 18, which 8 processors limit to 8.
  const std::uint64_t wanted = (pixels + kPixelsPerThread - 1) / kPixelsPerThread;
  // The upper limit is raised to 2 as well, which keeps the range valid when 0 or 1 processors are
  // reported.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(wanted, 2, std::max<std::uint32_t>(processors, 2)));
}

std::uint32_t encoder_quality_clamp(std::uint32_t quality) { return std::clamp<std::uint32_t>(quality, 14, 30); }

std::vector<EncoderSetting> video_encoder_settings(std::string_view candidate, const VideoConfig& config,
                                                   std::uint32_t bitrate_kbps) {
  const bool software = candidate == kSoftwareEncoder;
  const long long b = bitrate_kbps;
  const long long q = encoder_quality_clamp(config.quality);
  std::vector<EncoderSetting> settings;
  switch (config.rate_control) {
    case RateControl::Cbr:
      settings = {{"rate_control", "CBR"}, {"bitrate", b}};
      break;
    case RateControl::Vbr:
      // The peak is one and a half times the target: 6000 allows 9000.
      settings = {{"rate_control", "VBR"}, {"bitrate", b}, {"max_bitrate", b + b / 2}};
      break;
    case RateControl::Cqp:
      // Quality replaces the bitrate here, so none is set. Software gets it as crf; for hardware
      // the same value goes under each of the qp keys, whichever encoder the candidate is.
      if (software) settings = {{"rate_control", "CRF"}, {"crf", q}};
      else settings = {{"rate_control", "CQP"}, {"cqp", q}, {"qp", q}, {"qpi", q}, {"qpp", q}, {"qpb", q}};
      break;
  }
  settings.push_back({"keyint_sec", 1LL});
  std::string preset;
  switch (config.encoder_speed) {
    case EncoderSpeed::Speed: preset = software ? "ultrafast" : "speed"; break;
    // For software, Balanced and Quality give the same preset; only Speed differs.
    case EncoderSpeed::Balanced: preset = software ? "veryfast" : "balanced"; break;
    case EncoderSpeed::Quality: preset = software ? "veryfast" : "quality"; break;
  }
  settings.push_back({"preset", preset});
  return settings;
}

}  // namespace qm::capture
