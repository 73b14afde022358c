// The typed calls of the context: each is one hop to the command thread,
// and a null object from the library becomes a library error.
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "capture/obs_host/log_bridge.h"
#include "capture/obs_host/obs_context.h"
#include "util/utf8.h"

namespace qm::capture {
namespace {

// Copies the text because a string_view need not end in a NUL, while the library takes C strings.
// An inner NUL is refused rather than passed on: "ab\0cd" would reach the library as "ab". Callers
// keep the returned string in a local for the whole hop, since the body hands over its `c_str()`.
Result<std::string> c_text(std::string_view text, std::string_view what) {
  if (text.find('\0') != std::string_view::npos) return Err(obs_error_nul_text(what));
  return std::string(text);
}

// A null pointer and an empty handle both come out as nullptr, so a caller can pass either one for
// "no settings".
ObsRaw raw_of(const ObsData* data) { return data ? data->raw() : nullptr; }

// The stop signal arrives on a library thread; the caller waits here.
struct StopWait {
  std::mutex mutex;
  std::condition_variable stopped;
  // Guarded by `mutex`. It records a signal that arrives before the caller starts to wait; the
  // condition variable alone would lose it.
  bool done = false;
  // The signal's code is ignored: the waiter only learns that the output has stopped, not why.
  static void on_stop(void* param, long long) {
    auto* wait = static_cast<StopWait*>(param);
    {
      std::lock_guard lock(wait->mutex);
      wait->done = true;
    }
    wait->stopped.notify_all();
  }
};

}  // namespace

// Two levels of result: an error means the call never got through to the command thread, while a
// Result holding false is the library's own refusal. `reset_video` passes on the library's int
// code in the same way. Capturing `settings` by reference is fine because `call` does not return
// before the body has run or been dropped.
Result<bool> ObsContext::reset_audio(const ObsAudioSettings& settings) {
  return call([&](ObsLibrary& lib) { return lib.reset_audio(settings); });
}

Result<int> ObsContext::reset_video(const ObsVideoSettings& settings) {
  return call([&](ObsLibrary& lib) { return lib.reset_video(settings); });
}

// The command thread is held for as long as the library call takes, so other queued calls wait
// behind it.
Result<std::size_t> ObsContext::video_output_warm(std::size_t frames, std::uint32_t timeout_ms) {
  return call([&](ObsLibrary& lib) { return lib.video_output_warm(frames, timeout_ms); });
}

Result<std::optional<ObsVideoSettings>> ObsContext::video_info() {
  return call([](ObsLibrary& lib) -> std::optional<ObsVideoSettings> {
    ObsVideoSettings settings;
    // Having no video settings is an ordinary answer here, an empty optional and not an error.
    if (!lib.get_video_info(settings)) return std::nullopt;
    return settings;
  });
}

Result<std::vector<std::string>> ObsContext::video_encoder_types() {
  return call([](ObsLibrary& lib) {
    std::vector<std::string> types;
    std::string id;
    // The library is asked for index 0, 1, 2 and so on until it returns false. Skipped types still
    // advance the index, so a `continue` cannot end the list early or repeat an entry. The whole
    // walk is one body, which costs one hop instead of one per type.
    for (std::size_t i = 0; lib.enum_encoder_types(i, id); ++i) {
      if (lib.get_encoder_type(id.c_str()) != ObsEncoderKind::Video) continue;
      // Either flag is enough to drop the type: the mask is the two bits joined, and a type with
      // just one of them set gives a nonzero result.
      if (lib.get_encoder_caps(id.c_str()) & (kObsEncoderCapDeprecated | kObsEncoderCapInternal)) continue;
      types.push_back(id);
    }
    return types;
  });
}

Result<ObsData> ObsContext::data_create() {
  // The pattern shared by the creating calls: `TRY` returns early when the hop itself fails, then
  // a null object is turned into an error of its own. `adopt` takes no extra reference, so the
  // handle takes over the one the library call returned and releases it later.
  ObsRaw raw = TRY(call([](ObsLibrary& lib) { return lib.data_create(); }));
  if (!raw) return Err(obs_error_null_pointer("obs_data_create"));
  return adopt<ObsKind::Data>(raw);
}

Result<ObsData> ObsContext::data_from_json(std::string_view json) {
  std::string text = TRY(c_text(json, "the settings JSON"));
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) { return lib.data_create_from_json(text.c_str()); }));
  // The message says that the settings were rejected but leaves out the JSON text.
  if (!raw) return Err(obs_error_null_pointer("obs_data_create_from_json rejected the settings"));
  return adopt<ObsKind::Data>(raw);
}

Result<void> ObsContext::data_set_string(const ObsData& data, std::string_view key, std::string_view value) {
  std::string k = TRY(c_text(key, "a settings key"));
  // An error here names the key but not the value. The key has already passed its own NUL check by
  // this point.
  std::string v = TRY(c_text(value, fmt::format("the setting {}", key)));
  return call([&](ObsLibrary& lib) { lib.data_set_string(data.raw(), k.c_str(), v.c_str()); });
}

Result<void> ObsContext::data_set_int(const ObsData& data, std::string_view key, long long value) {
  std::string k = TRY(c_text(key, "a settings key"));
  return call([&](ObsLibrary& lib) { lib.data_set_int(data.raw(), k.c_str(), value); });
}

Result<std::string> ObsContext::data_string(const ObsData& data, std::string_view key) {
  std::string k = TRY(c_text(key, "a settings key"));
  // The text is converted to a string of our own inside the body, while the command thread is
  // still busy with it. Returning the library's pointer would let a later queued call change or
  // free the text before the caller reads it.
  return call([&](ObsLibrary& lib) { return utf8_lossy(lib.data_get_string(data.raw(), k.c_str())); });
}

Result<long long> ObsContext::data_int(const ObsData& data, std::string_view key) {
  std::string k = TRY(c_text(key, "a settings key"));
  return call([&](ObsLibrary& lib) { return lib.data_get_int(data.raw(), k.c_str()); });
}

Result<std::optional<std::string>> ObsContext::source_type_display_name(std::string_view type_id) {
  std::string id = TRY(c_text(type_id, "a source type"));
  return call([&](ObsLibrary& lib) -> std::optional<std::string> {
    // The name stays the library's, so it too is copied within the body; null means that the type
    // is unknown.
    const char* name = lib.source_get_display_name(id.c_str());
    if (!name) return std::nullopt;
    return utf8_lossy(name);
  });
}

Result<std::uint32_t> ObsContext::source_type_output_flags(std::string_view type_id) {
  std::string id = TRY(c_text(type_id, "a source type"));
  return call([&](ObsLibrary& lib) { return lib.get_source_output_flags(id.c_str()); });
}

Result<ObsSource> ObsContext::source_create(std::string_view type_id, std::string_view name, const ObsData* settings,
                                            const ObsData* hotkeys) {
  std::string id = TRY(c_text(type_id, "a source type"));
  std::string n = TRY(c_text(name, "a source name"));
  // `raw_of` runs inside the body, on the command thread. The caller's handles stay alive
  // meanwhile because the caller is blocked in `call`.
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) {
    return lib.source_create(id.c_str(), n.c_str(), raw_of(settings), raw_of(hotkeys));
  }));
  if (!raw) return Err(obs_error_null_pointer(fmt::format("obs_source_create {} {}", id, n)));
  return adopt<ObsKind::Source>(raw);
}

Result<std::optional<ObsSource>> ObsContext::source_by_name(std::string_view name) {
  std::string n = TRY(c_text(name, "a source name"));
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) { return lib.get_source_by_name(n.c_str()); }));
  // An unknown name is a successful, empty answer, unlike the creating calls, where null is an
  // error.
  if (!raw) return std::optional<ObsSource>{};
  return std::optional<ObsSource>(adopt<ObsKind::Source>(raw));
}

Result<ObsData> ObsContext::source_settings(const ObsSource& source) {
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) { return lib.source_get_settings(source.raw()); }));
  if (!raw) return Err(obs_error_null_pointer("obs_source_get_settings"));
  return adopt<ObsKind::Data>(raw);
}

Result<ObsSize> ObsContext::source_size(const ObsSource& source) {
  return call([&](ObsLibrary& lib) {
    // Width and height are read in one body, so no other queued call can resize the source between
    // the two.
    return ObsSize{lib.source_get_width(source.raw()), lib.source_get_height(source.raw())};
  });
}

Result<void> ObsContext::filter_add(const ObsSource& source, const ObsSource& filter) {
  return call([&](ObsLibrary& lib) { lib.source_filter_add(source.raw(), filter.raw()); });
}

Result<void> ObsContext::filter_remove(const ObsSource& source, const ObsSource& filter) {
  return call([&](ObsLibrary& lib) { lib.source_filter_remove(source.raw(), filter.raw()); });
}

// `mixers` is a bit mask, one bit per mixer: 5 (binary 101) sends the source to mixers 0 and 2.
// `audio_encoder_create` takes a single mixer index instead, so an encoder made with mixer 2 would
// hear this source.
Result<void> ObsContext::source_set_audio_mixers(const ObsSource& source, std::uint32_t mixers) {
  return call([&](ObsLibrary& lib) { lib.source_set_audio_mixers(source.raw(), mixers); });
}

Result<void> ObsContext::source_set_monitoring_type(const ObsSource& source, ObsMonitoring type) {
  return call([&](ObsLibrary& lib) { lib.source_set_monitoring_type(source.raw(), type); });
}

Result<bool> ObsContext::set_audio_monitoring_device(std::string_view name, std::string_view id) {
  std::string n = TRY(c_text(name, "a monitoring device name"));
  std::string i = TRY(c_text(id, "a monitoring device id"));
  return call([&](ObsLibrary& lib) { return lib.set_audio_monitoring_device(n.c_str(), i.c_str()); });
}

Result<void> ObsContext::set_output_source(std::uint32_t channel, const ObsSource* source) {
  // An empty handle clears the channel just as a null pointer does.
  ObsRaw raw = source ? source->raw() : nullptr;
  return call([&](ObsLibrary& lib) { lib.set_output_source(channel, raw); });
}

Result<ObsScene> ObsContext::scene_create(std::string_view name) {
  std::string n = TRY(c_text(name, "a scene name"));
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) { return lib.scene_create(n.c_str()); }));
  if (!raw) return Err(obs_error_null_pointer(fmt::format("obs_scene_create {}", n)));
  return adopt<ObsKind::Scene>(raw);
}

Result<void> ObsContext::set_output_scene(std::uint32_t channel, const ObsScene& scene) {
  bool set = TRY(call([&](ObsLibrary& lib) {
    // The scene's source is borrowed from the scene: it is used only within this body and gets no
    // handle, so nothing here releases it. When it is null, the channel keeps what it had.
    ObsRaw source = lib.scene_get_source(scene.raw());
    if (source) lib.set_output_source(channel, source);
    return source != nullptr;
  }));
  if (!set) return Err(obs_error_null_pointer("obs_scene_get_source"));
  return Ok();
}

Result<ObsSceneItem> ObsContext::scene_add(const ObsScene& scene, const ObsSource& source) {
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) {
    ObsRaw item = lib.scene_add(scene.raw(), source.raw());
    // The scene owns its items; the handle takes a reference of its own.
    if (item) lib.sceneitem_addref(item);
    return item;
  }));
  if (!raw) return Err(obs_error_null_pointer("obs_scene_add"));
  return adopt<ObsKind::SceneItem>(raw);
}

Result<void> ObsContext::sceneitem_set_transform(const ObsSceneItem& item, const ObsTransform& transform) {
  return call([&](ObsLibrary& lib) { lib.sceneitem_set_info(item.raw(), transform); });
}

Result<ObsTransform> ObsContext::sceneitem_transform(const ObsSceneItem& item) {
  return call([&](ObsLibrary& lib) {
    ObsTransform transform;
    // The library call reports no failure, so whatever it leaves unset keeps the default of
    // `ObsTransform`.
    lib.sceneitem_get_info(item.raw(), transform);
    return transform;
  });
}

Result<bool> ObsContext::sceneitem_locked(const ObsSceneItem& item) {
  return call([&](ObsLibrary& lib) { return lib.sceneitem_locked(item.raw()); });
}

Result<ObsOutput> ObsContext::output_create(std::string_view type_id, std::string_view name, const ObsData* settings) {
  std::string id = TRY(c_text(type_id, "an output type"));
  std::string n = TRY(c_text(name, "an output name"));
  // The last argument is the hotkey data, which only `source_create` lets the caller supply;
  // outputs and encoders are made without any.
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) { return lib.output_create(id.c_str(), n.c_str(), raw_of(settings), nullptr); }));
  if (!raw) return Err(obs_error_null_pointer(fmt::format("obs_output_create {} {}", id, n)));
  return adopt<ObsKind::Output>(raw);
}

Result<ObsEncoder> ObsContext::video_encoder_create(std::string_view type_id, std::string_view name,
                                                    const ObsData* settings) {
  std::string id = TRY(c_text(type_id, "an encoder type"));
  std::string n = TRY(c_text(name, "an encoder name"));
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) {
    return lib.video_encoder_create(id.c_str(), n.c_str(), raw_of(settings), nullptr);
  }));
  if (!raw) return Err(obs_error_null_pointer(fmt::format("obs_video_encoder_create {} {}", id, n)));
  return adopt<ObsKind::Encoder>(raw);
}

Result<ObsEncoder> ObsContext::audio_encoder_create(std::string_view type_id, std::string_view name,
                                                    const ObsData* settings, std::size_t mixer) {
  std::string id = TRY(c_text(type_id, "an encoder type"));
  std::string n = TRY(c_text(name, "an encoder name"));
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) {
    // `mixer` picks the audio mixer this encoder reads. It is separate from the `index` of
    // `output_set_audio_encoder`, which is the encoder's slot in the output.
    return lib.audio_encoder_create(id.c_str(), n.c_str(), raw_of(settings), mixer, nullptr);
  }));
  if (!raw) return Err(obs_error_null_pointer(fmt::format("obs_audio_encoder_create {} {}", id, n)));
  return adopt<ObsKind::Encoder>(raw);
}

Result<void> ObsContext::encoder_use_main_video(const ObsEncoder& encoder) {
  return call([&](ObsLibrary& lib) { lib.encoder_set_main_video(encoder.raw()); });
}

Result<void> ObsContext::encoder_use_main_audio(const ObsEncoder& encoder) {
  return call([&](ObsLibrary& lib) { lib.encoder_set_main_audio(encoder.raw()); });
}

// Only the raw pointers are passed on; the context keeps no record of which encoder uses which
// feed.
Result<void> ObsContext::encoder_use_feed(const ObsEncoder& encoder, const ObsFeed& feed) {
  return call([&](ObsLibrary& lib) { lib.encoder_set_video_feed(encoder.raw(), feed.raw()); });
}

Result<ObsFeed> ObsContext::feed_open(const ObsFeedSettings& settings) {
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) { return lib.video_feed_open(settings); }));
  if (!raw)
    return Err(obs_error_null_pointer(
        fmt::format("video_output_open({}x{} @{}/{})", settings.width, settings.height, settings.fps_num, settings.fps_den)));
  return adopt<ObsKind::Feed>(raw);
}

// An empty handle answers false without touching the library. Since this skips the queue, it can
// run while the command thread is inside another library call, and the caller must keep the feed
// handle alive until it returns.
bool ObsContext::feed_active(const ObsFeed& feed) { return feed && library_.video_feed_active(feed.raw()); }

bool ObsContext::feed_push(const ObsFeed& feed, const ObsFeedFrame& frame, std::uint32_t count,
                           std::uint64_t timestamp_ns) {
  // False stands both for an empty handle and for a push the library did not take; the caller
  // cannot tell them apart here.
  return feed && library_.video_feed_push(feed.raw(), frame, count, timestamp_ns);
}

Result<bool> ObsContext::output_active(const ObsOutput& output) {
  return call([&](ObsLibrary& lib) { return lib.output_active(output.raw()); });
}

Result<void> ObsContext::output_set_video_encoder(const ObsOutput& output, const ObsEncoder& encoder) {
  return call([&](ObsLibrary& lib) { lib.output_set_video_encoder(output.raw(), encoder.raw()); });
}

Result<void> ObsContext::output_set_audio_encoder(const ObsOutput& output, const ObsEncoder& encoder,
                                                  std::size_t index) {
  return call([&](ObsLibrary& lib) { lib.output_set_audio_encoder(output.raw(), encoder.raw(), index); });
}

// A refused start is a Result holding false, so checking only for an error misses it.
Result<bool> ObsContext::output_start(const ObsOutput& output) {
  return call([&](ObsLibrary& lib) { return lib.output_start(output.raw()); });
}

Result<std::optional<std::string>> ObsContext::output_last_error(const ObsOutput& output) {
  return call([&](ObsLibrary& lib) -> std::optional<std::string> {
    // Null, meaning no error text, becomes an empty optional; an empty string is passed on as it
    // is.
    const char* text = lib.output_get_last_error(output.raw());
    if (!text) return std::nullopt;
    return utf8_lossy(text);
  });
}

// Stops in up to three bounded steps: ask and wait for the signal, force and wait again, then poll
// until the library no longer calls the output active. With the default `wait` that is at most
// about 10 s + 5 s + 5 s, plus the time the hops take. The waits are on the calling thread, so
// when that is not the command thread, other calls still get through.
Result<void> ObsContext::output_stop(const ObsOutput& output, std::chrono::milliseconds wait) {
  StopWait stop;
  bool active = TRY(call([&](ObsLibrary& lib) {
    // Checked in the same body as the stop, and before anything is connected, so this early way
    // out leaves nothing to disconnect.
    if (!lib.output_active(output.raw())) return false;
    // Connected before the stop is requested; the other way round, an output that ends quickly
    // could signal before anyone listens, and the wait would run to its full limit.
    lib.output_connect_stop(output.raw(), &StopWait::on_stop, &stop);
    lib.output_stop(output.raw());
    return true;
  }));
  if (!active) return Err(obs_error_output_inactive());
  auto signalled = [&stop](std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(stop.mutex);
    // The predicate is tested before the first sleep, so a signal that has already come returns at
    // once, and spurious wake-ups are ignored. At the time limit the result is the current value
    // of `done`.
    return stop.stopped.wait_until(lock, until, [&] { return stop.done; });
  };
  // The muxer ends once its encoders have passed the stop time; an encoder
  // that delivers nothing more would hold every caller of the engine, who
  // waits without a limit. Past the bound the output is ended at once: the
  // fragments written so far stay playable.
  bool stopped = signalled(std::chrono::steady_clock::now() + wait);
  if (!stopped) {
    log::warn(kObsHostTarget, "capture: the recording output sent no stop signal within {} ms; forcing it to stop",
              wait.count());
    TRY(call([&](ObsLibrary& lib) { lib.output_force_stop(output.raw()); }));
    stopped = signalled(std::chrono::steady_clock::now() + kForcedStopWait);
  }
  // Done before `stopped` is looked at, so the case without any signal also takes the connection
  // down; it points at the local `stop`.
  TRY(call([&](ObsLibrary& lib) { lib.output_disconnect_stop(output.raw(), &StopWait::on_stop, &stop); }));
  if (!stopped)
    return Err(obs_error_runtime_channel("the output sent no stop signal, even when forced to stop"));
  // The library signals the stop a moment before it marks the output
  // inactive; callers that look again must not find it still running.
  auto deadline = std::chrono::steady_clock::now() + kForcedStopWait;
  // Each look is a hop of its own with a 5 ms sleep between, which leaves the command thread free
  // for other calls. The state is read before the deadline is checked, so an output found inactive
  // counts as stopped even if the time has just run out.
  while (TRY(output_active(output))) {
    if (std::chrono::steady_clock::now() > deadline)
      return Err(obs_error_runtime_channel("the output stayed active after its stop signal"));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Ok();
}

Result<ObsVolmeter> ObsContext::volmeter_create(ObsFader type) {
  ObsRaw raw = TRY(call([&](ObsLibrary& lib) { return lib.volmeter_create(type); }));
  if (!raw) return Err(obs_error_null_pointer("obs_volmeter_create"));
  return adopt<ObsKind::Volmeter>(raw);
}

// The Result holds the library's own yes or no; false means the meter was not attached.
Result<bool> ObsContext::volmeter_attach(const ObsVolmeter& meter, const ObsSource& source) {
  return call([&](ObsLibrary& lib) { return lib.volmeter_attach_source(meter.raw(), source.raw()); });
}

Result<void> ObsContext::volmeter_detach(const ObsVolmeter& meter) {
  return call([&](ObsLibrary& lib) { lib.volmeter_detach_source(meter.raw()); });
}

// `callback` and `param` are handed on as plain pointers, so what `param` points at must stay
// valid until the capture is removed again. The removal has to name the same source, callback and
// param, since the library finds the entry by them.
Result<void> ObsContext::source_audio_capture_add(const ObsSource& source, ObsAudioCaptured callback, void* param) {
  return call([&](ObsLibrary& lib) { lib.source_add_audio_capture_callback(source.raw(), callback, param); });
}

Result<void> ObsContext::source_audio_capture_remove(const ObsSource& source, ObsAudioCaptured callback,
                                                     void* param) {
  return call([&](ObsLibrary& lib) { lib.source_remove_audio_capture_callback(source.raw(), callback, param); });
}

// The same rule as for the audio capture: `param` must outlive the registration, and the removal
// takes the same pair.
Result<void> ObsContext::volmeter_add_callback(const ObsVolmeter& meter, ObsVolmeterUpdated callback, void* param) {
  return call([&](ObsLibrary& lib) { lib.volmeter_add_callback(meter.raw(), callback, param); });
}

Result<void> ObsContext::volmeter_remove_callback(const ObsVolmeter& meter, ObsVolmeterUpdated callback,
                                                  void* param) {
  return call([&](ObsLibrary& lib) { lib.volmeter_remove_callback(meter.raw(), callback, param); });
}

std::string obs_output_last_error(const ObsOutput& output) {
  // Must come first: a default-made handle has no context, and the next line goes through it.
  if (!output) return "Unknown error";
  auto text = output.context()->output_last_error(output);
  // The first test catches a call that failed, the second a library without an error text. Only
  // then are both layers unwrapped.
  if (!text || !*text) return "Unknown error";
  return **text;
}

}  // namespace qm::capture
