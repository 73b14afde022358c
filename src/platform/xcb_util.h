#pragma once
// The small pieces every XCB user here shares: a connection to the default
// screen's root, interned atoms and window properties read by reply. XCB
// reports a failed request in its reply, so a window that closes while it is
// read costs nothing and no process-wide error handler is touched.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

class XcbConnection {
 public:
  // The display $DISPLAY names; check usable() before anything else.
  XcbConnection();
  ~XcbConnection();
  XcbConnection(const XcbConnection&) = delete;
  XcbConnection& operator=(const XcbConnection&) = delete;

  bool usable() const { return !xcb_connection_has_error(conn_) && root_ != 0; }
  xcb_connection_t* get() const { return conn_; }
  xcb_window_t root() const { return root_; }

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
};

// One atom per name, in order; XCB_ATOM_NONE where the server gave none.
std::vector<xcb_atom_t> intern_atoms(xcb_connection_t* conn, std::span<const std::string_view> names);

struct XProperty {
  xcb_atom_t type = XCB_ATOM_NONE;
  std::uint8_t format = 0;
  std::string bytes;

  std::vector<std::uint32_t> values32() const;
};

xcb_get_property_cookie_t ask_property(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t atom);
// Nothing when the window is gone or does not have the property.
std::optional<XProperty> take_property(xcb_connection_t* conn, xcb_get_property_cookie_t cookie);
std::optional<XProperty> read_property(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t atom);

// The first 32-bit value of a property of `type`, if it has one.
std::optional<std::uint32_t> read_property_value32(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t atom,
                                                   xcb_atom_t type);

}  // namespace qm::platform
