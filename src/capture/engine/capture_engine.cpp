/*
 * Works off capture requests one after another against a single CaptureEngine. capture_engine_run
 * receives a request and passes it to capture_engine_serve, where std::visit picks the serve
 * overload for the body's type; an exception on the way ends in answer_panic. The overloads share
 * the session, the microphone test and last_error: a start of capture or recording first ends the
 * test, while a test is refused as long as a session exists. Errors sent through fail() stay in
 * last_error for a later Status, errors sent through a bare answer() do not.
 */
#include "capture/engine/capture_engine.h"

#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "capture/engine/engine_exchange.h"
#include "capture/session/recording_output.h"
#include "capture/store/capture_settings.h"
#include "diag/vitals.h"
#include "util/thread.h"
#include "util/utf8.h"

namespace qm::capture {
namespace {

// Sends the one reply; the request keeps an empty sender, so a second
// answer (after a panic) goes nowhere. A caller that stopped waiting is
// no error.
template <typename T, typename V>
void answer(Sender<T>& reply, V&& value) {
  Sender<T> once = std::move(reply);
  (void)once.send(T(std::forward<V>(value)));
}

// A failure that the next Status reports.
template <typename T>
void fail(CaptureEngine& engine, CaptureReply<T>& reply, std::string error) {
  // Copied here because the next line moves the text into the reply.
  engine.last_error = error;
  answer(reply, Result<T>(Err(std::move(error))));
}

std::filesystem::path capture_dir(const CaptureEngineDeps& deps) {
  return deps.capture_dir ? deps.capture_dir() : capture_dir_resolve();
}

// Hands on the hooks a microphone test needs; the session build, the capture folder and the output
// wait remain the engine's own.
MicTestDeps mic_test_deps(const CaptureEngineDeps& deps) {
  return {.boot = deps.boot,
          .video_config = deps.video_config,
          .audio_config = deps.audio_config,
          .output_missing = deps.output_missing};
}

// A session when there is none: the build's error otherwise.
Result<void> session_ensure(CaptureEngine& engine, const CaptureEngineDeps& deps) {
  // An existing session is kept as it is, so a second Start succeeds without building anything.
  if (engine.session) return Ok();
  // TRY returns the build's error before the assignment, so a failed build leaves engine.session
  // empty.
  engine.session = TRY(deps.session_build ? deps.session_build() : capture_session_build());
  return Ok();
}

// Stops the recording's output and ends the recording, whatever the stop
// says; the stop's error, if any.
Result<void> recording_end(CaptureSession& session, ActiveRecording& recording, const CaptureEngineDeps& deps) {
  // The result is held back instead of returned at once, so the recording flag below is cleared
  // after a failed stop too.
  auto stopped = session.context->output_stop(recording.output, deps.output_stop_wait);
  diag::vitals_set_recording(false);
  return stopped;
}

// The microphone test ends before the build is tried, so it is gone even when the build then
// fails. Success clears last_error, which StartRecording does not do.
void serve(CaptureEngine& engine, CaptureRequest::Start& request, const CaptureEngineDeps& deps) {
  mic_test_stop_for_capture(engine.mic_test);
  if (auto built = session_ensure(engine, deps); !built) return fail(engine, request.reply, built.error());
  engine.last_error.reset();
  answer(request.reply, Result<void>());
}

void serve(CaptureEngine& engine, CaptureRequest::Stop& request, const CaptureEngineDeps& deps) {
  // Taken out of the engine first: should a later step throw, the engine already counts as
  // stopped.
  std::optional<CaptureSession> session = std::exchange(engine.session, std::nullopt);
  if (session && session->recording) {
    (void)recording_end(*session, *session->recording, deps);  // an output that ended by itself is stopped already
    // The recording's output has to go before the session, whose reset shuts down the library the
    // output belongs to.
    session->recording.reset();
  }
  session.reset();  // shuts the library down
  // Sent after the shutdown, so a caller that has its answer knows the session is gone. Stopping
  // without a session succeeds as well.
  answer(request.reply, Result<void>());
}

void serve(CaptureEngine& engine, CaptureRequest::Status& request, const CaptureEngineDeps& deps) {
  CaptureStatus status;
  // Running means that a session exists, with or without a recording in it; without one the
  // encoder stays unset.
  status.running = engine.session.has_value();
  status.clip_dir = capture_clip_dir_text(capture_dir(deps));
  status.last_error = engine.last_error;
  if (engine.session) {
    status.encoder = engine.session->encoder;
    status.hardware_encoder = engine.session->hardware_encoder;
    status.recording = engine.session->recording.has_value();
  }
  status.mic_testing = engine.mic_test != nullptr;
  answer(request.reply, std::move(status));
}

// Needs no Start beforehand, since it builds the session itself when there is none.
void serve(CaptureEngine& engine, CaptureRequest::StartRecording& request, const CaptureEngineDeps& deps) {
  mic_test_stop_for_capture(engine.mic_test);
  if (auto built = session_ensure(engine, deps); !built) return fail(engine, request.reply, built.error());
  auto started = recording_output_start(*engine.session, request.path);
  // A session built just above stays in the engine when the output fails to start, so the next
  // Status says running but not recording.
  if (!started) return fail(engine, request.reply, started.error());
  answer(request.reply, std::move(started));
}

void serve(CaptureEngine& engine, CaptureRequest::StopRecording& request, const CaptureEngineDeps& deps) {
  if (!engine.session) return fail(engine, request.reply, std::string(kCaptureNotStarted));
  // Taken out of the session before the stop, so the recording counts as over even if the stop
  // fails, and a second StopRecording gets kNoRecording.
  std::optional<ActiveRecording> recording = std::exchange(engine.session->recording, std::nullopt);
  if (!recording) {
    diag::vitals_set_recording(false);
    return fail(engine, request.reply, std::string(kNoRecording));
  }
  auto stopped = recording_end(*engine.session, *recording, deps);
  // The path is rescued here because the reset below destroys the recording that holds it.
  std::filesystem::path path = std::move(recording->path);
  recording.reset();  // the output and its encoders
  if (!stopped) return fail(engine, request.reply, stopped.error());
  log::info(kEngineTarget, "capture: continuous recording stopped → {}", utf8_lossy(path.native()));
  answer(request.reply, Result<std::filesystem::path>(std::move(path)));
}

void serve(CaptureEngine& engine, CaptureRequest::MicTestStart& request, const CaptureEngineDeps& deps) {
  // Unlike Start, which pushes a test aside, a test does not displace a session: the caller has to
  // stop capture first.
  if (engine.session) return fail(engine, request.reply, std::string(kMicTestWhileCapturing));
  if (auto started = mic_test_start(engine.mic_test, request.level_event, request.filters, mic_test_deps(deps));
      !started)
    return fail(engine, request.reply, started.error());
  answer(request.reply, Result<void>());
}

void serve(CaptureEngine& engine, CaptureRequest::MicTestUpdate& request, const CaptureEngineDeps&) {
  // A plain answer, so an update that comes too late leaves last_error alone.
  if (!engine.mic_test) return answer(request.reply, Result<void>(Err(std::string(kNoMicTest))));
  mic_test_update(*engine.mic_test, request.filters);
  answer(request.reply, Result<void>());
}

void serve(CaptureEngine& engine, CaptureRequest::MicTestStop& request, const CaptureEngineDeps&) {
  mic_test_stop(engine.mic_test);
  answer(request.reply, Result<void>());
}

// With a session, the library that is already up is asked, unless a recording runs. With neither
// session nor test, the library is started just for the question and shut down again. Refusals and
// boot errors go to the caller alone and leave last_error unchanged.
void serve(CaptureEngine& engine, CaptureRequest::DetectRecommended& request, const CaptureEngineDeps& deps) {
  using Reply = Result<EncoderProbe>;
  if (engine.session) {
    if (engine.session->recording) return answer(request.reply, Reply(Err(std::string(kProbeWhileRecording))));
    auto types = engine.session->context->video_encoder_types();
    // A failed listing becomes an empty one, which gives a probe with every family false rather
    // than an error.
    return answer(request.reply, Reply(encoder_probe_from_types(types.value_or(std::vector<std::string>{}))));
  }
  if (engine.mic_test) return answer(request.reply, Reply(Err(std::string(kProbeWhileMicTest))));
  VideoConfig video = deps.video_config ? deps.video_config() : video_config_load();
  auto boot = obs_boot(video, deps.boot);
  if (!boot) return answer(request.reply, Reply(Err(boot.error())));
  auto types = boot->context->video_encoder_types();
  // The type names are owned strings in their own vector, so they outlast the context. It is
  // released before the answer, and the next request finds no library left over from the probe.
  boot->context.reset();  // the library shuts down
  EncoderProbe probe = encoder_probe_from_types(types.value_or(std::vector<std::string>{}));
  log::info(kEngineTarget, "capture: encoder probe (transient OBS boot) → {}", encoder_probe_text(probe));
  answer(request.reply, Reply(probe));
}

void serve(CaptureEngine& engine, CaptureRequest::HealthCheck& request, const CaptureEngineDeps&) {
  recording_health_check(engine, request.elapsed_seconds);
}

// The error a request gets when serving it threw.
void answer_panic(CaptureRequest& request, const CaptureEngineDeps& deps, const std::string& text) {
  // Works on the same request that serve was given, so its sender is already empty if the reply
  // went out before the throw. The text goes to this caller and is not stored in last_error.
  std::visit(
      [&](auto& body) {
        using Body = std::decay_t<decltype(body)>;
        // A Status reply has no error form, so the text travels in last_error. The other fields
        // except clip_dir keep their defaults, and running is false here even if the engine still
        // holds a session.
        if constexpr (std::is_same_v<Body, CaptureRequest::Status>) {
          CaptureStatus status;
          status.clip_dir = capture_clip_dir_text(capture_dir(deps));
          status.last_error = text;
          answer(body.reply, std::move(status));
        } else if constexpr (!std::is_same_v<Body, CaptureRequest::HealthCheck>) {
          // value_type is the Result this reply channel carries, so one line builds the error for
          // each of the remaining request types.
          answer(body.reply, typename std::decay_t<decltype(body.reply)>::value_type(Err(text)));
        }
      },
      request.body);
}

}  // namespace

void mic_test_stop_for_capture(std::unique_ptr<MicTest>& slot) {
  if (!slot) return;
  log::info(kEngineTarget, "capture: stopping mic test — capture engine takes OBS");
  mic_test_stop(slot);
}

void capture_engine_serve(CaptureEngine& engine, CaptureRequest& request, const CaptureEngineDeps& deps) {
  // The catch keeps an exception from ending the loop in capture_engine_run. The engine stays in
  // whatever state the throw left it: a Stop, for example, has already given up its session.
  try {
    std::visit([&](auto& body) { serve(engine, body, deps); }, request.body);
  } catch (...) {
    PanicInfo info = panic_info_from_current_exception();
    panic_dispatch(info);
    answer_panic(request, deps, fmt::format("capture engine failed: {}", info.message));
  }
}

void capture_engine_run(Receiver<CaptureRequest> requests, const CaptureEngineDeps& deps) {
  std::error_code ignored;
  // A folder that can't be created does not keep the engine from starting; the error code also
  // keeps this call from throwing for it.
  std::filesystem::create_directories(capture_dir(deps) / "clips", ignored);
  CaptureEngine engine;
  while (std::optional<CaptureRequest> request = requests.recv()) {
    capture_engine_serve(engine, *request, deps);
  }
  // Same order as in Stop: what uses the library goes first, the session that shuts it down last.
  engine.mic_test.reset();
  if (engine.session && engine.session->recording) {
    (void)recording_end(*engine.session, *engine.session->recording, deps);
    engine.session->recording.reset();
  }
  engine.session.reset();
}

// Two ids count for nvenc and two for vaapi, either one being enough. A list of just
// "ffmpeg_vaapi" gives vaapi true and the other three false; an empty list gives four times false.
EncoderProbe encoder_probe_from_types(const std::vector<std::string>& types) {
  auto has = [&](std::string_view id) { return std::ranges::find(types, id) != types.end(); };
  return {.nvenc = has("obs_nvenc_h264_tex") || has("ffmpeg_nvenc"),
          .amf = has("h264_texture_amf"),
          .quicksync = has("obs_qsv11_v2"),
          .vaapi = has("ffmpeg_vaapi_tex") || has("ffmpeg_vaapi")};
}

std::string encoder_probe_text(const EncoderProbe& probe) {
  return fmt::format("EncoderProbe {{ nvenc: {}, amf: {}, quicksync: {}, vaapi: {} }}", probe.nvenc, probe.amf,
                     probe.quicksync, probe.vaapi);
}

void recording_health_check(const CaptureEngine& engine, std::uint64_t elapsed_seconds) {
  if (!engine.session || !engine.session->recording) return;
  // A session with a direct capture is judged by its picture alone; the named source is looked up
  // only without one.
  if (const DirectCapture* direct = engine.session->direct.get()) {
    const ObsSize size = direct->picture_size();
    // One zero side is enough: 1920x0 counts as no picture.
    if (size.width == 0 || size.height == 0)
      log::warn(kEngineTarget,
                "capture: no picture of the game grabbed after {}s of recording (video will be black; check that the "
                "game window is mapped)",
                elapsed_seconds);
    else
      log::debug(kEngineTarget, "capture: game picture healthy at {}x{}", size.width, size.height);
    return;
  }
  ObsContext& context = *engine.session->context;
  auto found = context.source_by_name(kGameCaptureName);
  // Covers both a lookup that failed and one that found nothing.
  if (!found || !*found) {
    log::warn(kEngineTarget, "capture: game-capture source missing during recording health check");
    return;
  }
  // A size that can't be read counts as 0x0 and so ends in the warning below.
  ObsSize size = context.source_size(**found).value_or(ObsSize{});
  // Gives the source back as soon as its size is known, before the logging.
  found->reset();
  if (size.width == 0 || size.height == 0) {
    log::warn(kEngineTarget,
              "capture: game-capture source still 0x0 after {}s of recording, hook likely failed (video will be "
              "black; check that the game window is mapped and a compositing window manager runs)",
              elapsed_seconds);
    return;
  }
  log::debug(kEngineTarget, "capture: game-capture source healthy at {}x{}", size.width, size.height);
}

}  // namespace qm::capture
