/*
 * Feeds one program's sound into the capture library as a source. Create and update both end in
 * follow, which reads the window setting, works out the program name and starts or replaces the
 * tap. From then on the tap's callback pushes samples to the source, until a change of program or
 * destroy drops the tap.
 */
#include "capture/obs_host/app_audio_source.h"

#include <memory>

#include "capture/obs_host/own_source.h"
#include "platform/pulse_app_tap.h"

namespace qm::capture {
namespace {

struct AppAudioSource : OwnSourceData {
  ObsLibrary* library = nullptr;
  ObsRaw source = nullptr;
  std::string program;
  // Declared last, so it is destroyed before the fields its callback reads.
  std::unique_ptr<platform::PulseAppTap> tap;
};

void follow(AppAudioSource& self, ObsLibrary& library, ObsRaw settings) {
  std::string program = window_specifier_program(library.data_get_string(settings, "window"));
  // The same program with no tap running is tried again, so a later update can start what failed
  // before.
  if (program == self.program && (self.tap || program.empty())) return;
  self.tap.reset();
  self.program = program;
  if (program.empty()) return;
  self.tap = platform::PulseAppTap::start(program, [&self](const float* samples, std::size_t frames,
                                                           std::uint64_t timestamp_ns) {
    self.library->source_output_audio(
        self.source, {samples, static_cast<std::uint32_t>(frames), platform::kAppTapRate, timestamp_ns});
  });
}

void* create(ObsLibrary& library, ObsRaw settings, ObsRaw source) {
  auto* self = new AppAudioSource();
  self->type = &app_audio_source_type();
  self->library = &library;
  self->source = source;
  follow(*self, library, settings);
  return self;
}

void destroy(void* data) { delete static_cast<AppAudioSource*>(data); }

void update(ObsLibrary& library, void* data, ObsRaw settings) {
  follow(*static_cast<AppAudioSource*>(data), library, settings);
}

std::string unescape(std::string_view part) {
  std::string out;
  // One pass, and what is written is not read again: "#223A" gives "#3A", not ":".
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part.substr(i, 3) == "#3A") {
      out += ':';
      i += 2;
    } else if (part.substr(i, 3) == "#22") {
      out += '#';
      i += 2;
    } else {
      out += part[i];
    }
  }
  return out;
}

}  // namespace

const ObsSourceType& app_audio_source_type() {
  static const ObsSourceType type{kAppAudioSourceId, "Application Audio Capture", &create, &destroy, &update};
  return type;
}

std::string window_specifier_program(std::string_view specifier) {
  std::size_t last = specifier.rfind(':');
  if (last == std::string_view::npos) return {};
  return unescape(specifier.substr(last + 1));
}

}  // namespace qm::capture
