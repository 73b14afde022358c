// The one file (with mp4_output.cpp, an output type written against the
// library) that includes libobs: each call of ObsLibrary maps onto the
// library function of the same name.
#include <obs.h>
#include <obs-nix-platform.h>
#include <media-io/video-frame.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "capture/obs_host/mp4_output.h"
#include "capture/obs_host/obs_library.h"
#include "capture/obs_host/own_source.h"

namespace qm::capture {
namespace {

// These casts check nothing at run time: a handle has to be passed to the call made for its kind,
// or the library reads it as the wrong object. They also keep the overrides below to one line.
obs_data_t* data(ObsRaw p) { return static_cast<obs_data_t*>(p); }
obs_source_t* source(ObsRaw p) { return static_cast<obs_source_t*>(p); }
obs_scene_t* scene(ObsRaw p) { return static_cast<obs_scene_t*>(p); }
obs_sceneitem_t* item(ObsRaw p) { return static_cast<obs_sceneitem_t*>(p); }
obs_output_t* output(ObsRaw p) { return static_cast<obs_output_t*>(p); }
obs_encoder_t* encoder(ObsRaw p) { return static_cast<obs_encoder_t*>(p); }
obs_volmeter_t* meter(ObsRaw p) { return static_cast<obs_volmeter_t*>(p); }
video_t* feed(ObsRaw p) { return static_cast<video_t*>(p); }

// Frames the encoders have not taken yet; past them a push repeats the
// last frame queued rather than waiting.
constexpr std::size_t kFeedQueuedFrames = 16;

void plane_copy(std::uint8_t* to, std::uint32_t to_linesize, const std::uint8_t* from, std::uint32_t from_linesize,
                std::uint32_t row_bytes, std::uint32_t rows) {
  if (to_linesize == from_linesize) {
    // With equal strides the plane goes over in one block, row padding included, so the source
    // must hold a full stride for its last row too. With different strides, say 2048 into 1920,
    // the rows are copied one by one and the padding is left out; row_bytes must fit in both
    // strides.
    std::memcpy(to, from, std::size_t{to_linesize} * rows);
    return;
  }
  for (std::uint32_t row = 0; row < rows; ++row)
    std::memcpy(to + std::size_t{row} * to_linesize, from + std::size_t{row} * from_linesize, row_bytes);
}

obs_scale_type scale_type(ObsScaleFilter filter) {
  switch (filter) {
    case ObsScaleFilter::Bilinear: return OBS_SCALE_BILINEAR;
    case ObsScaleFilter::Bicubic: return OBS_SCALE_BICUBIC;
    case ObsScaleFilter::Lanczos: break;
  }
  return OBS_SCALE_LANCZOS;
}

obs_bounds_type bounds_type(ObsBounds bounds) {
  switch (bounds) {
    case ObsBounds::Stretch: return OBS_BOUNDS_STRETCH;
    case ObsBounds::ScaleInner: return OBS_BOUNDS_SCALE_INNER;
    case ObsBounds::ScaleOuter: return OBS_BOUNDS_SCALE_OUTER;
    case ObsBounds::None: break;
  }
  return OBS_BOUNDS_NONE;
}

ObsBounds bounds_from(obs_bounds_type type) {
  switch (type) {
    case OBS_BOUNDS_STRETCH: return ObsBounds::Stretch;
    case OBS_BOUNDS_SCALE_INNER: return ObsBounds::ScaleInner;
    case OBS_BOUNDS_SCALE_OUTER: return ObsBounds::ScaleOuter;
    // The library has more bounds types than the interface. Those come back as None, so an item's
    // info read and then written back would lose them.
    default: return ObsBounds::None;
  }
}

// Signal handlers take a C callback with calldata; the interface's stop
// callback gets the output's code.
// Our callbacks with their parameter, each kept at a fixed address for as
// long as the library may call it, keyed by the object and the pair.
template <typename Callback>
class CallbackBindings {
 public:
  struct Binding {
    Callback callback;
    void* param;
  };
  // The map owns a binding through a pointer, so its address holds while entries come and go and
  // can be given to the library as its callback parameter. A triple must be taken out before it is
  // added again: the new binding replaces the old one and frees it.
  Binding* add(ObsRaw owner, Callback callback, void* param) {
    std::lock_guard lock(mutex_);
    auto& slot = bindings_[{owner, callback, param}];
    slot = std::make_unique<Binding>(Binding{callback, param});
    return slot.get();
  }
  // The binding, now the caller's to keep until the library let go of it;
  // null when there is none.
  std::unique_ptr<Binding> take(ObsRaw owner, Callback callback, void* param) {
    // The lock guards the map alone and is released on return, so the caller's following call into
    // the library runs without it.
    std::lock_guard lock(mutex_);
    auto it = bindings_.find({owner, callback, param});
    if (it == bindings_.end()) return nullptr;
    // Moved out before the erase, which would otherwise free the binding while the library still
    // points at it.
    auto binding = std::move(it->second);
    bindings_.erase(it);
    return binding;
  }

 private:
  std::mutex mutex_;
  std::map<std::tuple<ObsRaw, Callback, void*>, std::unique_ptr<Binding>> bindings_;
};
using StopBinding = CallbackBindings<ObsOutputStopped>::Binding;
using CaptureBinding = CallbackBindings<ObsAudioCaptured>::Binding;

void stop_trampoline(void* binding, calldata_t* call) {
  auto* b = static_cast<StopBinding*>(binding);
  b->callback(b->param, calldata_int(call, "code"));
}

void capture_trampoline(void* binding, obs_source_t*, const audio_data* data, bool muted) {
  auto* b = static_cast<CaptureBinding*>(binding);
  // Starts as nulls, so planes past the channel count stay null. The table is on the stack and the
  // samples belong to the library, so the callback has to copy what it wants to keep.
  const float* planes[MAX_AV_PLANES] = {};
  std::size_t channels = std::min<std::size_t>(audio_output_get_channels(obs_get_audio()), MAX_AV_PLANES);
  // The library mixes in planar 32-bit float, one channel a plane, which is what makes the cast
  // hold.
  for (std::size_t c = 0; c < channels; ++c) planes[c] = reinterpret_cast<const float*>(data->data[c]);
  b->callback(b->param, {planes, channels, data->frames, data->timestamp, muted});
}

// A video source of our own as the library sees it: the program's data, and
// the two textures its pictures go into in turn.
struct OwnVideo {
  const ObsVideoSourceType* type = nullptr;
  void* data = nullptr;
  gs_texture_t* textures[2] = {nullptr, nullptr};
  // Stays -1 until an upload has worked; own_video_render draws nothing until then.
  int shown = -1;  // the texture drawn now
  // Its size, for callers outside the graphics context (the texture's own
  // answers only inside it).
  std::atomic<std::uint32_t> width{0}, height{0};
};

void own_video_upload(OwnVideo& self, const ObsVideoPicture& picture) {
  // The upload goes to the texture not being shown: first slot 0, then 1, then 0 again. The one on
  // show stays whole if this picture fails.
  const int next = self.shown < 0 ? 0 : 1 - self.shown;
  gs_texture_t*& texture = self.textures[next];
  obs_enter_graphics();
  // Each slot is checked by itself: after a change of size the first picture replaces one texture
  // and the second picture the other.
  if (texture && (gs_texture_get_width(texture) != picture.width || gs_texture_get_height(texture) != picture.height)) {
    gs_texture_destroy(texture);
    texture = nullptr;
  }
  // Plain 8-bit BGRA, not an sRGB format: sampled as stored.
  if (!texture) texture = gs_texture_create(picture.width, picture.height, GS_BGRA_UNORM, 1, nullptr, GS_DYNAMIC);
  if (texture) gs_texture_set_image(texture, picture.pixels, picture.stride, false);
  obs_leave_graphics();
  // No texture could be made: the slot and size shown before stay in force.
  if (!texture) return;
  self.shown = next;
  self.width = picture.width;
  self.height = picture.height;
}

void own_video_render(OwnVideo& self) {
  if (self.shown < 0) return;
  gs_texture_t* texture = self.textures[self.shown];
  gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_OPAQUE);
  // Kept to be put back at the end, as the state belongs to whoever draws next. With sRGB
  // conversion and blending off, the stored pixel values are not converted and the alpha does not
  // mix in what lies beneath.
  const bool srgb = gs_framebuffer_srgb_enabled();
  gs_enable_framebuffer_srgb(false);
  gs_blend_state_push();
  gs_enable_blending(false);
  gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
  while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(texture, 0, 0, 0);
  gs_blend_state_pop();
  gs_enable_framebuffer_srgb(srgb);
}

std::uint32_t own_video_size(void* data, bool width) {
  auto* self = static_cast<OwnVideo*>(data);
  return width ? self->width.load() : self->height.load();
}

// Frames counted as they leave the library's video output, on its thread.
struct FrameCount {
  std::mutex mutex;
  std::condition_variable arrived;
  std::size_t frames = 0;
};

// The picture itself is not looked at. The lock is let go before the notify, so the woken thread
// does not run straight into it.
void frame_counted(void* param, video_data*) {
  auto* count = static_cast<FrameCount*>(param);
  {
    std::lock_guard lock(count->mutex);
    ++count->frames;
  }
  count->arrived.notify_all();
}

class Libobs final : public ObsLibrary {
 public:
  std::uint32_t get_version() override { return obs_get_version(); }
  void set_log_handler(ObsLogHandler handler, void* param) override { base_set_log_handler(handler, param); }
  void set_crash_handler(ObsCrashHandler handler, void* param) override { base_set_crash_handler(handler, param); }
  void set_x11_platform(void* x_display) override {
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(x_display);
  }
  bool startup(const char* locale) override { return obs_startup(locale, nullptr, nullptr); }
  void shutdown() override { obs_shutdown(); }

  int reset_video(const ObsVideoSettings& s) override {
    obs_video_info ovi{};
    ovi.graphics_module = s.graphics_module.c_str();
    ovi.fps_num = s.fps_num;
    ovi.fps_den = s.fps_den;
    ovi.base_width = s.base_width;
    ovi.base_height = s.base_height;
    ovi.output_width = s.output_width;
    ovi.output_height = s.output_height;
    ovi.output_format = VIDEO_FORMAT_NV12;
    ovi.adapter = s.adapter;
    ovi.gpu_conversion = s.gpu_conversion;
    ovi.colorspace = VIDEO_CS_709;
    // For NV12 the library reads the default as partial range, so this agrees with the partial
    // range and Rec. 709 that video_feed_open names outright.
    ovi.range = VIDEO_RANGE_DEFAULT;
    ovi.scale_type = scale_type(s.scale_filter);
    return obs_reset_video(&ovi);
  }

  bool reset_audio(const ObsAudioSettings& s) override {
    obs_audio_info2 oai{};
    oai.samples_per_sec = s.samples_per_sec;
    oai.speakers = SPEAKERS_STEREO;
    oai.max_buffering_ms = s.max_buffering_ms;
    oai.fixed_buffering = s.fixed_buffering;
    return obs_reset_audio2(&oai);
  }

  void set_video_levels(float sdr, float hdr) override { obs_set_video_levels(sdr, hdr); }

  std::size_t video_output_warm(std::size_t frames, std::uint32_t timeout_ms) override {
    // A raw frame wanted in the output's own format runs the same conversion
    // and read-back as an encoder does.
    FrameCount count;
    // The callback gets the address of a local, so it has to be removed before this function
    // returns, on a timeout as well.
    obs_add_raw_video_callback(nullptr, &frame_counted, &count);
    std::size_t seen = 0;
    {
      std::unique_lock lock(count.mutex);
      // The predicate covers frames that came before the wait and wake-ups without a frame. With
      // frames 0 the wait ends at once; on a timeout the result is below the number asked for.
      count.arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return count.frames >= frames; });
      // Read under the lock, as the callback is still registered and may be counting.
      seen = count.frames;
    }
    // Returns once the output thread has left the callback.
    obs_remove_raw_video_callback(&frame_counted, &count);
    return seen;
  }
  bool get_video_info(ObsVideoSettings& out) override {
    obs_video_info ovi{};
    // A false return leaves out as it was; this happens while no video is set up.
    if (!obs_get_video_info(&ovi)) return false;
    out.graphics_module = ovi.graphics_module ? ovi.graphics_module : "";
    out.fps_num = ovi.fps_num;
    out.fps_den = ovi.fps_den;
    out.base_width = ovi.base_width;
    out.base_height = ovi.base_height;
    out.output_width = ovi.output_width;
    out.output_height = ovi.output_height;
    out.adapter = ovi.adapter;
    out.gpu_conversion = ovi.gpu_conversion;
    out.scale_filter = ovi.scale_type == OBS_SCALE_BILINEAR  ? ObsScaleFilter::Bilinear
                       : ovi.scale_type == OBS_SCALE_BICUBIC ? ObsScaleFilter::Bicubic
                                                             : ObsScaleFilter::Lanczos;
    return true;
  }

  std::vector<ObsModuleInfo> find_modules() override {
    std::vector<ObsModuleInfo> found;
    // The library takes a plain function pointer, so the lambda captures nothing and the list
    // travels as the parameter. Names and paths are copied at once, with an empty string in place
    // of null, because a std::string cannot be made from null.
    obs_find_modules2(
        [](void* param, const obs_module_info2* info) {
          auto* list = static_cast<std::vector<ObsModuleInfo>*>(param);
          list->push_back({info->name ? info->name : "", info->bin_path ? info->bin_path : "",
                           info->data_path ? info->data_path : ""});
        },
        &found);
    return found;
  }

  int open_module(const ObsModuleInfo& module, ObsRaw* out) override {
    // Starts as null and is written to out on failure too, so the caller does not keep an old
    // handle.
    obs_module_t* opened = nullptr;
    int code = obs_open_module(&opened, module.bin_path.c_str(), module.data_path.c_str());
    *out = opened;
    return code;
  }
  bool init_module(ObsRaw module) override { return obs_init_module(static_cast<obs_module_t*>(module)); }
  void post_load_modules() override { obs_post_load_modules(); }
  void set_output_source(std::uint32_t channel, ObsRaw s) override { obs_set_output_source(channel, source(s)); }

  bool enum_encoder_types(std::size_t index, std::string& id) override {
    const char* found = nullptr;
    if (!obs_enum_encoder_types(index, &found)) return false;
    id = found ? found : "";
    return true;
  }
  ObsEncoderKind get_encoder_type(const char* id) override {
    return obs_get_encoder_type(id) == OBS_ENCODER_VIDEO ? ObsEncoderKind::Video : ObsEncoderKind::Audio;
  }
  std::uint32_t get_encoder_caps(const char* id) override { return obs_get_encoder_caps(id); }

  ObsRaw data_create() override { return obs_data_create(); }
  ObsRaw data_create_from_json(const char* json) override { return obs_data_create_from_json(json); }
  void data_set_string(ObsRaw d, const char* key, const char* value) override { obs_data_set_string(data(d), key, value); }
  void data_set_int(ObsRaw d, const char* key, long long value) override { obs_data_set_int(data(d), key, value); }
  void data_release(ObsRaw d) override { obs_data_release(data(d)); }
  std::string data_get_string(ObsRaw d, const char* key) override {
    // Copied into a string, since the pointer belongs to the data object and may go when the value
    // changes.
    const char* value = obs_data_get_string(data(d), key);
    return value ? value : "";
  }
  long long data_get_int(ObsRaw d, const char* key) override { return obs_data_get_int(data(d), key); }

  const char* source_get_display_name(const char* id) override { return obs_source_get_display_name(id); }
  std::uint32_t get_source_output_flags(const char* id) override { return obs_get_source_output_flags(id); }
  ObsRaw source_create(const char* id, const char* name, ObsRaw settings, ObsRaw hotkeys) override {
    return obs_source_create(id, name, data(settings), data(hotkeys));
  }
  // Adds a reference the caller returns with source_release; null when there is no such source.
  ObsRaw get_source_by_name(const char* name) override { return obs_get_source_by_name(name); }
  // Adds a reference as well, returned with data_release.
  ObsRaw source_get_settings(ObsRaw s) override { return obs_source_get_settings(source(s)); }
  std::uint32_t source_get_width(ObsRaw s) override { return obs_source_get_width(source(s)); }
  std::uint32_t source_get_height(ObsRaw s) override { return obs_source_get_height(source(s)); }
  void source_filter_add(ObsRaw s, ObsRaw f) override { obs_source_filter_add(source(s), source(f)); }
  void source_filter_remove(ObsRaw s, ObsRaw f) override { obs_source_filter_remove(source(s), source(f)); }
  void source_set_audio_mixers(ObsRaw s, std::uint32_t mixers) override { obs_source_set_audio_mixers(source(s), mixers); }
  void source_set_monitoring_type(ObsRaw s, ObsMonitoring type) override {
    obs_source_set_monitoring_type(source(s), static_cast<obs_monitoring_type>(type));
  }
  void source_release(ObsRaw s) override { obs_source_release(source(s)); }
  bool set_audio_monitoring_device(const char* name, const char* id) override {
    return obs_set_audio_monitoring_device(name, id);
  }

  void register_audio_source(const ObsSourceType& type) override {
    obs_source_info info{};
    info.id = type.id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE;
    // The library keeps this pointer, so the type object must outlive its use there;
    // app_audio_source_type hands out a static one. The const is cast away to fit the void
    // pointer, and the callbacks below just read the type.
    info.type_data = const_cast<ObsSourceType*>(&type);
    info.get_name = [](void* type_data) { return static_cast<ObsSourceType*>(type_data)->display_name; };
    info.create = [](obs_data_t* settings, obs_source_t* src) -> void* {
      auto* own = static_cast<ObsSourceType*>(obs_source_get_type_data(src));
      return own->create(libobs_library(), settings, src);
    };
    // The library passes the type data only to get_name; the data of a
    // source remembers its type.
    info.destroy = [](void* d) { static_cast<OwnSourceData*>(d)->type->destroy(d); };
    info.update = [](void* d, obs_data_t* settings) {
      // The pointer create returned is read here as OwnSourceData, so that must be the first base
      // of a source's data, with its type set before create returns.
      auto* own = static_cast<OwnSourceData*>(d);
      own->type->update(libobs_library(), d, settings);
    };
    // The library copies the struct, so a local is enough.
    obs_register_source(&info);
  }
  void register_video_source(const ObsVideoSourceType& type) override {
    obs_source_info info{};
    info.id = type.id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    // Custom draw, because own_video_render picks its effect itself; the sRGB flag, because it
    // also sets the sRGB state itself.
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_SRGB | OBS_SOURCE_DO_NOT_DUPLICATE;
    info.type_data = const_cast<ObsVideoSourceType*>(&type);
    info.get_name = [](void* type_data) { return static_cast<ObsVideoSourceType*>(type_data)->display_name; };
    info.create = [](obs_data_t* settings, obs_source_t* src) -> void* {
      auto* own = static_cast<ObsVideoSourceType*>(obs_source_get_type_data(src));
      auto* self = new OwnVideo;
      self->type = own;
      self->data = own->create(libobs_library(), settings, src);
      return self;
    };
    info.destroy = [](void* d) {
      auto* self = static_cast<OwnVideo*>(d);
      // The program's data goes first, while the wrapper is intact. The textures follow inside the
      // graphics context, which the library needs for freeing them.
      self->type->destroy(self->data);
      obs_enter_graphics();
      for (gs_texture_t* texture : self->textures)
        if (texture) gs_texture_destroy(texture);
      obs_leave_graphics();
      delete self;
    };
    info.video_tick = [](void* d, float) {
      auto* self = static_cast<OwnVideo*>(d);
      ObsVideoPicture picture;
      // The picture is asked for once a tick. Without a new one, or with a zero side, nothing is
      // uploaded and the last texture stays on show.
      if (self->type->picture(self->data, picture) && picture.width && picture.height) own_video_upload(*self, picture);
    };
    info.video_render = [](void* d, gs_effect_t*) { own_video_render(*static_cast<OwnVideo*>(d)); };
    info.get_width = [](void* d) { return own_video_size(d, true); };
    info.get_height = [](void* d) { return own_video_size(d, false); };
    obs_register_source(&info);
  }
  void register_recording_output() override { mp4_output_register(); }
  void source_output_audio(ObsRaw s, const ObsAudioFrame& frame) override {
    obs_source_audio audio{};
    // Interleaved float: both channels are in the one plane, so 480 frames are 960 floats. The
    // remaining planes stay null from the braces above.
    audio.data[0] = reinterpret_cast<const std::uint8_t*>(frame.samples);
    audio.frames = frame.frames;
    audio.speakers = SPEAKERS_STEREO;
    audio.format = AUDIO_FORMAT_FLOAT;
    audio.samples_per_sec = frame.samples_per_sec;
    audio.timestamp = frame.timestamp_ns;
    obs_source_output_audio(source(s), &audio);
  }
  void source_add_audio_capture_callback(ObsRaw s, ObsAudioCaptured callback, void* param) override {
    // The binding is made before the library hears of it, so it is there for the first call.
    obs_source_add_audio_capture_callback(source(s), capture_trampoline, capture_bindings_.add(s, callback, param));
  }
  void source_remove_audio_capture_callback(ObsRaw s, ObsAudioCaptured callback, void* param) override {
    // Both callback and param must be the ones given when adding, as they are part of the key. The
    // local then owns the binding until the end of the function.
    auto binding = capture_bindings_.take(s, callback, param);
    // Nothing is held under this key, so there is nothing to remove; a second removal ends here.
    if (!binding) return;
    // Returns once the audio thread is out of the callback, so the binding
    // can go.
    obs_source_remove_audio_capture_callback(source(s), capture_trampoline, binding.get());
  }

  ObsRaw scene_create(const char* name) override { return obs_scene_create(name); }
  ObsRaw scene_get_source(ObsRaw s) override { return obs_scene_get_source(scene(s)); }
  ObsRaw scene_add(ObsRaw s, ObsRaw src) override { return obs_scene_add(scene(s), source(src)); }
  void scene_release(ObsRaw s) override { obs_scene_release(scene(s)); }
  // scene_add returns an item the scene owns; a caller that keeps it beyond the scene's hold takes
  // a reference here and gives it back with sceneitem_release.
  void sceneitem_addref(ObsRaw i) override { obs_sceneitem_addref(item(i)); }
  void sceneitem_release(ObsRaw i) override { obs_sceneitem_release(item(i)); }
  void sceneitem_set_info(ObsRaw i, const ObsTransform& t) override {
    obs_transform_info info{};
    info.pos = {{{t.pos_x, t.pos_y}}};
    info.rot = t.rotation;
    info.scale = {{{t.scale_x, t.scale_y}}};
    info.alignment = t.alignment;
    info.bounds_type = bounds_type(t.bounds);
    info.bounds_alignment = t.bounds_alignment;
    info.bounds = {{{t.bounds_x, t.bounds_y}}};
    obs_sceneitem_set_info(item(i), &info);
  }
  void sceneitem_get_info(ObsRaw i, ObsTransform& out) override {
    obs_transform_info info{};
    obs_sceneitem_get_info(item(i), &info);
    out = {info.pos.x,   info.pos.y,          info.rot,      info.scale.x, info.scale.y, info.alignment,
           bounds_from(info.bounds_type), info.bounds_alignment, info.bounds.x, info.bounds.y, false};
  }
  bool sceneitem_locked(ObsRaw i) override { return obs_sceneitem_locked(item(i)); }

  ObsRaw output_create(const char* id, const char* name, ObsRaw settings, ObsRaw hotkeys) override {
    return obs_output_create(id, name, data(settings), data(hotkeys));
  }
  ObsRaw video_encoder_create(const char* id, const char* name, ObsRaw settings, ObsRaw hotkeys) override {
    return obs_video_encoder_create(id, name, data(settings), data(hotkeys));
  }
  ObsRaw audio_encoder_create(const char* id, const char* name, ObsRaw settings, std::size_t mixer,
                              ObsRaw hotkeys) override {
    return obs_audio_encoder_create(id, name, data(settings), mixer, data(hotkeys));
  }
  // Ties the encoder to the library's main output as it is now, so call this after reset_video.
  void encoder_set_main_video(ObsRaw e) override { obs_encoder_set_video(encoder(e), obs_get_video()); }
  void encoder_set_main_audio(ObsRaw e) override { obs_encoder_set_audio(encoder(e), obs_get_audio()); }
  // The alternative to the main video: the encoder then gets the frames given to video_feed_push.
  void encoder_set_video_feed(ObsRaw e, ObsRaw f) override { obs_encoder_set_video(encoder(e), feed(f)); }

  ObsRaw video_feed_open(const ObsFeedSettings& s) override {
    video_output_info info{};
    info.name = "quillmarsh_feed";
    info.format = VIDEO_FORMAT_NV12;
    info.fps_num = s.fps_num;
    info.fps_den = s.fps_den;
    info.width = s.width;
    info.height = s.height;
    info.cache_size = kFeedQueuedFrames;
    info.colorspace = VIDEO_CS_709;
    info.range = VIDEO_RANGE_PARTIAL;
    video_t* opened = nullptr;
    if (video_output_open(&opened, &info) != VIDEO_OUTPUT_SUCCESS) return nullptr;
    return opened;
  }
  bool video_feed_active(ObsRaw f) override { return video_output_active(feed(f)); }
  bool video_feed_push(ObsRaw f, const ObsFeedFrame& in, std::uint32_t count, std::uint64_t timestamp_ns) override {
    video_frame frame{};
    // Fails when the queue is full: nothing is copied, and the library extends the last queued
    // frame by count. count is how many frame times this picture lasts.
    if (!video_output_lock_frame(feed(f), &frame, static_cast<int>(count), timestamp_ns)) return false;
    const video_output_info* info = video_output_get_info(feed(f));
    plane_copy(frame.data[0], frame.linesize[0], in.planes[0], in.linesize[0], info->width, info->height);
    // NV12 has a full-height brightness plane and a half-height plane of colour pairs, both width
    // bytes a row: at 1920x1080, 1080 rows and then 540.
    plane_copy(frame.data[1], frame.linesize[1], in.planes[1], in.linesize[1], info->width, info->height / 2);
    // Gives the slot to the feed's thread; a successful lock must be followed by this.
    video_output_unlock_frame(feed(f));
    return true;
  }
  void video_feed_close(ObsRaw f) override {
    video_output_stop(feed(f));
    video_output_close(feed(f));
  }
  void encoder_release(ObsRaw e) override { obs_encoder_release(encoder(e)); }
  bool output_active(ObsRaw o) override { return obs_output_active(output(o)); }
  void output_set_video_encoder(ObsRaw o, ObsRaw e) override { obs_output_set_video_encoder(output(o), encoder(e)); }
  void output_set_audio_encoder(ObsRaw o, ObsRaw e, std::size_t index) override {
    obs_output_set_audio_encoder(output(o), encoder(e), index);
  }
  bool output_start(ObsRaw o) override { return obs_output_start(output(o)); }
  // Returns before the output has ended; the end is told through the callback of
  // output_connect_stop. output_force_stop does not wait for data still on its way.
  void output_stop(ObsRaw o) override { obs_output_stop(output(o)); }
  void output_force_stop(ObsRaw o) override { obs_output_force_stop(output(o)); }
  // The text belongs to the output, so copy it before output_release; it can be null.
  const char* output_get_last_error(ObsRaw o) override { return obs_output_get_last_error(output(o)); }

  void output_connect_stop(ObsRaw o, ObsOutputStopped callback, void* param) override {
    // The arguments are evaluated first, so the binding exists before the signal can reach it.
    signal_handler_connect(obs_output_get_signal_handler(output(o)), "stop", stop_trampoline,
                           stop_bindings_.add(o, callback, param));
  }
  void output_disconnect_stop(ObsRaw o, ObsOutputStopped callback, void* param) override {
    auto binding = stop_bindings_.take(o, callback, param);
    if (!binding) return;
    // The library finds the connection by function and parameter together, so this must be the
    // same address that was connected. The binding is freed when the function ends, after the
    // disconnect.
    signal_handler_disconnect(obs_output_get_signal_handler(output(o)), "stop", stop_trampoline, binding.get());
  }
  void output_release(ObsRaw o) override { obs_output_release(output(o)); }

  ObsRaw volmeter_create(ObsFader type) override { return obs_volmeter_create(static_cast<obs_fader_type>(type)); }
  bool volmeter_attach_source(ObsRaw m, ObsRaw s) override { return obs_volmeter_attach_source(meter(m), source(s)); }
  void volmeter_detach_source(ObsRaw m) override { obs_volmeter_detach_source(meter(m)); }
  // The library's callback takes fixed-size arrays, which decay to the same
  // pointers the interface passes on.
  void volmeter_add_callback(ObsRaw m, ObsVolmeterUpdated callback, void* param) override {
    obs_volmeter_add_callback(meter(m), callback, param);
  }
  void volmeter_remove_callback(ObsRaw m, ObsVolmeterUpdated callback, void* param) override {
    obs_volmeter_remove_callback(meter(m), callback, param);
  }
  void volmeter_destroy(ObsRaw m) override { obs_volmeter_destroy(meter(m)); }

 private:
  CallbackBindings<ObsOutputStopped> stop_bindings_;
  CallbackBindings<ObsAudioCaptured> capture_bindings_;
};

// The interface repeats these numbers so that its users need not include the library's headers,
// and the casts above rely on them. A library with other values fails to compile here instead of
// misbehaving at run time.
static_assert(MAX_AUDIO_CHANNELS == kObsMaxAudioChannels);
static_assert(MAX_CHANNELS == kObsOutputChannels);
static_assert(OBS_VIDEO_SUCCESS == static_cast<int>(ObsVideoReset::Success));
static_assert(OBS_VIDEO_MODULE_NOT_FOUND == static_cast<int>(ObsVideoReset::ModuleNotFound));
static_assert(OBS_ENCODER_CAP_DEPRECATED == kObsEncoderCapDeprecated);
static_assert(OBS_ENCODER_CAP_INTERNAL == kObsEncoderCapInternal);
static_assert(OBS_ALIGN_LEFT == kObsAlignLeft && OBS_ALIGN_TOP == kObsAlignTop);
static_assert(OBS_MONITORING_TYPE_MONITOR_ONLY == static_cast<int>(ObsMonitoring::MonitorOnly));
static_assert(OBS_FADER_LOG == static_cast<int>(ObsFader::Log));

}  // namespace

ObsLibrary& libobs_library() {
  // Made on the first call, under the language's guarantee for concurrent callers, and the same
  // object from then on. The C callbacks of our own sources pass it to create and update.
  static Libobs library;
  return library;
}

}  // namespace qm::capture
