#pragma once
// The started capture library: at most one per process, with a command
// thread of its own ("obs-runtime") on which every library call runs. A
// caller on another thread queues its call and waits for the result; a call
// made on the command thread itself runs at once. Objects made through the
// context come back as handles that keep the context alive; when the last
// handle and the context itself are gone, the command thread clears the
// output channels, shuts the library down and ends.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "capture/obs_host/app_audio_source.h"
#include "capture/obs_host/obs_error.h"
#include "capture/obs_host/obs_library.h"
#include "capture/obs_host/x11_capture_source.h"
#include "diag/log.h"
#include "util/channel.h"
#include "util/owned_threads.h"
#include "util/result.h"
#include "util/time.h"

namespace qm::capture {

// The modules loaded at start: the capture, audio, encoding, muxing and
// filter plug-ins. Loading everything would pull in front-end plug-ins that
// need a Qt application and abort without one.
inline const std::vector<std::string> kObsModuleAllowList = {
    "image-source", "linux-capture", "linux-pulseaudio", "obs-ffmpeg", "obs-x264", "obs-outputs", "obs-filters",
};

inline constexpr std::size_t kObsQueueWarnAt = 50;
inline constexpr std::chrono::milliseconds kOutputStopWait{10'000};
inline constexpr std::chrono::milliseconds kForcedStopWait{5'000};

struct ObsStartup {
  // The Xlib display the library renders through; kept open until the
  // library has shut down. Null fails the start.
  std::shared_ptr<void> display;
  ObsVideoSettings video;
  ObsAudioSettings audio;
  std::vector<std::string> modules = kObsModuleAllowList;
  // Source types of our own, registered after the modules.
  std::vector<const ObsSourceType*> own_sources = {&app_audio_source_type()};
  std::vector<const ObsVideoSourceType*> own_video_sources = {&x11_capture_source_type()};
  // The log bridge's clock.
  const Clock* clock = &system_clock();
};

enum class ObsKind { Data, Source, Scene, SceneItem, Output, Encoder, Volmeter, Feed };

class ObsContext;

// One reference to a library object. Dropping it releases the reference on
// the command thread; it keeps the context, and so the library, alive.
template <ObsKind K>
class ObsHandle {
 public:
  ObsHandle() = default;
  ObsHandle(std::shared_ptr<ObsContext> context, ObsRaw raw) : context_(std::move(context)), raw_(raw) {}
  ObsHandle(ObsHandle&& other) noexcept
      : context_(std::move(other.context_)), raw_(std::exchange(other.raw_, nullptr)) {}
  ObsHandle& operator=(ObsHandle&& other) noexcept {
    if (this != &other) {
      reset();
      context_ = std::move(other.context_);
      raw_ = std::exchange(other.raw_, nullptr);
    }
    return *this;
  }
  ObsHandle(const ObsHandle&) = delete;
  ObsHandle& operator=(const ObsHandle&) = delete;
  ~ObsHandle() { reset(); }

  void reset();
  ObsRaw raw() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const std::shared_ptr<ObsContext>& context() const { return context_; }

 private:
  std::shared_ptr<ObsContext> context_;
  ObsRaw raw_ = nullptr;
};

using ObsData = ObsHandle<ObsKind::Data>;
using ObsSource = ObsHandle<ObsKind::Source>;
using ObsScene = ObsHandle<ObsKind::Scene>;
using ObsSceneItem = ObsHandle<ObsKind::SceneItem>;
using ObsOutput = ObsHandle<ObsKind::Output>;
using ObsEncoder = ObsHandle<ObsKind::Encoder>;
using ObsVolmeter = ObsHandle<ObsKind::Volmeter>;
using ObsFeed = ObsHandle<ObsKind::Feed>;

struct ObsSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

namespace detail {
struct ObsRuntime;
using ObsCommand = std::move_only_function<void()>;
template <typename T>
using ObsReplyValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
}  // namespace detail

class ObsContext : public std::enable_shared_from_this<ObsContext> {
 public:
  // Starts the library on a new command thread and waits for its start-up
  // result. Fails when the library reports version 0, a context already
  // exists, there is no display, the thread cannot start, the start-up fails
  // (the thread then ends) or the thread ends without reporting.
  static Result<std::shared_ptr<ObsContext>> start(ObsLibrary& library, ObsStartup startup);
  ~ObsContext();
  ObsContext(const ObsContext&) = delete;
  ObsContext& operator=(const ObsContext&) = delete;

  // Runs `body(library)` on the command thread and returns what it returns.
  // Calls that belong together should go in one body: every hop costs a
  // wait, and more than 50 waiting calls log a warning.
  template <typename F>
  auto call(F&& body) -> Result<std::invoke_result_t<F&, ObsLibrary&>>;

  // Calls queued and not yet taken up by the command thread.
  std::size_t queued_commands() const;
  bool on_command_thread() const;

  // --- settings and video ---
  Result<bool> reset_audio(const ObsAudioSettings& settings);
  Result<int> reset_video(const ObsVideoSettings& settings);
  Result<std::optional<ObsVideoSettings>> video_info();
  // ObsLibrary::video_output_warm.
  Result<std::size_t> video_output_warm(std::size_t frames, std::uint32_t timeout_ms);

  // Registered video encoder type ids, in the library's order, without
  // deprecated and internal ones.
  Result<std::vector<std::string>> video_encoder_types();

  // --- settings objects ---
  Result<ObsData> data_create();
  // The library's reading of a JSON object; an error when it rejects it.
  Result<ObsData> data_from_json(std::string_view json);
  Result<void> data_set_string(const ObsData& data, std::string_view key, std::string_view value);
  Result<void> data_set_int(const ObsData& data, std::string_view key, long long value);
  Result<std::string> data_string(const ObsData& data, std::string_view key);
  Result<long long> data_int(const ObsData& data, std::string_view key);

  // --- sources ---
  // The type's display name; nothing when no loaded module registers it.
  Result<std::optional<std::string>> source_type_display_name(std::string_view type_id);
  Result<std::uint32_t> source_type_output_flags(std::string_view type_id);
  // `settings` and `hotkeys` may be null.
  Result<ObsSource> source_create(std::string_view type_id, std::string_view name, const ObsData* settings,
                                  const ObsData* hotkeys);
  Result<std::optional<ObsSource>> source_by_name(std::string_view name);
  Result<ObsData> source_settings(const ObsSource& source);
  Result<ObsSize> source_size(const ObsSource& source);
  Result<void> filter_add(const ObsSource& source, const ObsSource& filter);
  Result<void> filter_remove(const ObsSource& source, const ObsSource& filter);
  Result<void> source_set_audio_mixers(const ObsSource& source, std::uint32_t mixers);
  Result<void> source_set_monitoring_type(const ObsSource& source, ObsMonitoring type);
  Result<bool> set_audio_monitoring_device(std::string_view name, std::string_view id);
  // A tap on what the mixer takes from the source.
  Result<void> source_audio_capture_add(const ObsSource& source, ObsAudioCaptured callback, void* param);
  Result<void> source_audio_capture_remove(const ObsSource& source, ObsAudioCaptured callback, void* param);
  // Null clears the channel.
  Result<void> set_output_source(std::uint32_t channel, const ObsSource* source);

  // --- scenes ---
  Result<ObsScene> scene_create(std::string_view name);
  // Makes the scene the source of an output channel.
  Result<void> set_output_scene(std::uint32_t channel, const ObsScene& scene);
  Result<ObsSceneItem> scene_add(const ObsScene& scene, const ObsSource& source);
  Result<void> sceneitem_set_transform(const ObsSceneItem& item, const ObsTransform& transform);
  Result<ObsTransform> sceneitem_transform(const ObsSceneItem& item);
  Result<bool> sceneitem_locked(const ObsSceneItem& item);

  // --- outputs and encoders ---
  Result<ObsOutput> output_create(std::string_view type_id, std::string_view name, const ObsData* settings);
  Result<ObsEncoder> video_encoder_create(std::string_view type_id, std::string_view name, const ObsData* settings);
  Result<ObsEncoder> audio_encoder_create(std::string_view type_id, std::string_view name, const ObsData* settings,
                                          std::size_t mixer);
  Result<void> encoder_use_main_video(const ObsEncoder& encoder);
  Result<void> encoder_use_main_audio(const ObsEncoder& encoder);
  Result<void> encoder_use_feed(const ObsEncoder& encoder, const ObsFeed& feed);
  Result<bool> output_active(const ObsOutput& output);
  Result<void> output_set_video_encoder(const ObsOutput& output, const ObsEncoder& encoder);
  Result<void> output_set_audio_encoder(const ObsOutput& output, const ObsEncoder& encoder, std::size_t index);
  // False when the library refused; its reason is the output's last error.
  Result<bool> output_start(const ObsOutput& output);
  // The output's last error as the library reports it; nothing when none.
  Result<std::optional<std::string>> output_last_error(const ObsOutput& output);
  // Stops an active output and waits, at most `wait`, for its stop signal;
  // an output still running then is forced to stop (with a WARN) and given
  // kForcedStopWait more. An output that already ended by itself is an
  // error ("Output is not active.").
  Result<void> output_stop(const ObsOutput& output, std::chrono::milliseconds wait = kOutputStopWait);

  // --- video feeds (ObsFeedSettings) ---
  Result<ObsFeed> feed_open(const ObsFeedSettings& settings);
  // These two go to the library from the calling thread, without the
  // command thread's hop: a feed takes a frame on every frame time.
  bool feed_active(const ObsFeed& feed);
  bool feed_push(const ObsFeed& feed, const ObsFeedFrame& frame, std::uint32_t count, std::uint64_t timestamp_ns);

  // --- volume meters ---
  Result<ObsVolmeter> volmeter_create(ObsFader type);
  Result<bool> volmeter_attach(const ObsVolmeter& meter, const ObsSource& source);
  Result<void> volmeter_detach(const ObsVolmeter& meter);
  Result<void> volmeter_add_callback(const ObsVolmeter& meter, ObsVolmeterUpdated callback, void* param);
  Result<void> volmeter_remove_callback(const ObsVolmeter& meter, ObsVolmeterUpdated callback, void* param);

  // Used by the handles.
  void release(ObsKind kind, ObsRaw raw);

 private:
  ObsContext(ObsLibrary& library, std::shared_ptr<detail::ObsRuntime> runtime, Sender<detail::ObsCommand> commands,
             std::unique_ptr<ThreadOwner> threads);
  bool enqueue(detail::ObsCommand command);
  template <ObsKind K>
  ObsHandle<K> adopt(ObsRaw raw) {
    return ObsHandle<K>(shared_from_this(), raw);
  }

  ObsLibrary& library_;
  std::shared_ptr<detail::ObsRuntime> runtime_;
  Sender<detail::ObsCommand> commands_;
  // Reports the command thread's end; the destructor waits for it.
  std::shared_ptr<Receiver<bool>> finished_;
  // The command thread's. Made before the context, which exists only once
  // the thread has started the library.
  std::unique_ptr<ThreadOwner> threads_;
};

// The output's last error, or "Unknown error" when the library has none
// (or cannot be asked). Invalid UTF-8 is replaced.
std::string obs_output_last_error(const ObsOutput& output);

template <ObsKind K>
void ObsHandle<K>::reset() {
  if (raw_ && context_) context_->release(K, raw_);
  raw_ = nullptr;
  context_.reset();
}

template <typename F>
auto ObsContext::call(F&& body) -> Result<std::invoke_result_t<F&, ObsLibrary&>> {
  using R = std::invoke_result_t<F&, ObsLibrary&>;
  auto run = [this, &body]() -> detail::ObsReplyValue<R> {
    if constexpr (std::is_void_v<R>) {
      body(library_);
      return {};
    } else {
      return body(library_);
    }
  };
  if (on_command_thread()) {
    if constexpr (std::is_void_v<R>) {
      run();
      return {};
    } else {
      return run();
    }
  }
  auto [reply, result] = channel<detail::ObsReplyValue<R>>();
  // The body is only borrowed: the caller waits for its result below.
  if (!enqueue([run, reply = std::move(reply)]() mutable { reply.send(run()); }))
    return Err(obs_error_runtime_channel("the command thread is gone"));
  auto value = result.recv();
  if (!value) return Err(obs_error_runtime_channel("the command thread dropped the call"));
  if constexpr (std::is_void_v<R>) {
    return {};
  } else {
    return std::move(*value);
  }
}

}  // namespace qm::capture
