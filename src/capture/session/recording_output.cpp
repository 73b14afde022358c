/*
 * Starts the continuous recording by trying encoder candidates in order. For each one
 * `attempt_build` creates the output, the video encoder and one audio encoder per track, then
 * `attempt_start` connects them to their picture and sound and starts the output. A failure in
 * either step is logged and moves on to the next candidate. On success the objects move into
 * `session.recording`, which is also what blocks a second start.
 */
#include "capture/session/recording_output.h"

#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "capture/obs_host/encoder_names.h"
#include "capture/obs_host/mp4_output.h"
#include "capture/obs_host/obs_error.h"
#include "capture/session/encoder_choice.h"
#include "diag/vitals.h"

namespace qm::capture {
namespace {

constexpr std::string_view kReplacedInTrackNames = "$`\\\"";

struct Track {
  std::size_t mixer;
  std::string name;
};

// Chooses the mixer and name of each audio track. Without labels there is one track "Audio", and a
// single label names mixer 0 itself. With more, mixer 0 becomes "Mix" and each label follows one
// mixer later: "Game" and "Mic" give Mix on 0, Game on 1 and Mic on 2.
std::vector<Track> recording_tracks(const std::vector<std::string>& labels) {
  if (labels.empty()) return {{0, "Audio"}};
  if (labels.size() == 1) return {{0, recording_track_name(labels[0])}};
  std::vector<Track> tracks{{0, "Mix"}};
  for (std::size_t k = 0; k < labels.size(); ++k) tracks.push_back({k + 1, recording_track_name(labels[k])});
  return tracks;
}

Result<ObsData> settings_object(ObsContext& context, const std::vector<EncoderSetting>& settings) {
  ObsData data = TRY(context.data_create());
  for (const EncoderSetting& setting : settings) {
    // The setter follows the type held by the value, so numbers have to be given as `long long`,
    // as `160LL` is below.
    if (const auto* text = std::get_if<std::string>(&setting.value)) TRY(context.data_set_string(data, setting.key, *text));
    else TRY(context.data_set_int(data, setting.key, std::get<long long>(setting.value)));
  }
  return data;
}

// Turns a running output into an error; it is asked before each encoder is attached.
Result<void> inactive_check(ObsContext& context, const ObsOutput& output) {
  if (TRY(context.output_active(output))) return Err(obs_error_output_active());
  return Ok();
}

// Holds everything one candidate needs. Until the members are moved into the session they live
// only as long as one pass of the loop.
struct Attempt {
  ObsOutput output;
  ObsEncoder video;
  std::vector<ObsEncoder> audio;
};

// Steps that make the output and its encoders; a failure is a build failure.
Result<Attempt> attempt_build(CaptureSession& session, std::string_view candidate, const std::string& path) {
  ObsContext& context = *session.context;
  Attempt attempt;
  ObsData output_settings = TRY(settings_object(context, {{"path", path}, {"muxer_settings", std::string(kRecordingMuxerSettings)}}));
  attempt.output = TRY(context.output_create(kRecordingOutputType, "quillmarsh_recording", &output_settings));
  std::vector<EncoderSetting> video = video_encoder_settings(candidate, session.video_config, session.bitrate_kbps);
  // The thread count is set only for the software encoder, and only once the session has a frame
  // size to derive it from.
  if (candidate == kSoftwareEncoder && session.width > 0)
    video.push_back({"x264opts", fmt::format("threads={}", x264_threads(session.width, session.height, session.fps,
                                                                         std::thread::hardware_concurrency()))});
  ObsData video_settings = TRY(settings_object(context, video));
  attempt.video = TRY(context.video_encoder_create(candidate, "quillmarsh_rec_video", &video_settings));
  TRY(inactive_check(context, attempt.output));
  TRY(context.output_set_video_encoder(attempt.output, attempt.video));
  for (const Track& track : recording_tracks(session.audio_labels)) {
    ObsData audio_settings = TRY(settings_object(context, {{"rate_control", "CBR"}, {"bitrate", 160LL}}));
    ObsEncoder encoder = TRY(context.audio_encoder_create("ffmpeg_aac", track.name, &audio_settings, track.mixer));
    TRY(inactive_check(context, attempt.output));
    // The mixer's number is also the output's track index, so the file's tracks keep the order of
    // `recording_tracks`.
    TRY(context.output_set_audio_encoder(attempt.output, encoder, track.mixer));
    attempt.audio.push_back(std::move(encoder));
  }
  return attempt;
}

// Encoders must have their input before the output starts. Video comes from the direct capture's
// feed when there is one, otherwise from the library's main video; audio comes from the main audio
// in both cases.
Result<void> attempt_start(ObsContext& context, const Attempt& attempt, const DirectCapture* direct) {
  if (TRY(context.output_active(attempt.output))) return Err(obs_error_output_active());
  if (direct) TRY(context.encoder_use_feed(attempt.video, direct->feed()));
  else TRY(context.encoder_use_main_video(attempt.video));
  for (const ObsEncoder& encoder : attempt.audio) TRY(context.encoder_use_main_audio(encoder));
  // A refused start arrives as a false value rather than a failed call, so the reason is fetched
  // from the output.
  if (!TRY(context.output_start(attempt.output)))
    return Err(obs_error_output_start(obs_output_last_error(attempt.output)));
  return Ok();
}

}  // namespace

std::string recording_track_name(std::string_view label) {
  std::string name(label);
  for (char& c : name)
    if (kReplacedInTrackNames.find(c) != std::string_view::npos) c = '_';
  return name;
}

Result<std::filesystem::path> recording_output_start(CaptureSession& session, const std::filesystem::path& path) {
  if (session.recording) return Err("a recording is already in progress");
  if (path.has_parent_path()) {
    // An error in creating the directory does not end the start; the candidates are still tried.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
  }
  ObsContext& context = *session.context;
  // A failed query counts as an empty list, leaving the choice to `recording_candidates`.
  std::vector<std::string> available = context.video_encoder_types().value_or(std::vector<std::string>{});
  std::vector<std::string> candidates = recording_candidates(session.video_config.encoder, available);

  std::string last_error;
  std::size_t failures = 0;
  for (const std::string& candidate : candidates) {
    auto built = attempt_build(session, candidate, path.string());
    if (!built) {
      last_error = built.error();
      log::warn(kEngineTarget, "capture: building output with {} failed: {}", encoder_log_name(candidate), last_error);
      ++failures;
      continue;
    }
    if (auto started = attempt_start(context, *built, session.direct.get()); !started) {
      last_error = started.error();
      log::warn(kEngineTarget, "capture: output failed to start with {}: {}", encoder_log_name(candidate),
                last_error);
      ++failures;
      continue;  // the attempt's objects are released here, before the next one
    }
    // The session's encoder name and hardware flag are rewritten only after a fallback. If the
    // first candidate starts, the values already in the session stand.
    if (failures > 0) {
      session.encoder = encoder_display_name(candidate);
      session.hardware_encoder = candidate != kSoftwareEncoder;
      log::warn(kEngineTarget, "capture: encoder fell back to {} after {} start failure(s); last error: {}",
                session.encoder, failures, last_error);
    }
    // The video encoder goes to the front, followed by the audio encoders in track order.
    std::vector<ObsEncoder> encoders = std::move(built->audio);
    encoders.insert(encoders.begin(), std::move(built->video));
    session.recording = ActiveRecording{std::move(built->output), path, std::move(encoders)};
    // Whether a recording runs, for the resource sampler; the engine clears
    // it when the recording ends.
    diag::vitals_set_recording(true);
    log::info(kEngineTarget, "capture: continuous recording started ({}) → {}", session.encoder, path.string());
    return path;
  }
  // Carries only the last candidate's error; the earlier ones are in the log.
  return Errf("recording output failed to start: {}", last_error);
}

}  // namespace qm::capture
