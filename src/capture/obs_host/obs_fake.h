#pragma once
// A stand-in for the capture library in tests: it records every call in
// order, keeps the objects it hands out with their settings, references and
// links, and fails the calls a test scripts. The log and crash handlers it
// is given are real, so a test can make the "library" log through the
// bridge.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture/obs_host/obs_library.h"

namespace qm::capture {

struct FakeObsObject {
  std::string kind;  // "data", "source", "scene", "item", "output", "encoder", "volmeter"
  std::string type;  // the type id given at creation
  std::string name;
  int refs = 1;
  std::map<std::string, std::string> values;  // settings (data) as text
  ObsRaw settings = nullptr;                   // a source's, output's or encoder's own settings object
  const ObsSourceType* own_type = nullptr;     // a source of our own, with its data
  void* own_data = nullptr;
  std::vector<ObsRaw> filters;
  std::uint32_t mixers = 0;
  ObsMonitoring monitoring = ObsMonitoring::None;
  ObsRaw scene = nullptr, source = nullptr;  // an item's
  ObsTransform transform;
  bool locked = false;
  ObsRaw video_encoder = nullptr;
  std::map<std::size_t, ObsRaw> audio_encoders;
  std::size_t mixer = 0;  // an audio encoder's
  bool main_media = false;
  bool active = false;
  std::optional<std::string> last_error;
  std::vector<std::pair<ObsVolmeterUpdated, void*>> meter_callbacks;
  std::vector<std::pair<ObsOutputStopped, void*>> stop_callbacks;
  std::vector<std::pair<ObsAudioCaptured, void*>> capture_callbacks;
};

class FakeObsLibrary final : public ObsLibrary {
 public:
  FakeObsLibrary();

  // --- script ---
  // After `skip` calls that go through, the next `times` calls of `call` (a
  // method name, e.g. "startup", "source_create", "output_start") fail:
  // null, false or a failing code.
  void fail(const std::string& call, int times = 1, int skip = 0);
  // The next call of `call` throws, which ends the command thread.
  void throw_in(const std::string& call);
  void set_version(std::uint32_t version);
  void set_video_reset_code(int code);
  void set_encoder_types(std::vector<std::pair<std::string, ObsEncoderKind>> types,
                         std::map<std::string, std::uint32_t> caps = {});
  // Registered source types and their display names.
  void set_source_types(std::map<std::string, std::string> display_names);
  void set_modules(std::vector<std::string> names);
  void set_output_last_error(ObsRaw output, std::optional<std::string> text);
  // Makes a source findable by name with a size (a running capture).
  ObsRaw add_named_source(const std::string& type, const std::string& name, std::uint32_t width,
                          std::uint32_t height);

  // --- drive the "library" ---
  // Logs through the installed handler, as the library's blog() does.
  void log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void meter_update(ObsRaw meter, const float* magnitude, const float* peak);
  // An output that ends by itself (a write failure): inactive, stop signal.
  void output_end(ObsRaw output, long long code);

  // --- inspect ---
  std::vector<std::string> calls() const;
  bool called(const std::string& prefix) const;
  std::optional<FakeObsObject> object(ObsRaw raw) const;
  ObsRaw find(const std::string& kind, const std::string& name) const;
  // Objects whose references are not all released, by kind.
  std::size_t live(const std::string& kind) const;
  bool running() const;
  int startups() const;
  ObsVideoSettings video() const;
  ObsAudioSettings audio() const;
  ObsRaw output_channel(std::uint32_t channel) const;
  std::vector<std::string> loaded_modules() const;
  // Audio frames a source of our own has handed over.
  std::size_t audio_frames(ObsRaw source) const;

  // --- ObsLibrary ---
  std::uint32_t get_version() override;
  void set_log_handler(ObsLogHandler handler, void* param) override;
  void set_crash_handler(ObsCrashHandler handler, void* param) override;
  void set_x11_platform(void* x_display) override;
  bool startup(const char* locale) override;
  void shutdown() override;
  int reset_video(const ObsVideoSettings& settings) override;
  // Counts as warm at once, with every frame asked for.
  std::size_t video_output_warm(std::size_t frames, std::uint32_t timeout_ms) override;
  bool reset_audio(const ObsAudioSettings& settings) override;
  void set_video_levels(float sdr, float hdr) override;
  bool get_video_info(ObsVideoSettings& out) override;
  std::vector<ObsModuleInfo> find_modules() override;
  int open_module(const ObsModuleInfo& module, ObsRaw* out) override;
  bool init_module(ObsRaw module) override;
  void post_load_modules() override;
  void set_output_source(std::uint32_t channel, ObsRaw source) override;
  bool enum_encoder_types(std::size_t index, std::string& id) override;
  ObsEncoderKind get_encoder_type(const char* id) override;
  std::uint32_t get_encoder_caps(const char* id) override;
  ObsRaw data_create() override;
  ObsRaw data_create_from_json(const char* json) override;
  void data_set_string(ObsRaw data, const char* key, const char* value) override;
  void data_set_int(ObsRaw data, const char* key, long long value) override;
  void data_release(ObsRaw data) override;
  std::string data_get_string(ObsRaw data, const char* key) override;
  long long data_get_int(ObsRaw data, const char* key) override;
  const char* source_get_display_name(const char* type_id) override;
  std::uint32_t get_source_output_flags(const char* type_id) override;
  ObsRaw source_create(const char* type_id, const char* name, ObsRaw settings, ObsRaw hotkey_data) override;
  ObsRaw get_source_by_name(const char* name) override;
  ObsRaw source_get_settings(ObsRaw source) override;
  std::uint32_t source_get_width(ObsRaw source) override;
  std::uint32_t source_get_height(ObsRaw source) override;
  void source_filter_add(ObsRaw source, ObsRaw filter) override;
  void source_filter_remove(ObsRaw source, ObsRaw filter) override;
  void source_set_audio_mixers(ObsRaw source, std::uint32_t mixers) override;
  void source_set_monitoring_type(ObsRaw source, ObsMonitoring type) override;
  void source_release(ObsRaw source) override;
  bool set_audio_monitoring_device(const char* name, const char* id) override;
  void register_audio_source(const ObsSourceType& type) override;
  // Known by its id and name; its sources are made without their own data
  // (they would reach for an X server).
  void register_video_source(const ObsVideoSourceType& type) override;
  void register_recording_output() override;
  void source_output_audio(ObsRaw source, const ObsAudioFrame& frame) override;
  void source_add_audio_capture_callback(ObsRaw source, ObsAudioCaptured callback, void* param) override;
  void source_remove_audio_capture_callback(ObsRaw source, ObsAudioCaptured callback, void* param) override;
  ObsRaw scene_create(const char* name) override;
  ObsRaw scene_get_source(ObsRaw scene) override;
  ObsRaw scene_add(ObsRaw scene, ObsRaw source) override;
  void scene_release(ObsRaw scene) override;
  void sceneitem_addref(ObsRaw item) override;
  void sceneitem_release(ObsRaw item) override;
  void sceneitem_set_info(ObsRaw item, const ObsTransform& transform) override;
  void sceneitem_get_info(ObsRaw item, ObsTransform& out) override;
  bool sceneitem_locked(ObsRaw item) override;
  ObsRaw output_create(const char* type_id, const char* name, ObsRaw settings, ObsRaw hotkey_data) override;
  ObsRaw video_encoder_create(const char* type_id, const char* name, ObsRaw settings, ObsRaw hotkey_data) override;
  ObsRaw audio_encoder_create(const char* type_id, const char* name, ObsRaw settings, std::size_t mixer,
                              ObsRaw hotkey_data) override;
  void encoder_set_main_video(ObsRaw encoder) override;
  void encoder_set_main_audio(ObsRaw encoder) override;
  void encoder_release(ObsRaw encoder) override;
  bool output_active(ObsRaw output) override;
  void output_set_video_encoder(ObsRaw output, ObsRaw encoder) override;
  void output_set_audio_encoder(ObsRaw output, ObsRaw encoder, std::size_t index) override;
  bool output_start(ObsRaw output) override;
  // A failing output_stop sends no stop signal (a muxer that hangs).
  void output_stop(ObsRaw output) override;
  void output_force_stop(ObsRaw output) override;
  const char* output_get_last_error(ObsRaw output) override;
  void output_connect_stop(ObsRaw output, ObsOutputStopped callback, void* param) override;
  void output_disconnect_stop(ObsRaw output, ObsOutputStopped callback, void* param) override;
  void output_release(ObsRaw output) override;
  ObsRaw volmeter_create(ObsFader type) override;
  bool volmeter_attach_source(ObsRaw meter, ObsRaw source) override;
  void volmeter_detach_source(ObsRaw meter) override;
  void volmeter_add_callback(ObsRaw meter, ObsVolmeterUpdated callback, void* param) override;
  void volmeter_remove_callback(ObsRaw meter, ObsVolmeterUpdated callback, void* param) override;
  void volmeter_destroy(ObsRaw meter) override;

 private:
  // Records the call; true when the script says it fails. Throws when told.
  bool enter(const std::string& call, const std::string& args = {});
  ObsRaw make(FakeObsObject object);
  ObsRaw copy_settings(ObsRaw from);
  void unref(ObsRaw raw);
  FakeObsObject* get(ObsRaw raw);

  mutable std::recursive_mutex mutex_;
  std::vector<std::string> calls_;
  struct Failure {
    int skip = 0;
    int times = 0;
  };
  std::map<std::string, Failure> failures_;
  std::set<std::string> throws_;
  std::map<std::uintptr_t, FakeObsObject> objects_;
  std::uintptr_t next_id_ = 0x1000;
  std::uint32_t version_;
  int video_reset_code_ = 0;
  std::vector<std::pair<std::string, ObsEncoderKind>> encoder_types_;
  std::map<std::string, std::uint32_t> encoder_caps_;
  std::map<std::string, std::string> source_types_;
  std::map<std::string, const ObsSourceType*> own_types_;
  mutable std::mutex audio_mutex_;  // apart: sources of our own call in from their threads
  std::map<std::uintptr_t, std::size_t> audio_frames_;
  std::vector<std::string> modules_;
  std::vector<std::string> loaded_modules_;
  std::map<std::string, std::uintptr_t> named_sources_;
  std::map<std::uint32_t, ObsRaw> channels_;
  std::map<std::uintptr_t, std::string> last_error_storage_;
  ObsLogHandler log_handler_ = nullptr;
  void* log_param_ = nullptr;
  bool running_ = false;
  int startups_ = 0;
  ObsVideoSettings video_;
  ObsAudioSettings audio_;
};

}  // namespace qm::capture
