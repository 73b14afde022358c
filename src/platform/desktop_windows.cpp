/*
 * Takes a snapshot of the top-level windows over one X connection opened for the call.
 * desktop_windows interns the atoms, picks the source of the window ids, reverses that list to put
 * the front window first, then sends all property requests and afterwards reads the replies in the
 * same order. read_window turns one window's replies into a DesktopWindow or drops it. Windows may
 * vanish meanwhile; their replies are then missing and they are left out.
 */
#include "platform/desktop_windows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/proc_info.h"
#include "platform/xcb_util.h"

namespace qm::platform {
namespace {

// The values index both kAtomNames and Atoms, so the names must keep this order. The entries from
// kTypeUtility to kTypeNotification must stay together, since dropped_type walks that range.
enum AtomName {
  kSupportingWmCheck,
  kClientListStacking,
  kWmPid,
  kNetWmName,
  kUtf8String,
  kWindowType,
  kTypeUtility,
  kTypeToolbar,
  kTypeDock,
  kTypeDesktop,
  kTypeMenu,
  kTypeSplash,
  kTypeNotification,
  kAtomCount,
};

constexpr std::array<std::string_view, kAtomCount> kAtomNames = {
    "_NET_SUPPORTING_WM_CHECK",     "_NET_CLIENT_LIST_STACKING",  "_NET_WM_PID",
    "_NET_WM_NAME",                 "UTF8_STRING",                "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_UTILITY",  "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",  "_NET_WM_WINDOW_TYPE_MENU",   "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
};

using Atoms = std::array<xcb_atom_t, kAtomCount>;

Atoms intern_all(xcb_connection_t* conn) {
  auto interned = intern_atoms(conn, kAtomNames);
  Atoms atoms{};
  std::copy(interned.begin(), interned.end(), atoms.begin());
  return atoms;
}

// An EWMH window manager runs when the root names a check window that names
// itself: a manager that has gone leaves its root properties behind.
bool ewmh_manager_running(const XcbConnection& x, const Atoms& atoms) {
  auto named = [&](xcb_window_t window) {
    return read_property_value32(x.get(), window, atoms[kSupportingWmCheck], XCB_ATOM_WINDOW);
  };
  auto check = named(x.root());
  // If the root names window 7 but 7 is gone or lacks the property, the second read gives no
  // value, which is unequal to 7.
  return check && named(*check) == check;
}

// Bottom to top.
std::vector<xcb_window_t> managed_windows(const XcbConnection& x, const Atoms& atoms) {
  auto property = read_property(x.get(), x.root(), atoms[kClientListStacking]);
  // A missing or differently typed list gives no windows at all; desktop_windows does not turn to
  // mapped_children in that case.
  if (!property || property->type != XCB_ATOM_WINDOW) return {};
  auto values = property->values32();
  return {values.begin(), values.end()};
}

// Bottom to top: the root's children that are shown and are no pop-up.
std::vector<xcb_window_t> mapped_children(const XcbConnection& x) {
  xcb_connection_t* conn = x.get();
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, x.root()), nullptr);
  if (!tree) return {};
  xcb_window_t* children = xcb_query_tree_children(tree);
  // The children array lies inside the reply, so it is copied before the reply is freed.
  std::vector<xcb_window_t> all(children, children + xcb_query_tree_children_length(tree));
  std::free(tree);
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  // All requests are sent before a reply is read, which saves a round trip per window.
  for (xcb_window_t window : all) cookies.push_back(xcb_get_window_attributes(conn, window));
  std::vector<xcb_window_t> out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(conn, cookies[i], &error);
    // A window destroyed since the tree was read yields an error and no attributes; for a good
    // reply the error is null, which free accepts.
    std::free(error);
    if (!attributes) continue;
    // Override-redirect windows, such as menus and tooltips, bypass the window manager, and
    // input-only windows are never visible.
    if (attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect &&
        attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
      out.push_back(all[i]);
    std::free(attributes);
  }
  return out;
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Bytes from 0x80 up take two bytes in UTF-8: 0xE9 (é) gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29
      // = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// STRING properties are Latin-1 by the X conventions; UTF8_STRING (and the
// rare other encodings) are passed on as they are.
std::string property_text(const XProperty& property) {
  std::string_view bytes = property.bytes;
  if (property.format != 8) return {};
  if (property.type == XCB_ATOM_STRING) return latin1_to_utf8(bytes);
  return std::string(bytes);
}

bool dropped_type(const std::optional<XProperty>& types, const Atoms& atoms) {
  if (!types || types->type != XCB_ATOM_ATOM) return false;
  // The first type is the one the program prefers.
  auto values = types->values32();
  if (values.empty()) return false;
  for (std::size_t i = kTypeUtility; i <= kTypeNotification; ++i)
    if (values[0] == atoms[i]) return true;
  return false;
}

// The outstanding requests for one window. desktop_windows fills the fields by position, so their
// order here must match the order of its ask_property calls.
struct PendingWindow {
  xcb_window_t id;
  xcb_get_property_cookie_t pid, net_name, name, wm_class, type;
};

std::optional<DesktopWindow> read_window(xcb_connection_t* conn, const PendingWindow& pending, const Atoms& atoms) {
  // All five replies are taken before the first early return, so a dropped window leaves no reply
  // uncollected on the connection.
  auto pid = take_property(conn, pending.pid);
  auto net_name = take_property(conn, pending.net_name);
  auto name = take_property(conn, pending.name);
  auto wm_class = take_property(conn, pending.wm_class);
  auto type = take_property(conn, pending.type);
  if (!pid || pid->type != XCB_ATOM_CARDINAL || pid->values32().empty() || pid->values32()[0] == 0) return std::nullopt;
  if (dropped_type(type, atoms)) return std::nullopt;
  DesktopWindow window;
  window.id = pending.id;
  window.pid = pid->values32()[0];
  // _NET_WM_NAME counts only when its type is UTF8_STRING; otherwise the older WM_NAME is used,
  // and with neither the title stays empty.
  if (net_name && net_name->type == atoms[kUtf8String]) window.title = property_text(*net_name);
  else if (name) window.title = property_text(*name);
  if (wm_class && wm_class->format == 8) {
    // Two NUL-ended strings: the instance, then the class.
    std::string_view both = wm_class->bytes;
    // For "code\0Code\0" the cut is at 4, giving the instance "code" and the class "Code". Without
    // a NUL the whole text is the instance and the class stays empty.
    std::size_t cut = both.find('\0');
    std::string_view instance = both.substr(0, cut);
    std::string_view rest = cut == std::string_view::npos ? std::string_view() : both.substr(cut + 1);
    std::string_view klass = rest.substr(0, rest.find('\0'));
    window.instance = latin1_to_utf8(instance);
    window.class_name = latin1_to_utf8(klass);
  }
  // Done last, so that only windows which passed the other tests cost a process lookup.
  auto program = program_path(window.pid);
  if (!program) return std::nullopt;
  window.program_path = std::move(*program);
  return window;
}

}  // namespace

Result<std::vector<DesktopWindow>> desktop_windows() {
  XcbConnection x;
  if (!x.usable()) {
    const char* display = std::getenv("DISPLAY");
    return Errf("cannot open the X display \"{}\"", display ? display : "");
  }
  xcb_connection_t* conn = x.get();
  Atoms atoms = intern_all(conn);
  // Both sources list the bottom window first, which is why one reversal below serves either.
  std::vector<xcb_window_t> stack = ewmh_manager_running(x, atoms) ? managed_windows(x, atoms) : mapped_children(x);
  std::reverse(stack.begin(), stack.end());

  // Every request goes out before the first reply is awaited.
  std::vector<PendingWindow> pending;
  pending.reserve(stack.size());
  for (xcb_window_t id : stack)
    pending.push_back({id, ask_property(conn, id, atoms[kWmPid]), ask_property(conn, id, atoms[kNetWmName]),
                       ask_property(conn, id, XCB_ATOM_WM_NAME), ask_property(conn, id, XCB_ATOM_WM_CLASS),
                       ask_property(conn, id, atoms[kWindowType])});
  std::vector<DesktopWindow> out;
  for (const PendingWindow& window : pending)
    if (auto read = read_window(conn, window, atoms)) out.push_back(std::move(*read));
  return out;
}

}  // namespace qm::platform
