#include "platform/x_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <mutex>

namespace qm::platform {
namespace {

Display* as_display(void* p) { return static_cast<Display*>(p); }

// The mode XRandR shows on the primary output's CRTC, or 0x0 when no output
// is flagged primary, the output is off or the server has no RandR 1.3.
MonitorMode primary_output_mode(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return {};
  if (!XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) return {};
  Window root = DefaultRootWindow(display);
  RROutput primary = XRRGetOutputPrimary(display, root);
  if (primary == None) return {};
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return {};
  MonitorMode mode;
  if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary)) {
    if (output->crtc != None) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
        // The CRTC's size is already rotated; RandR has no DPI scaling, so it
        // is the physical mode.
        mode = {crtc->width, crtc->height, true};
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(output);
  }
  XRRFreeScreenResources(resources);
  return mode;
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
  MonitorMode mode = primary_output_mode(display);
  if (mode.width != 0 && mode.height != 0) return mode;
  int screen = DefaultScreen(display);
  return {static_cast<std::uint32_t>(DisplayWidth(display, screen)),
          static_cast<std::uint32_t>(DisplayHeight(display, screen)), false};
}

}  // namespace qm::platform
