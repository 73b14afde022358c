#include "platform/x_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace qm::platform {
namespace {

Display* as_display(void* p) { return static_cast<Display*>(p); }

// The primary monitor of RandR 1.5's list (the monitors the server shows,
// virtual ones included), or nothing when none is flagged.
std::optional<MonitorMode> primary_listed_monitor(Display* display, Window root) {
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  if (!monitors) return std::nullopt;
  std::optional<MonitorMode> found;
  for (int i = 0; i < count && !found; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    if (!m.primary || m.width <= 0 || m.height <= 0) continue;
    found = MonitorMode{static_cast<std::uint32_t>(m.width), static_cast<std::uint32_t>(m.height), true, m.x, m.y,
                        static_cast<std::uint32_t>(i)};
  }
  XRRFreeMonitors(monitors);
  return found;
}

// The mode on the primary output's CRTC (RandR 1.3 and 1.4), numbered by
// that CRTC's place in the screen resources; nothing when no output is
// flagged primary or it is off.
std::optional<MonitorMode> primary_output_crtc(Display* display, Window root) {
  RROutput primary = XRRGetOutputPrimary(display, root);
  if (primary == None) return std::nullopt;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return std::nullopt;
  std::optional<MonitorMode> mode;
  if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary)) {
    for (int i = 0; i < resources->ncrtc && output->crtc != None; ++i) {
      if (resources->crtcs[i] != output->crtc) continue;
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
        // The CRTC's size is already rotated; RandR has no DPI scaling, so it
        // is the physical mode.
        if (crtc->width > 0 && crtc->height > 0)
          mode = MonitorMode{crtc->width, crtc->height, true, crtc->x, crtc->y, static_cast<std::uint32_t>(i)};
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(output);
  }
  XRRFreeScreenResources(resources);
  return mode;
}

std::optional<MonitorMode> primary_monitor_mode(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return std::nullopt;
  if (!XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) return std::nullopt;
  Window root = DefaultRootWindow(display);
  if (major > 1 || minor >= 5) return primary_listed_monitor(display, root);
  return primary_output_crtc(display, root);
}

}  // namespace

Result<std::shared_ptr<XDisplay>> XDisplay::open(const char* name) {
  // The capture library reaches the connection from several threads.
  static std::once_flag threads_once;
  std::call_once(threads_once, [] { XInitThreads(); });
  Display* display = XOpenDisplay(name);
  if (!display) {
    const char* shown = name ? name : std::getenv("DISPLAY");
    return Errf("cannot open the X display \"{}\"", shown ? shown : "");
  }
  return std::shared_ptr<XDisplay>(new XDisplay(display));
}

XDisplay::~XDisplay() { XCloseDisplay(as_display(display_)); }

MonitorMode XDisplay::primary_monitor() const {
  Display* display = as_display(display_);
  if (std::optional<MonitorMode> mode = primary_monitor_mode(display)) return *mode;
  int screen = DefaultScreen(display);
  return {static_cast<std::uint32_t>(DisplayWidth(display, screen)),
          static_cast<std::uint32_t>(DisplayHeight(display, screen)), false};
}

}  // namespace qm::platform
