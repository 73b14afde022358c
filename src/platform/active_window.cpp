/*
 * Reads the root window's _NET_ACTIVE_WINDOW property over XCB, once or continuously. Both entry
 * points open a connection, intern the atoms and check that the window manager announces the
 * property before they trust its value. The follower then subscribes to property changes on the
 * root and loops: sleep in poll, drain the events, read again, report a difference. Events only
 * say that something changed; the window and pid come from a fresh read.
 */
#include "platform/active_window.h"

#include <poll.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/xcb_util.h"

namespace qm::platform {
namespace {

// atoms_of picks the atoms by position, so this order must match its indices.
constexpr std::array<std::string_view, 3> kAtomNames{"_NET_SUPPORTED", "_NET_ACTIVE_WINDOW", "_NET_WM_PID"};
struct Atoms {
  xcb_atom_t supported, active_window, wm_pid;
};

Result<Atoms> atoms_of(const XcbConnection& x) {
  if (!x.usable()) return Err("no X display answers");
  auto interned = intern_atoms(x.get(), kAtomNames);
  return Atoms{interned[0], interned[1], interned[2]};
}

bool announces_active_window(const XcbConnection& x, const Atoms& atoms) {
  auto supported = read_property(x.get(), x.root(), atoms.supported);
  if (!supported || supported->type != XCB_ATOM_ATOM) return false;
  auto values = supported->values32();
  return std::find(values.begin(), values.end(), atoms.active_window) != values.end();
}

ActiveWindow read_active(const XcbConnection& x, const Atoms& atoms) {
  ActiveWindow active;
  active.window = read_property_value32(x.get(), x.root(), atoms.active_window, XCB_ATOM_WINDOW).value_or(0);
  // Window 0 has no properties to ask for. A window without a readable _NET_WM_PID also ends up
  // with pid 0.
  if (active.window != 0)
    active.pid = read_property_value32(x.get(), active.window, atoms.wm_pid, XCB_ATOM_CARDINAL).value_or(0);
  return active;
}

// True when a change of the root's _NET_ACTIVE_WINDOW was among the events.
bool drain_events(const XcbConnection& x, const Atoms& atoms) {
  bool changed = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
    // The top bit marks events made with SendEvent; masking it off lets those match too.
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (notify->window == x.root() && notify->atom == atoms.active_window) changed = true;
    }
    // XCB allocates each event with malloc and leaves freeing it to the caller.
    std::free(event);
  }
  return changed;
}

}  // namespace

Result<ActiveWindow> active_window_now() {
  XcbConnection x;
  Atoms atoms = TRY(atoms_of(x));
  if (!announces_active_window(x, atoms)) return Err("the window manager does not announce _NET_ACTIVE_WINDOW");
  return read_active(x, atoms);
}

Result<void> active_window_follow(const std::function<void(const ActiveWindow&)>& on_change,
                                  std::chrono::milliseconds none_grace, int wake_fd) {
  XcbConnection x;
  Atoms atoms = TRY(atoms_of(x));
  if (!announces_active_window(x, atoms)) return Err("the window manager does not announce _NET_ACTIVE_WINDOW");
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Selected before the first read: in the opposite order, a change between the two would produce
  // no event.
  xcb_change_window_attributes(x.get(), x.root(), XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x.get());

  ActiveWindow reported = read_active(x, atoms);
  on_change(reported);
  // A "no window" waits here until its grace has passed.
  std::optional<std::chrono::steady_clock::time_point> none_since;
  pollfd fds[2] = {{xcb_get_file_descriptor(x.get()), POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const nfds_t watched = wake_fd >= 0 ? 2 : 1;
  while (!xcb_connection_has_error(x.get())) {
    int timeout = -1;
    if (none_since) {
      // Rounded up, so 0.4 ms left sleeps 1 ms instead of spinning on 0. Once the grace is over
      // the timeout is 0 and poll is skipped.
      auto left = none_grace - (std::chrono::steady_clock::now() - *none_since);
      timeout = static_cast<int>(std::max<std::int64_t>(
          0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    if (timeout != 0 && ::poll(fds, watched, timeout) < 0 && errno != EINTR) break;
    if (watched == 2 && (fds[1].revents & POLLIN)) return Ok();
    const bool changed = drain_events(x, atoms);
    // While a "no window" is pending, the timeout alone is reason enough to read again.
    if (!changed && !none_since) continue;
    ActiveWindow now = read_active(x, atoms);
    if (now.window == 0) {
      if (!none_since) none_since = std::chrono::steady_clock::now();
      // With a grace of 100 ms, a 0 seen at t=0 and a new window at t=40 report just the new
      // window; a 0 that still stands at t=100 is reported itself.
      if (std::chrono::steady_clock::now() - *none_since < none_grace) continue;
    }
    none_since.reset();
    // Focus that comes back to the same window and pid within the grace reports nothing.
    if (now != reported) {
      reported = now;
      on_change(reported);
    }
  }
  return Err("the X display connection was lost");
}

}  // namespace qm::platform
