#include "capture/obs_host/x11_capture_source.h"

#include <memory>
#include <string>

#include "capture/obs_host/log_bridge.h"
#include "platform/x_picture_grab.h"

namespace qm::capture {
namespace {

struct X11Capture {
  std::unique_ptr<platform::XPictureGrab> grab;
  std::size_t next = 0;     // the buffer whose grab is collected next
  bool missing = false;     // the last collect gave no picture (reported once)
};

Result<std::unique_ptr<platform::XPictureGrab>> grab_open(ObsLibrary& library, ObsRaw settings) {
  const long long window = library.data_get_int(settings, "window");
  if (window > 0) return platform::XPictureGrab::window(static_cast<std::uint32_t>(window));
  platform::XArea area{static_cast<std::int32_t>(library.data_get_int(settings, "x")),
                       static_cast<std::int32_t>(library.data_get_int(settings, "y")),
                       static_cast<std::uint32_t>(library.data_get_int(settings, "width")),
                       static_cast<std::uint32_t>(library.data_get_int(settings, "height"))};
  return platform::XPictureGrab::screen_area(area);
}

void* create(ObsLibrary& library, ObsRaw settings, ObsRaw) {
  auto* self = new X11Capture();
  auto grab = grab_open(library, settings);
  if (!grab) {
    log::warn(kObsHostTarget, "capture: the X11 capture cannot start ({}); the picture stays empty", grab.error());
    return self;
  }
  self->grab = std::move(*grab);
  log::info(kObsHostTarget, "capture: X11 capture of {} through shared memory ({})",
            library.data_get_int(settings, "window") > 0 ? "the game window" : "the primary monitor",
            self->grab->method());
  // The first picture is asked for now and shown at the first frame.
  self->grab->request(self->next);
  return self;
}

void destroy(void* data) { delete static_cast<X11Capture*>(data); }

// Collects the grab asked for one frame ago and asks for the next one into
// the other buffer, so the X server copies while the library renders. A
// server that has not answered yet is not waited for: the frame shows the
// last picture, and the library's render loop keeps its pace.
bool picture(void* data, ObsVideoPicture& out) {
  auto& self = *static_cast<X11Capture*>(data);
  if (!self.grab || !self.grab->answered(self.next)) return false;
  auto collected = self.grab->collect(self.next);
  self.next = (self.next + 1) % platform::XPictureGrab::kBuffers;
  self.grab->request(self.next);
  if (!collected) {
    if (!self.missing)
      log::warn(kObsHostTarget, "capture: no new picture ({}); the last one is shown", collected.error());
    self.missing = true;
    return false;
  }
  self.missing = false;
  out = {collected->pixels, collected->width, collected->height, collected->stride};
  return true;
}

}  // namespace

const ObsVideoSourceType& x11_capture_source_type() {
  static const ObsVideoSourceType type{kX11CaptureSourceId, "Screen and Window Capture (shared memory)", &create,
                                       &destroy, &picture};
  return type;
}

}  // namespace qm::capture
