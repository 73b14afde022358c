/*
 * Answers questions about the desktop through GDK and, for window properties and activation,
 * through Xlib. The X11 parts depend on x11_display(), which is null on any other backend; they
 * then give 0 or nothing, or do nothing. Monitors come from GDK alone. Two process-wide settings
 * live here as well: the resource folder behind a mutex and the acceleration flag as an atomic, so
 * neither is tied to the main thread.
 */
#include "shell/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "platform/data_dir.h"
#include "shell/shell_core.h"
#include "util/thread.h"

namespace qm::shell {
namespace {

Display* x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

Monitor monitor_of(GdkMonitor* monitor) {
  Monitor out;
  if (const char* model = gdk_monitor_get_model(monitor); model && *model) out.name = model;
  // GDK gives both rectangles in application pixels, not device pixels: a width of 1920 at scale 2
  // covers 3840 device pixels.
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  out.rect = {geometry.x, geometry.y, geometry.width, geometry.height};
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  out.work = {work.x, work.y, work.width, work.height};
  out.scale = gdk_monitor_get_scale_factor(monitor);
  return out;
}

}  // namespace

// The caller owns the returned pixbuf and must unref it; null means an invalid icon or no memory
// for the pixels.
GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  if (!icon.valid()) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height);
  if (!pixbuf) return nullptr;
  // GdkPixbuf chooses the row stride, which need not equal width * 4, so the rows are copied one
  // by one.
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int row = 0; row < icon.height; ++row)
    std::memcpy(pixels + row * stride, icon.rgba.data() + static_cast<std::size_t>(row) * icon.width * 4,
                static_cast<std::size_t>(icon.width) * 4);
  return pixbuf;
}

std::uint64_t desktop_x11_id(GdkWindow* window) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return 0;
  return gdk_x11_window_get_xid(window);
}

// The result uses Rect for four edge widths, not for a position and size: x is left, y is top,
// width is the right edge and height the bottom one.
std::optional<Rect> desktop_gtk_frame_extents(GdkWindow* window) {
  Display* display = x11_display();
  std::uint64_t id = desktop_x11_id(window);
  if (!display || !id) return std::nullopt;
  // True asks only for an existing atom. If nobody has created it, no window can carry the
  // property.
  Atom property = XInternAtom(display, "_GTK_FRAME_EXTENTS", True);
  if (property == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so 4 covers the four edges. A missing property still
  // returns Success, which is why `data` is tested too.
  if (XGetWindowProperty(display, id, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      !data) {
    return std::nullopt;
  }
  std::optional<Rect> out;
  if (format == 32 && count == 4) {
    // Xlib hands out 32-bit items as an array of long, 8 bytes each on 64-bit Linux, so they must
    // be read as such. Values 10, 12, 8, 14 become Rect{10, 8, 12, 14}.
    auto* values = reinterpret_cast<unsigned long*>(data);
    // The property's order is left, right, top, bottom.
    out = Rect{static_cast<int>(values[0]), static_cast<int>(values[2]), static_cast<int>(values[1]),
               static_cast<int>(values[3])};
  }
  XFree(data);
  return out;
}

std::vector<Monitor> monitors() {
  QM_ASSERT_MAIN_THREAD();
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(monitor_of(monitor));
  return out;
}

std::optional<Monitor> primary_monitor() {
  QM_ASSERT_MAIN_THREAD();
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // There is no fallback to the first monitor; callers must cope with none.
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

std::uint64_t foreground_window() {
  QM_ASSERT_MAIN_THREAD();
  Display* display = x11_display();
  if (!display) return 0;
  Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  if (property == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The window manager keeps this property on the root window, so it covers the windows of all
  // applications.
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) != Success ||
      !data) {
    return 0;
  }
  // A stored 0 means that no window is active, which matches the value returned for unknown.
  std::uint64_t id = (format == 32 && count == 1) ? *reinterpret_cast<unsigned long*>(data) : 0;
  XFree(data);
  return id;
}

void activate_window(std::uint64_t x11_id) {
  QM_ASSERT_MAIN_THREAD();
  Display* display = x11_display();
  if (!display || !x11_id) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x11_id;
  // Unlike the lookup in foreground_window(), this creates the atom when it is absent.
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // from a pager: window managers honour it without focus-stealing rules
  event.xclient.data.l[1] = CurrentTime;
  // The message names the target window but is sent to the root window; this event mask is what
  // delivers it to the window manager.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Without the flush the request could wait in Xlib's output buffer.
  XFlush(display);
}

Result<std::string> web_runtime_version() {
  unsigned major = webkit_get_major_version();
  if (major == 0) return Err("no web runtime");
  return fmt::format("{}.{}.{}", major, webkit_get_minor_version(), webkit_get_micro_version());
}

Result<std::filesystem::path> resource_dir() {
  std::filesystem::path exe = platform::executable_path();
  if (exe.empty() || !exe.has_parent_path()) return Err("the program's own path is unknown");
  return exe.parent_path();
}

namespace {
std::mutex g_resource_mutex;
// Kept apart from the optional so that setting "none" also counts as set.
bool g_resource_set = false;
std::optional<std::filesystem::path> g_resource_dir;
std::atomic<bool> g_hardware_acceleration{true};
}  // namespace

void set_resource_dir_slot(std::optional<std::filesystem::path> dir) {
  std::lock_guard lock(g_resource_mutex);
  // The first call wins, even one that passed no folder; later values are dropped.
  if (g_resource_set) return;
  g_resource_set = true;
  g_resource_dir = std::move(dir);
}

// Returns a copy made under the lock. Nothing comes back both before the slot is set and when it
// was set to none.
std::optional<std::filesystem::path> resource_dir_slot() {
  std::lock_guard lock(g_resource_mutex);
  return g_resource_dir;
}

void set_hardware_acceleration(bool enabled) { g_hardware_acceleration = enabled; }
bool hardware_acceleration() { return g_hardware_acceleration.load(); }

}  // namespace qm::shell
