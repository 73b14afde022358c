/*
 * Imitates the capture library in memory, with numbered records in place of real media objects.
 * Most library calls pass through enter, which logs them and tells the caller whether a scripted
 * failure is due; make, get and unref then create, look up and reference-count entries of
 * objects_. A released entry stays there with a count of zero, so it can still be inspected.
 * mutex_ guards this state and has to be recursive, because many methods call enter while holding
 * it; audio frame counts have a lock of their own. The drive methods invoke the callbacks that
 * were registered through the library calls.
 */
#include "capture/obs_host/obs_fake.h"

#include <cstdarg>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace qm::capture {
namespace {

// A handle is only a number in pointer form. It is never dereferenced, just turned back into the
// key of objects_ and audio_frames_.
std::uintptr_t key(ObsRaw raw) { return reinterpret_cast<std::uintptr_t>(raw); }
// Null becomes visible text, so a null argument can be logged, compared and stored without
// building a std::string from a null pointer.
std::string text(const char* s) { return s ? s : "(null)"; }

}  // namespace

// The version packs 29 into the top byte and 2 into the lowest, giving 0x1D000002. The lists below
// are defaults that the set_ methods replace as a whole.
FakeObsLibrary::FakeObsLibrary() : version_((29u << 24) | 2u) {
  encoder_types_ = {{"ffmpeg_aac", ObsEncoderKind::Audio}, {"obs_x264", ObsEncoderKind::Video}};
  source_types_ = {{"image_source", "Image"},         {"xshm_input", "Screen Capture (XSHM)"},
                   {"pulse_input_capture", "Audio Input Capture (PulseAudio)"},
                   {"pulse_output_capture", "Audio Output Capture (PulseAudio)"},
                   {"gain_filter", "Gain"},            {"noise_suppress_filter", "Noise Suppression"}};
  modules_ = {"frontend-tools", "image-source", "linux-capture", "linux-pulseaudio", "obs-ffmpeg",
              "obs-filters",    "obs-outputs",  "obs-websocket", "obs-x264"};
}

// --- script ---

void FakeObsLibrary::fail(const std::string& call, int times, int skip) {
  std::lock_guard lock(mutex_);
  // Overwrites an earlier plan for the same call. With times 2 and skip 1 the first call passes,
  // the second and third fail, and later ones pass again. A negative times is never counted down,
  // so the call keeps failing; zero switches the failure off.
  failures_[call] = {skip, times};
}

void FakeObsLibrary::throw_in(const std::string& call) {
  std::lock_guard lock(mutex_);
  // Good for one throw: enter removes the entry as it throws, so the next call of that name goes
  // on normally.
  throws_.insert(call);
}

void FakeObsLibrary::set_version(std::uint32_t version) {
  std::lock_guard lock(mutex_);
  version_ = version;
}

void FakeObsLibrary::set_video_reset_code(int code) {
  std::lock_guard lock(mutex_);
  // A code other than 0 makes each reset_video return it until 0 is set again.
  video_reset_code_ = code;
}

void FakeObsLibrary::set_encoder_types(std::vector<std::pair<std::string, ObsEncoderKind>> types,
                                       std::map<std::string, std::uint32_t> caps) {
  std::lock_guard lock(mutex_);
  // Order matters here, since enum_encoder_types walks this list by index. A type without an entry
  // in caps reports 0.
  encoder_types_ = std::move(types);
  encoder_caps_ = std::move(caps);
}

void FakeObsLibrary::set_source_types(std::map<std::string, std::string> display_names) {
  std::lock_guard lock(mutex_);
  // This also decides what source_create accepts: a type id that is not in the map yields null.
  // Replacing the map invalidates pointers that source_get_display_name handed out earlier.
  source_types_ = std::move(display_names);
}

void FakeObsLibrary::set_modules(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  modules_ = std::move(names);
}

void FakeObsLibrary::set_output_last_error(ObsRaw output, std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  // An unknown handle is ignored. Passing nullopt makes output_get_last_error return null again.
  if (auto* o = get(output)) o->last_error = std::move(error);
}

ObsRaw FakeObsLibrary::add_named_source(const std::string& type, const std::string& name, std::uint32_t width,
                                        std::uint32_t height) {
  std::lock_guard lock(mutex_);
  // Made directly, without enter and without a check against source_types_, so the set-up leaves
  // no trace in the call log.
  FakeObsObject source{.kind = "source", .type = type, .name = name};
  // The size is kept as decimal text in the source's own values, where source_get_width and
  // source_get_height parse it back.
  source.values["width"] = std::to_string(width);
  source.values["height"] = std::to_string(height);
  ObsRaw raw = make(std::move(source));
  named_sources_[name] = key(raw);
  return raw;
}

// --- drive ---

void FakeObsLibrary::log(int level, const char* format, ...) {
  ObsLogHandler handler;
  void* param;
  {
    // Handler and parameter are copied together, so they always belong to the same registration.
    // The call itself runs after the lock is dropped, so a handler that waits for another thread
    // using the library does not block it.
    std::lock_guard lock(mutex_);
    handler = log_handler_;
    param = log_param_;
  }
  if (!handler) return;
  va_list args;
  va_start(args, format);
  handler(level, format, args, param);
  va_end(args);
}

void FakeObsLibrary::meter_update(ObsRaw meter, const float* magnitude, const float* peak) {
  std::vector<std::pair<ObsVolmeterUpdated, void*>> callbacks;
  {
    // Works on a copy taken under the lock: a callback may add or remove callbacks while the loop
    // runs. One that is removed during the loop is still called this last time.
    std::lock_guard lock(mutex_);
    if (auto* m = get(meter)) callbacks = m->meter_callbacks;
  }
  for (auto [callback, param] : callbacks) callback(param, magnitude, peak, nullptr);
}

void FakeObsLibrary::output_end(ObsRaw output, long long code) {
  std::vector<std::pair<ObsOutputStopped, void*>> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (auto* o = get(output)) {
      // Cleared before the callbacks run, so a callback that asks output_active already sees
      // false. The callbacks are called even if the output was not active.
      o->active = false;
      callbacks = o->stop_callbacks;
    }
  }
  for (auto [callback, param] : callbacks) callback(param, code);
}

// --- inspect ---

std::vector<std::string> FakeObsLibrary::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Compares only the start of the log line. "source_create" matches "source_create(image_source,
// a)", but "data_create" also matches a data_create_from_json line.
bool FakeObsLibrary::called(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  for (const auto& call : calls_)
    if (call.starts_with(prefix)) return true;
  return false;
}

// Returns a copy, so later library calls do not change it. Released objects are still found, with
// refs at 0.
std::optional<FakeObsObject> FakeObsLibrary::object(ObsRaw raw) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(key(raw));
  if (it == objects_.end()) return std::nullopt;
  return it->second;
}

// Looks at live objects only; a released one with the same kind and name is passed over.
ObsRaw FakeObsLibrary::find(const std::string& kind, const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, o] : objects_)
    if (o.kind == kind && o.name == name && o.refs > 0) return reinterpret_cast<ObsRaw>(id);
  return nullptr;
}

// Counts objects that still hold a reference. After a teardown, a result above zero points to a
// missing release.
std::size_t FakeObsLibrary::live(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [id, o] : objects_) count += (o.kind == kind && o.refs > 0) ? 1 : 0;
  return count;
}

bool FakeObsLibrary::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

// Counts successful starts only, since a scripted failure leaves startup before the increment.
int FakeObsLibrary::startups() const {
  std::lock_guard lock(mutex_);
  return startups_;
}

ObsVideoSettings FakeObsLibrary::video() const {
  std::lock_guard lock(mutex_);
  return video_;
}

ObsAudioSettings FakeObsLibrary::audio() const {
  std::lock_guard lock(mutex_);
  return audio_;
}

ObsRaw FakeObsLibrary::output_channel(std::uint32_t channel) const {
  std::lock_guard lock(mutex_);
  auto it = channels_.find(channel);
  return it == channels_.end() ? nullptr : it->second;
}

std::vector<std::string> FakeObsLibrary::loaded_modules() const {
  std::lock_guard lock(mutex_);
  return loaded_modules_;
}

// --- internals ---

bool FakeObsLibrary::enter(const std::string& call, const std::string& args) {
  std::lock_guard lock(mutex_);
  // Logged before the throw and failure checks, so calls that fail show up in calls() too.
  calls_.push_back(args.empty() ? call : fmt::format("{}({})", call, args));
  // A planned throw comes first and leaves the skip and times counters of the same call untouched.
  if (throws_.erase(call)) throw std::runtime_error(fmt::format("fake library: {} threw", call));
  auto it = failures_.find(call);
  if (it == failures_.end() || it->second.times == 0) return false;
  // Skipped calls use up skip only; times starts to count down once skip has reached zero.
  if (it->second.skip > 0) {
    --it->second.skip;
    return false;
  }
  if (it->second.times > 0) --it->second.times;
  return true;
}

// The caller must hold mutex_, as next_id_ and objects_ are changed without a lock here. Ids only
// grow and entries are not erased, so a stale handle cannot come to mean a newer object.
ObsRaw FakeObsLibrary::make(FakeObsObject object) {
  std::uintptr_t id = next_id_;
  next_id_ += 0x10;
  objects_.emplace(id, std::move(object));
  return reinterpret_cast<ObsRaw>(id);
}

// Also finds released entries, so a non-null result does not mean the object is live. The caller
// must hold mutex_ while using the pointer, and the pointer has to survive inserts:
// source_get_settings keeps one across copy_settings.
FakeObsObject* FakeObsLibrary::get(ObsRaw raw) {
  auto it = objects_.find(key(raw));
  return it == objects_.end() ? nullptr : &it->second;
}

// The object takes its own copy, as the library applies settings to a
// data object of the source's own.
ObsRaw FakeObsLibrary::copy_settings(ObsRaw from) {
  FakeObsObject data{.kind = "data"};
  // Null or an unknown handle gives an empty data object rather than a null one.
  if (auto* source = get(from)) data.values = source->values;
  return make(std::move(data));
}

void FakeObsLibrary::unref(ObsRaw raw) {
  FakeObsObject* o = get(raw);
  // A surplus release stops here, so the clean-up below runs once per object and the count does
  // not fall under zero.
  if (!o || o->refs <= 0) return;
  if (--o->refs > 0) return;
  // The registered type's destroy runs while the source's settings are still held, and with mutex_
  // locked. std::exchange clears own_data first, so a nested call cannot destroy it twice.
  if (o->own_type && o->own_data) o->own_type->destroy(std::exchange(o->own_data, nullptr));
  // From here on, the references this object took are given back: its settings copy, an item's
  // source and a source's filters. Encoders attached to an output are not released, because
  // attaching them took no reference.
  if (o->settings) unref(o->settings);
  if (o->kind == "item" && o->source) unref(o->source);
  if (o->kind == "source")
    for (ObsRaw filter : o->filters) unref(filter);
}

// --- ObsLibrary ---

std::uint32_t FakeObsLibrary::get_version() {
  enter("get_version");
  std::lock_guard lock(mutex_);
  return version_;
}

void FakeObsLibrary::set_log_handler(ObsLogHandler handler, void* param) {
  // Only whether a handler is set gets logged, not its address, which keeps the log line the same
  // from run to run.
  enter("set_log_handler", handler ? "bridge" : "default");
  std::lock_guard lock(mutex_);
  log_handler_ = handler;
  log_param_ = param;
}

void FakeObsLibrary::set_crash_handler(ObsCrashHandler handler, void*) {
  enter("set_crash_handler", handler ? "bridge" : "default");
}

void FakeObsLibrary::set_x11_platform(void* x_display) { enter("set_x11_platform", x_display ? "display" : "null"); }

bool FakeObsLibrary::startup(const char* locale) {
  // A scripted failure leaves running_ and startups_ as they were.
  if (enter("startup", text(locale))) return false;
  std::lock_guard lock(mutex_);
  running_ = true;
  ++startups_;
  return true;
}

void FakeObsLibrary::shutdown() {
  enter("shutdown");
  std::lock_guard lock(mutex_);
  running_ = false;
  // Channels and loaded modules are forgotten, but objects_ is kept, so live() can still count
  // objects that were not released before the shutdown.
  channels_.clear();
  loaded_modules_.clear();
}

int FakeObsLibrary::reset_video(const ObsVideoSettings& s) {
  bool failed = enter("reset_video", fmt::format("{} {}x{}->{}x{} {}/{} adapter {}", s.graphics_module, s.base_width,
                                                 s.base_height, s.output_width, s.output_height, s.fps_num,
                                                 s.fps_den, s.adapter));
  std::lock_guard lock(mutex_);
  // Two ways to fail: a plan made with fail, or a code from set_video_reset_code. If both are set,
  // the code wins over the general Fail value. In either case video_ keeps the settings of the
  // last successful reset.
  if (failed) return video_reset_code_ != 0 ? video_reset_code_ : static_cast<int>(ObsVideoReset::Fail);
  if (video_reset_code_ != 0) return video_reset_code_;
  video_ = s;
  return 0;
}

bool FakeObsLibrary::reset_audio(const ObsAudioSettings& s) {
  if (enter("reset_audio", fmt::format("{} Hz, max {} ms, fixed {}", s.samples_per_sec, s.max_buffering_ms,
                                       s.fixed_buffering)))
    return false;
  std::lock_guard lock(mutex_);
  audio_ = s;
  return true;
}

void FakeObsLibrary::set_video_levels(float sdr, float hdr) {
  enter("set_video_levels", fmt::format("{} {}", sdr, hdr));
}

bool FakeObsLibrary::get_video_info(ObsVideoSettings& out) {
  if (enter("get_video_info")) return false;
  std::lock_guard lock(mutex_);
  // After shutdown the old settings remain in video_, yet the query fails and out is left
  // untouched.
  if (!running_) return false;
  out = video_;
  return true;
}

std::vector<ObsModuleInfo> FakeObsLibrary::find_modules() {
  enter("find_modules");
  std::lock_guard lock(mutex_);
  std::vector<ObsModuleInfo> found;
  // The paths are composed from the name and nothing is read from disk: "obs-x264" gives
  // "/usr/lib/obs-plugins/obs-x264.so".
  for (const auto& name : modules_)
    found.push_back({name, "/usr/lib/obs-plugins/" + name + ".so", "/usr/share/obs/obs-plugins/" + name});
  return found;
}

int FakeObsLibrary::open_module(const ObsModuleInfo& module, ObsRaw* out) {
  *out = nullptr;
  // The out handle has been set to null by now, so a failed open leaves no stale value with the
  // caller.
  if (enter("open_module", module.name)) return -1;
  std::lock_guard lock(mutex_);
  *out = make({.kind = "module", .name = module.name});
  return 0;
}

bool FakeObsLibrary::init_module(ObsRaw module) {
  std::string name;
  {
    std::lock_guard lock(mutex_);
    // The name is read first because the log line needs it. An unknown handle leaves it empty, and
    // enter then logs the call without parentheses.
    if (auto* m = get(module)) name = m->name;
  }
  if (enter("init_module", name)) return false;
  std::lock_guard lock(mutex_);
  // Appended on success only, so loaded_modules() shows the order in which modules were
  // initialised.
  loaded_modules_.push_back(name);
  return true;
}

void FakeObsLibrary::post_load_modules() { enter("post_load_modules"); }

void FakeObsLibrary::set_output_source(std::uint32_t channel, ObsRaw source) {
  std::lock_guard lock(mutex_);
  // Clearing all channels at shutdown is one step, not 64 lines.
  if (source || channels_.contains(channel)) enter("set_output_source", fmt::format("{}", channel));
  // The channel borrows the handle and takes no reference; whoever created the source still has to
  // release it.
  if (source) channels_[channel] = source;
  else channels_.erase(channel);
}

bool FakeObsLibrary::enum_encoder_types(std::size_t index, std::string& id) {
  std::lock_guard lock(mutex_);
  // Callers count index up from 0 until this returns false; id is then left unchanged.
  if (index >= encoder_types_.size()) return false;
  id = encoder_types_[index].first;
  return true;
}

ObsEncoderKind FakeObsLibrary::get_encoder_type(const char* id) {
  std::lock_guard lock(mutex_);
  for (const auto& [type, kind] : encoder_types_)
    if (type == text(id)) return kind;
  // An id that is not listed reports Audio, so this answer alone does not prove that the encoder
  // exists.
  return ObsEncoderKind::Audio;
}

std::uint32_t FakeObsLibrary::get_encoder_caps(const char* id) {
  std::lock_guard lock(mutex_);
  auto it = encoder_caps_.find(text(id));
  return it == encoder_caps_.end() ? 0 : it->second;
}

ObsRaw FakeObsLibrary::data_create() {
  if (enter("data_create")) return nullptr;
  std::lock_guard lock(mutex_);
  return make({.kind = "data"});
}

ObsRaw FakeObsLibrary::data_create_from_json(const char* json) {
  if (enter("data_create_from_json", text(json))) return nullptr;
  // With exceptions switched off, bad JSON gives a discarded value, which is not an object and so
  // returns null. A null argument ends the same way, as "(null)" does not parse.
  auto parsed = nlohmann::json::parse(text(json), nullptr, false);
  if (!parsed.is_object()) return nullptr;
  std::lock_guard lock(mutex_);
  FakeObsObject data{.kind = "data"};
  // Strings are stored without quotes, other values as their JSON text: {"a":"x","b":5,"c":true}
  // becomes x, 5 and true. A nested object is kept as one piece of text.
  for (const auto& [k, v] : parsed.items()) data.values[k] = v.is_string() ? v.get<std::string>() : v.dump();
  return make(std::move(data));
}

void FakeObsLibrary::data_set_string(ObsRaw data, const char* k, const char* value) {
  enter("data_set_string", fmt::format("{}={}", text(k), text(value)));
  std::lock_guard lock(mutex_);
  if (auto* d = get(data)) d->values[text(k)] = text(value);
}

void FakeObsLibrary::data_set_int(ObsRaw data, const char* k, long long value) {
  enter("data_set_int", fmt::format("{}={}", text(k), value));
  std::lock_guard lock(mutex_);
  // Stored as text like the other values; data_get_int converts it back.
  if (auto* d = get(data)) d->values[text(k)] = std::to_string(value);
}

std::string FakeObsLibrary::data_get_string(ObsRaw data, const char* k) {
  std::lock_guard lock(mutex_);
  auto* d = get(data);
  // An unknown handle and a missing key both give an empty string, which looks the same as a key
  // set to "".
  if (!d || !d->values.contains(text(k))) return {};
  return d->values[text(k)];
}

long long FakeObsLibrary::data_get_int(ObsRaw data, const char* k) {
  std::string value = data_get_string(data, k);
  // Missing and empty values count as 0. Other text has to start with a number, since std::stoll
  // throws on a value such as "true".
  return value.empty() ? 0 : std::stoll(value);
}

void FakeObsLibrary::data_release(ObsRaw data) {
  std::lock_guard lock(mutex_);
  unref(data);
}

const char* FakeObsLibrary::source_get_display_name(const char* type_id) {
  enter("source_get_display_name", text(type_id));
  std::lock_guard lock(mutex_);
  auto it = source_types_.find(text(type_id));
  // The pointer refers to the string inside source_types_. It stays valid until set_source_types
  // replaces the map or the same type id is registered again.
  return it == source_types_.end() ? nullptr : it->second.c_str();
}

std::uint32_t FakeObsLibrary::get_source_output_flags(const char* type_id) {
  enter("get_source_output_flags", text(type_id));
  std::lock_guard lock(mutex_);
  return source_types_.contains(text(type_id)) ? 1u : 0u;
}

ObsRaw FakeObsLibrary::source_create(const char* type_id, const char* name, ObsRaw settings, ObsRaw) {
  if (enter("source_create", fmt::format("{}, {}", text(type_id), text(name)))) return nullptr;
  std::lock_guard lock(mutex_);
  // Besides a scripted failure, an unknown type gives null, though the call has been logged by
  // then.
  if (!source_types_.contains(text(type_id))) return nullptr;
  // The source gets a copy, so the caller may change or release its own settings object without
  // affecting the source.
  ObsRaw own = copy_settings(settings);
  ObsRaw made = make({.kind = "source", .type = text(type_id), .name = text(name), .settings = own});
  // Types added by register_audio_source get their own instance data. create runs under mutex_
  // with the source already in objects_, so on this thread it may use the new handle and its
  // settings. If it returns null, unref skips destroy.
  if (auto it = own_types_.find(text(type_id)); it != own_types_.end()) {
    get(made)->own_type = it->second;
    get(made)->own_data = it->second->create(*this, own, made);
  }
  return made;
}

ObsRaw FakeObsLibrary::get_source_by_name(const char* name) {
  if (enter("get_source_by_name", text(name))) return nullptr;
  std::lock_guard lock(mutex_);
  for (auto& [id, o] : objects_)
    if (o.kind == "source" && o.name == text(name) && o.refs > 0) {
      // The caller receives a reference of its own and must give it back with source_release.
      ++o.refs;
      return reinterpret_cast<ObsRaw>(id);
    }
  return nullptr;
}

ObsRaw FakeObsLibrary::source_get_settings(ObsRaw source) {
  enter("source_get_settings");
  std::lock_guard lock(mutex_);
  FakeObsObject* s = get(source);
  if (!s) return nullptr;
  // Sources made by add_named_source start without settings; an empty object is created on first
  // request and kept.
  if (!s->settings) s->settings = copy_settings(nullptr);
  // This is the source's own object, not a copy: writes to it are seen by later readers, and the
  // caller must data_release it.
  ++get(s->settings)->refs;
  return s->settings;
}

std::uint32_t FakeObsLibrary::source_get_width(ObsRaw source) {
  std::lock_guard lock(mutex_);
  auto* s = get(source);
  // Read from the source's values, not from its settings object, so a source made by source_create
  // reports 0 even if its settings hold a width.
  return s && s->values.contains("width") ? static_cast<std::uint32_t>(std::stoul(s->values["width"])) : 0;
}

std::uint32_t FakeObsLibrary::source_get_height(ObsRaw source) {
  std::lock_guard lock(mutex_);
  auto* s = get(source);
  return s && s->values.contains("height") ? static_cast<std::uint32_t>(std::stoul(s->values["height"])) : 0;
}

void FakeObsLibrary::source_filter_add(ObsRaw source, ObsRaw filter) {
  std::lock_guard lock(mutex_);
  auto* f = get(filter);
  // The lock is taken before enter here because the log line reads the filter's name. An unknown
  // filter is logged as "?".
  enter("source_filter_add", f ? f->name : "?");
  if (auto* s = get(source); s && f) {
    s->filters.push_back(filter);
    // The source keeps the filter alive until source_filter_remove or the source's own end, so the
    // caller may release its handle right after adding.
    ++f->refs;
  }
}

void FakeObsLibrary::source_filter_remove(ObsRaw source, ObsRaw filter) {
  std::lock_guard lock(mutex_);
  auto* f = get(filter);
  enter("source_filter_remove", f ? f->name : "?");
  if (auto* s = get(source)) {
    auto it = std::find(s->filters.begin(), s->filters.end(), filter);
    // Only an attached filter is released. Removing one that is not in the list must not drop a
    // reference that belongs to someone else.
    if (it != s->filters.end()) {
      s->filters.erase(it);
      unref(filter);
    }
  }
}

void FakeObsLibrary::source_set_audio_mixers(ObsRaw source, std::uint32_t mixers) {
  std::lock_guard lock(mutex_);
  enter("source_set_audio_mixers", fmt::format("{}", mixers));
  if (auto* s = get(source)) s->mixers = mixers;
}

void FakeObsLibrary::source_set_monitoring_type(ObsRaw source, ObsMonitoring type) {
  std::lock_guard lock(mutex_);
  enter("source_set_monitoring_type", fmt::format("{}", static_cast<int>(type)));
  if (auto* s = get(source)) s->monitoring = type;
}

void FakeObsLibrary::source_release(ObsRaw source) {
  std::lock_guard lock(mutex_);
  unref(source);
}

bool FakeObsLibrary::set_audio_monitoring_device(const char* name, const char* id) {
  // Inverted, because enter returns true for failure while this call returns true for success.
  return !enter("set_audio_monitoring_device", fmt::format("{}, {}", text(name), text(id)));
}

void FakeObsLibrary::register_audio_source(const ObsSourceType& type) {
  enter("register_audio_source", type.id);
  std::lock_guard lock(mutex_);
  source_types_[type.id] = type.display_name;
  // Keeps the address, not a copy. The type must outlive each source made from it, since unref
  // calls destroy through this pointer.
  own_types_[type.id] = &type;
}

void FakeObsLibrary::register_video_source(const ObsVideoSourceType& type) {
  enter("register_video_source", type.id);
  std::lock_guard lock(mutex_);
  // Only makes the type id known to source_create. No own_types_ entry is added, so such sources
  // carry no instance data.
  source_types_[type.id] = type.display_name;
}

void FakeObsLibrary::register_recording_output() { enter("register_recording_output"); }

std::size_t FakeObsLibrary::video_output_warm(std::size_t frames, std::uint32_t) {
  enter("video_output_warm", fmt::format("{}", frames));
  // Reports all requested frames as delivered at once, so there is no waiting.
  return frames;
}

void FakeObsLibrary::source_output_audio(ObsRaw source, const ObsAudioFrame& frame) {
  // Uses audio_mutex_ alone and logs nothing. A destroy that runs under mutex_ and waits for a
  // thread pushing audio would otherwise deadlock.
  std::lock_guard lock(audio_mutex_);
  // Adds up frames per source handle. The first push creates the entry at zero.
  audio_frames_[key(source)] += frame.frames;
}

void FakeObsLibrary::source_add_audio_capture_callback(ObsRaw source, ObsAudioCaptured callback, void* param) {
  std::lock_guard lock(mutex_);
  enter("source_add_audio_capture_callback");
  if (auto* s = get(source)) s->capture_callbacks.emplace_back(callback, param);
}

void FakeObsLibrary::source_remove_audio_capture_callback(ObsRaw source, ObsAudioCaptured callback, void* param) {
  std::lock_guard lock(mutex_);
  enter("source_remove_audio_capture_callback");
  // Callback and parameter must both match the registration; if the pair was added more than once,
  // all its entries go.
  if (auto* s = get(source)) std::erase(s->capture_callbacks, std::make_pair(callback, param));
}

std::size_t FakeObsLibrary::audio_frames(ObsRaw source) const {
  std::lock_guard lock(audio_mutex_);
  auto it = audio_frames_.find(key(source));
  return it == audio_frames_.end() ? 0 : it->second;
}

ObsRaw FakeObsLibrary::scene_create(const char* name) {
  if (enter("scene_create", text(name))) return nullptr;
  std::lock_guard lock(mutex_);
  return make({.kind = "scene", .name = text(name)});
}

// The fake's scene is its own source.
ObsRaw FakeObsLibrary::scene_get_source(ObsRaw scene) {
  if (enter("scene_get_source")) return nullptr;
  // No reference is added, so the result is not released separately from the scene.
  return scene;
}

ObsRaw FakeObsLibrary::scene_add(ObsRaw scene, ObsRaw source) {
  std::lock_guard lock(mutex_);
  auto* s = get(source);
  // enter is evaluated first, so the attempt is logged even when the source or the scene is
  // unknown.
  if (enter("scene_add", s ? s->name : "?") || !s || !get(scene)) return nullptr;
  ++s->refs;
  // The item holds a counted reference to its source but only a bare handle to its scene. It takes
  // the source's name, so find("item", name) works with that name.
  return make({.kind = "item", .name = s->name, .scene = scene, .source = source});
}

void FakeObsLibrary::scene_release(ObsRaw scene) {
  std::lock_guard lock(mutex_);
  unref(scene);
  // Items do not keep the scene alive, so the scene's end drops one reference from each of its
  // live items. An item held through sceneitem_addref survives this. unref only lowers counts and
  // erases no entries, which keeps the loop valid.
  if (get(scene) && get(scene)->refs == 0)
    for (auto& [id, o] : objects_)
      if (o.kind == "item" && o.scene == scene && o.refs > 0) unref(reinterpret_cast<ObsRaw>(id));
}

void FakeObsLibrary::sceneitem_addref(ObsRaw item) {
  std::lock_guard lock(mutex_);
  if (auto* i = get(item)) ++i->refs;
}

void FakeObsLibrary::sceneitem_release(ObsRaw item) {
  std::lock_guard lock(mutex_);
  unref(item);
}

void FakeObsLibrary::sceneitem_set_info(ObsRaw item, const ObsTransform& transform) {
  std::lock_guard lock(mutex_);
  enter("sceneitem_set_info", get(item) ? get(item)->name : "?");
  if (auto* i = get(item)) i->transform = transform;
}

void FakeObsLibrary::sceneitem_get_info(ObsRaw item, ObsTransform& out) {
  std::lock_guard lock(mutex_);
  // For an unknown item, out keeps whatever the caller put there.
  if (auto* i = get(item)) out = i->transform;
}

bool FakeObsLibrary::sceneitem_locked(ObsRaw item) {
  std::lock_guard lock(mutex_);
  auto* i = get(item);
  return i && i->locked;
}

ObsRaw FakeObsLibrary::output_create(const char* type_id, const char* name, ObsRaw settings, ObsRaw) {
  if (enter("output_create", fmt::format("{}, {}", text(type_id), text(name)))) return nullptr;
  std::lock_guard lock(mutex_);
  // As with sources, the output gets its own settings copy, which unref releases together with it.
  return make({.kind = "output", .type = text(type_id), .name = text(name), .settings = copy_settings(settings)});
}

ObsRaw FakeObsLibrary::video_encoder_create(const char* type_id, const char* name, ObsRaw settings, ObsRaw) {
  if (enter("video_encoder_create", fmt::format("{}, {}", text(type_id), text(name)))) return nullptr;
  std::lock_guard lock(mutex_);
  return make({.kind = "encoder", .type = text(type_id), .name = text(name), .settings = copy_settings(settings)});
}

ObsRaw FakeObsLibrary::audio_encoder_create(const char* type_id, const char* name, ObsRaw settings,
                                            std::size_t mixer, ObsRaw) {
  if (enter("audio_encoder_create", fmt::format("{}, {}, {}", text(type_id), text(name), mixer))) return nullptr;
  std::lock_guard lock(mutex_);
  // mixer is recorded on the object, so object() can show which mix the encoder was created for.
  return make({.kind = "encoder",
               .type = text(type_id),
               .name = text(name),
               .settings = copy_settings(settings),
               .mixer = mixer});
}

void FakeObsLibrary::encoder_set_main_video(ObsRaw encoder) {
  std::lock_guard lock(mutex_);
  enter("encoder_set_main_video");
  // The same flag serves video and audio encoders; it records that the encoder was connected to
  // the main media.
  if (auto* e = get(encoder)) e->main_media = true;
}

void FakeObsLibrary::encoder_set_main_audio(ObsRaw encoder) {
  std::lock_guard lock(mutex_);
  enter("encoder_set_main_audio");
  if (auto* e = get(encoder)) e->main_media = true;
}

void FakeObsLibrary::encoder_release(ObsRaw encoder) {
  std::lock_guard lock(mutex_);
  unref(encoder);
}

bool FakeObsLibrary::output_active(ObsRaw output) {
  std::lock_guard lock(mutex_);
  auto* o = get(output);
  return o && o->active;
}

void FakeObsLibrary::output_set_video_encoder(ObsRaw output, ObsRaw encoder) {
  std::lock_guard lock(mutex_);
  enter("output_set_video_encoder");
  // Borrowed without a reference. The encoder must be released by its creator, and releasing the
  // output does not touch it.
  if (auto* o = get(output)) o->video_encoder = encoder;
}

void FakeObsLibrary::output_set_audio_encoder(ObsRaw output, ObsRaw encoder, std::size_t index) {
  std::lock_guard lock(mutex_);
  enter("output_set_audio_encoder", fmt::format("{}", index));
  // Each index is one slot; setting it again replaces the encoder that was there.
  if (auto* o = get(output)) o->audio_encoders[index] = encoder;
}

bool FakeObsLibrary::output_start(ObsRaw output) {
  std::lock_guard lock(mutex_);
  // A scripted failure leaves the output inactive. The text for output_get_last_error is set
  // separately with set_output_last_error.
  if (enter("output_start")) return false;
  auto* o = get(output);
  if (!o) return false;
  o->active = true;
  return true;
}

void FakeObsLibrary::output_stop(ObsRaw output) {
  // A planned failure here acts like a stop request that has no effect: the output stays active
  // and no stop callback runs.
  if (enter("output_stop")) return;
  output_end(output, 0);
}

void FakeObsLibrary::output_force_stop(ObsRaw output) {
  enter("output_force_stop");
  // Unlike output_stop, this ends the output even when a failure is planned for the call.
  output_end(output, 0);
}

const char* FakeObsLibrary::output_get_last_error(ObsRaw output) {
  std::lock_guard lock(mutex_);
  auto* o = get(output);
  if (!o || !o->last_error) return nullptr;
  // The text is copied into storage per output, so the returned pointer outlives the lock and
  // later changes to last_error. The next query for the same output may overwrite it.
  std::string& stored = last_error_storage_[key(output)];
  stored = *o->last_error;
  return stored.c_str();
}

void FakeObsLibrary::output_connect_stop(ObsRaw output, ObsOutputStopped callback, void* param) {
  std::lock_guard lock(mutex_);
  if (auto* o = get(output)) o->stop_callbacks.emplace_back(callback, param);
}

void FakeObsLibrary::output_disconnect_stop(ObsRaw output, ObsOutputStopped callback, void* param) {
  std::lock_guard lock(mutex_);
  // Needs the same callback and parameter as output_connect_stop. An output_end already running
  // works on its copy and may still call the removed pair.
  if (auto* o = get(output)) std::erase(o->stop_callbacks, std::make_pair(callback, param));
}

void FakeObsLibrary::output_release(ObsRaw output) {
  std::lock_guard lock(mutex_);
  unref(output);
}

ObsRaw FakeObsLibrary::volmeter_create(ObsFader type) {
  if (enter("volmeter_create", fmt::format("{}", static_cast<int>(type)))) return nullptr;
  std::lock_guard lock(mutex_);
  return make({.kind = "volmeter"});
}

bool FakeObsLibrary::volmeter_attach_source(ObsRaw meter, ObsRaw source) {
  std::lock_guard lock(mutex_);
  if (enter("volmeter_attach_source")) return false;
  // The meter does not count a reference to the source, so attaching does not prolong the source's
  // life.
  if (auto* m = get(meter)) m->source = source;
  return true;
}

void FakeObsLibrary::volmeter_detach_source(ObsRaw meter) {
  std::lock_guard lock(mutex_);
  enter("volmeter_detach_source");
  if (auto* m = get(meter)) m->source = nullptr;
}

void FakeObsLibrary::volmeter_add_callback(ObsRaw meter, ObsVolmeterUpdated callback, void* param) {
  std::lock_guard lock(mutex_);
  enter("volmeter_add_callback");
  // Pairs are not checked for duplicates: adding one twice gives two calls per meter_update.
  if (auto* m = get(meter)) m->meter_callbacks.emplace_back(callback, param);
}

void FakeObsLibrary::volmeter_remove_callback(ObsRaw meter, ObsVolmeterUpdated callback, void* param) {
  std::lock_guard lock(mutex_);
  enter("volmeter_remove_callback");
  if (auto* m = get(meter)) std::erase(m->meter_callbacks, std::make_pair(callback, param));
}

void FakeObsLibrary::volmeter_destroy(ObsRaw meter) {
  std::lock_guard lock(mutex_);
  enter("volmeter_destroy");
  if (auto* m = get(meter)) {
    // With the list empty, a later meter_update on this handle calls nothing.
    m->meter_callbacks.clear();
    // Meters are destroyed outright instead of counted down. The entry stays in objects_, but
    // live("volmeter") no longer includes it.
    m->refs = 0;
  }
}

}  // namespace qm::capture
