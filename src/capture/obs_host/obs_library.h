#pragma once
// Every capture-library call the capture engine makes, as one interface: the
// real one forwards to libobs, the recording fake (tests/fixtures/obs_fake) stands in for
// it in tests. Nothing here is thread-aware: ObsContext runs every call on
// its command thread. Objects are opaque pointers that the library made;
// null means the library gave none.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::capture {

using ObsRaw = void*;

using ObsLogHandler = void (*)(int level, const char* format, va_list args, void* param);
using ObsCrashHandler = void (*)(const char* format, va_list args, void* param);
// Per-channel arrays of the meter's channels (the library passes
// kObsMaxAudioChannels values each); any may be null.
using ObsVolmeterUpdated = void (*)(void* param, const float* magnitude, const float* peak,
                                    const float* input_peak);
// An output's "stop" signal, with the output's stop code.
using ObsOutputStopped = void (*)(void* param, long long code);

inline constexpr std::uint32_t kObsOutputChannels = 64;
inline constexpr std::size_t kObsMaxAudioChannels = 8;

// The library's result codes of a video reset.
enum class ObsVideoReset : int {
  Success = 0,
  Fail = -1,
  NotSupported = -2,
  InvalidParam = -3,
  CurrentlyActive = -4,
  ModuleNotFound = -5,
};

enum class ObsScaleFilter { Bilinear, Bicubic, Lanczos };

struct ObsVideoSettings {
  std::string graphics_module;
  std::uint32_t fps_num = 30;
  std::uint32_t fps_den = 1;
  std::uint32_t base_width = 0;
  std::uint32_t base_height = 0;
  std::uint32_t output_width = 0;
  std::uint32_t output_height = 0;
  std::uint32_t adapter = 0;
  bool gpu_conversion = true;
  // NV12, Rec. 709, the library's default (partial) range.
  ObsScaleFilter scale_filter = ObsScaleFilter::Lanczos;
  bool operator==(const ObsVideoSettings&) const = default;
};

struct ObsAudioSettings {
  std::uint32_t samples_per_sec = 44'100;
  // Always stereo.
  std::uint32_t max_buffering_ms = 0;
  bool fixed_buffering = false;
  bool operator==(const ObsAudioSettings&) const = default;
};

struct ObsModuleInfo {
  std::string name;  // "obs-x264"
  std::string bin_path;
  std::string data_path;
};

enum class ObsEncoderKind { Audio, Video };
inline constexpr std::uint32_t kObsEncoderCapDeprecated = 1u << 0;
inline constexpr std::uint32_t kObsEncoderCapInternal = 1u << 3;

// Item alignment flags.
inline constexpr std::uint32_t kObsAlignCenter = 0;
inline constexpr std::uint32_t kObsAlignLeft = 1u << 0;
inline constexpr std::uint32_t kObsAlignTop = 1u << 2;

enum class ObsBounds { None, Stretch, ScaleInner, ScaleOuter };

struct ObsTransform {
  float pos_x = 0, pos_y = 0;
  float rotation = 0;
  float scale_x = 1, scale_y = 1;
  std::uint32_t alignment = kObsAlignLeft | kObsAlignTop;
  ObsBounds bounds = ObsBounds::None;
  std::uint32_t bounds_alignment = kObsAlignCenter;
  float bounds_x = 0, bounds_y = 0;
  // libobs 29 has no crop-to-bounds; the flag is kept for the callers and
  // ignored by the library (the canvas clips what lies outside it).
  bool crop_to_bounds = false;
  bool operator==(const ObsTransform&) const = default;
};

// One block of audio a source of our own hands to the library: interleaved
// float stereo.
struct ObsAudioFrame {
  const float* samples = nullptr;
  std::uint32_t frames = 0;
  std::uint32_t samples_per_sec = 48'000;
  std::uint64_t timestamp_ns = 0;  // monotonic clock
};

// One block of a source's audio as the mixer takes it (after its filters and
// volume): `channels` planes of `frames` float samples at the mixer's rate.
struct ObsCapturedAudio {
  const float* const* planes = nullptr;
  std::size_t channels = 0;
  std::uint32_t frames = 0;
  std::uint64_t timestamp_ns = 0;
  bool muted = false;
};
// Runs on the library's audio thread.
using ObsAudioCaptured = void (*)(void* param, const ObsCapturedAudio& audio);

class ObsLibrary;

// An audio-only source type of the program's own. The library calls these on
// its own threads; `data` is what `create` returned.
struct ObsSourceType {
  const char* id;
  const char* display_name;
  void* (*create)(ObsLibrary& library, ObsRaw settings, ObsRaw source);
  void (*destroy)(void* data);
  void (*update)(ObsLibrary& library, void* data, ObsRaw settings);
};

// A picture a video source of our own offers: four bytes a pixel, blue
// first and the fourth byte ignored, rows of `stride` bytes, top row first.
struct ObsVideoPicture {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
};

// A video source type of the program's own. The library draws the newest
// picture it offers, opaque and as its bytes are (nothing is decoded from
// sRGB or blended, so a software renderer does the least work per pixel).
// It keeps two textures and fills them in turn, so an upload never waits for
// a renderer that still draws the previous frame.
struct ObsVideoSourceType {
  const char* id;
  const char* display_name;
  void* (*create)(ObsLibrary& library, ObsRaw settings, ObsRaw source);
  void (*destroy)(void* data);
  // On the library's graphics thread, once a frame: the picture to show
  // from now on, lent until the next call; nothing keeps the last one.
  bool (*picture)(void* data, ObsVideoPicture& out);
};

// A video feed of our own beside the library's composed picture: frames the
// program converts itself go from it to the encoders bound to it, and the
// renderer draws none of them. NV12 in Rec. 709's partial range, as the
// library's own output.
struct ObsFeedSettings {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps_num = 30;
  std::uint32_t fps_den = 1;
};

// One NV12 frame for a feed: the luma plane and the interleaved chroma
// plane, rows of `linesize` bytes each.
struct ObsFeedFrame {
  const std::uint8_t* planes[2] = {nullptr, nullptr};
  std::uint32_t linesize[2] = {0, 0};
};

enum class ObsMonitoring { None = 0, MonitorOnly = 1, MonitorAndOutput = 2 };
enum class ObsFader { Cubic = 0, Iec = 1, Log = 2 };

class ObsLibrary {
 public:
  virtual ~ObsLibrary() = default;

  // --- process and lifecycle ---
  virtual std::uint32_t get_version() = 0;
  virtual void set_log_handler(ObsLogHandler handler, void* param) = 0;
  virtual void set_crash_handler(ObsCrashHandler handler, void* param) = 0;
  // X11 over EGL, with the host's Xlib display connection.
  virtual void set_x11_platform(void* x_display) = 0;
  virtual bool startup(const char* locale) = 0;
  virtual void shutdown() = 0;
  virtual int reset_video(const ObsVideoSettings& settings) = 0;
  virtual bool reset_audio(const ObsAudioSettings& settings) = 0;
  virtual void set_video_levels(float sdr_white_nits, float hdr_nominal_peak_nits) = 0;
  virtual bool get_video_info(ObsVideoSettings& out) = 0;
  // Runs the output half of the video pipeline (colour conversion and the
  // read-back) until `frames` frames have come out of it or `timeout_ms` has
  // passed, with nothing recording; the frames that came out. Its first
  // frames are slow (a software renderer compiles its shaders then): run
  // here, they are not repeated in a recording.
  virtual std::size_t video_output_warm(std::size_t frames, std::uint32_t timeout_ms) = 0;
  // Every module in the library's own (compiled-in) search paths.
  virtual std::vector<ObsModuleInfo> find_modules() = 0;
  // 0 on success, else the library's module error code.
  virtual int open_module(const ObsModuleInfo& module, ObsRaw* out) = 0;
  virtual bool init_module(ObsRaw module) = 0;
  virtual void post_load_modules() = 0;
  virtual void set_output_source(std::uint32_t channel, ObsRaw source) = 0;

  // --- encoder types ---
  virtual bool enum_encoder_types(std::size_t index, std::string& id) = 0;
  virtual ObsEncoderKind get_encoder_type(const char* id) = 0;
  virtual std::uint32_t get_encoder_caps(const char* id) = 0;

  // --- settings objects ---
  virtual ObsRaw data_create() = 0;
  virtual ObsRaw data_create_from_json(const char* json) = 0;
  virtual void data_set_string(ObsRaw data, const char* key, const char* value) = 0;
  virtual void data_set_int(ObsRaw data, const char* key, long long value) = 0;
  virtual void data_release(ObsRaw data) = 0;
  // The value of a key; "" or 0 when the object has none.
  virtual std::string data_get_string(ObsRaw data, const char* key) = 0;
  virtual long long data_get_int(ObsRaw data, const char* key) = 0;

  // --- sources ---
  // The display name of a registered source type; null when none is.
  virtual const char* source_get_display_name(const char* type_id) = 0;
  virtual std::uint32_t get_source_output_flags(const char* type_id) = 0;
  virtual ObsRaw source_create(const char* type_id, const char* name, ObsRaw settings, ObsRaw hotkey_data) = 0;
  virtual ObsRaw get_source_by_name(const char* name) = 0;  // a new reference
  virtual ObsRaw source_get_settings(ObsRaw source) = 0;   // a new reference
  virtual std::uint32_t source_get_width(ObsRaw source) = 0;
  virtual std::uint32_t source_get_height(ObsRaw source) = 0;
  virtual void source_filter_add(ObsRaw source, ObsRaw filter) = 0;
  virtual void source_filter_remove(ObsRaw source, ObsRaw filter) = 0;
  virtual void source_set_audio_mixers(ObsRaw source, std::uint32_t mixers) = 0;
  virtual void source_set_monitoring_type(ObsRaw source, ObsMonitoring type) = 0;
  virtual void source_release(ObsRaw source) = 0;
  virtual bool set_audio_monitoring_device(const char* name, const char* id) = 0;
  // Registers a source type of our own; the type must outlive the library.
  virtual void register_audio_source(const ObsSourceType& type) = 0;
  virtual void register_video_source(const ObsVideoSourceType& type) = 0;
  // Registers the recording's output type of our own (mp4_output.h).
  virtual void register_recording_output() = 0;
  // From a source of our own, on any thread.
  virtual void source_output_audio(ObsRaw source, const ObsAudioFrame& frame) = 0;
  virtual void source_add_audio_capture_callback(ObsRaw source, ObsAudioCaptured callback, void* param) = 0;
  virtual void source_remove_audio_capture_callback(ObsRaw source, ObsAudioCaptured callback, void* param) = 0;

  // --- scenes and their items ---
  virtual ObsRaw scene_create(const char* name) = 0;
  virtual ObsRaw scene_get_source(ObsRaw scene) = 0;     // borrowed from the scene
  virtual ObsRaw scene_add(ObsRaw scene, ObsRaw source) = 0;  // borrowed from the scene
  virtual void scene_release(ObsRaw scene) = 0;
  virtual void sceneitem_addref(ObsRaw item) = 0;
  virtual void sceneitem_release(ObsRaw item) = 0;
  virtual void sceneitem_set_info(ObsRaw item, const ObsTransform& transform) = 0;
  virtual void sceneitem_get_info(ObsRaw item, ObsTransform& out) = 0;
  virtual bool sceneitem_locked(ObsRaw item) = 0;

  // --- outputs and encoders ---
  virtual ObsRaw output_create(const char* type_id, const char* name, ObsRaw settings, ObsRaw hotkey_data) = 0;
  virtual ObsRaw video_encoder_create(const char* type_id, const char* name, ObsRaw settings, ObsRaw hotkey_data) = 0;
  virtual ObsRaw audio_encoder_create(const char* type_id, const char* name, ObsRaw settings, std::size_t mixer,
                                      ObsRaw hotkey_data) = 0;
  virtual void encoder_set_main_video(ObsRaw encoder) = 0;
  virtual void encoder_set_main_audio(ObsRaw encoder) = 0;
  // Binds a video encoder to a feed instead of the composed picture.
  virtual void encoder_set_video_feed(ObsRaw encoder, ObsRaw feed) = 0;

  // --- video feeds (ObsFeedSettings) ---
  // Null when the library refuses the settings.
  virtual ObsRaw video_feed_open(const ObsFeedSettings& settings) = 0;
  // Whether an encoder takes the feed's frames now.
  virtual bool video_feed_active(ObsRaw feed) = 0;
  // Copies `frame` in as the next `count` frames, the first at
  // `timestamp_ns` (monotonic clock), the others one frame time apart. False
  // when the encoders lag and the feed's queue is full: the frames then
  // repeat the last one queued. Safe from any thread.
  virtual bool video_feed_push(ObsRaw feed, const ObsFeedFrame& frame, std::uint32_t count,
                               std::uint64_t timestamp_ns) = 0;
  virtual void video_feed_close(ObsRaw feed) = 0;
  virtual void encoder_release(ObsRaw encoder) = 0;
  virtual bool output_active(ObsRaw output) = 0;
  virtual void output_set_video_encoder(ObsRaw output, ObsRaw encoder) = 0;
  virtual void output_set_audio_encoder(ObsRaw output, ObsRaw encoder, std::size_t index) = 0;
  virtual bool output_start(ObsRaw output) = 0;
  virtual void output_stop(ObsRaw output) = 0;
  // Ends the output at once, without waiting for its encoders to drain.
  virtual void output_force_stop(ObsRaw output) = 0;
  virtual const char* output_get_last_error(ObsRaw output) = 0;
  virtual void output_connect_stop(ObsRaw output, ObsOutputStopped callback, void* param) = 0;
  virtual void output_disconnect_stop(ObsRaw output, ObsOutputStopped callback, void* param) = 0;
  virtual void output_release(ObsRaw output) = 0;

  // --- volume meters ---
  virtual ObsRaw volmeter_create(ObsFader type) = 0;
  virtual bool volmeter_attach_source(ObsRaw meter, ObsRaw source) = 0;
  virtual void volmeter_detach_source(ObsRaw meter) = 0;
  virtual void volmeter_add_callback(ObsRaw meter, ObsVolmeterUpdated callback, void* param) = 0;
  virtual void volmeter_remove_callback(ObsRaw meter, ObsVolmeterUpdated callback, void* param) = 0;
  virtual void volmeter_destroy(ObsRaw meter) = 0;
};

// The real library, one per process.
ObsLibrary& libobs_library();

}  // namespace qm::capture
