/*
 * Adds two RandR monitors to the default X screen on construction and deletes them by their
 * remembered names on destruction. Without a display both steps do nothing and made() returns
 * false.
 */
#include "side_by_side_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

namespace qm::capture::testing {

struct SideBySideMonitors::State {
  Display* display = nullptr;
  std::vector<Atom> names;

  void add(const char* name, int x, bool primary) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
    monitor->name = XInternAtom(display, name, False);
    monitor->primary = primary;
    monitor->x = x;
    monitor->y = 0;
    monitor->width = 960;
    monitor->height = 1080;
    // Millimetres: 960 px over 254 mm is 96 dpi.
    monitor->mwidth = 254;
    monitor->mheight = 286;
    XRRSetMonitor(display, DefaultRootWindow(display), monitor);
    names.push_back(monitor->name);
    XRRFreeMonitors(monitor);
  }
};

SideBySideMonitors::SideBySideMonitors() : state_(std::make_unique<State>()) {
  state_->display = XOpenDisplay(nullptr);
  if (!state_->display) return;
  state_->add("qm-left", 0, false);
  state_->add("qm-right", 960, true);
  // Xlib buffers requests; the sync waits until the server has handled them, so other connections
  // then see both monitors.
  XSync(state_->display, False);
}

SideBySideMonitors::~SideBySideMonitors() {
  if (!state_->display) return;
  for (Atom name : state_->names) XRRDeleteMonitor(state_->display, DefaultRootWindow(state_->display), name);
  XSync(state_->display, False);
  XCloseDisplay(state_->display);
}

bool SideBySideMonitors::made() const { return state_->display != nullptr; }

}  // namespace qm::capture::testing
