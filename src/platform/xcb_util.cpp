/*
 * Wraps an XCB connection and the reading of atoms and window properties. Requests are split from
 * their replies, so a caller can send several with ask_property() and then collect each cookie
 * with take_property(); read_property() does both for one property. Replies are copied into C++
 * containers and freed here, and a failed read comes back as an empty optional.
 */
#include "platform/xcb_util.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qm::platform {

XcbConnection::XcbConnection() {
  int screen_number = 0;
  // xcb_connect() returns an object even when it fails, which is why the destructor disconnects
  // without a test.
  conn_ = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(conn_)) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (it.rem) root_ = it.data->root;
}

XcbConnection::~XcbConnection() { xcb_disconnect(conn_); }

std::vector<xcb_atom_t> intern_atoms(xcb_connection_t* conn, std::span<const std::string_view> names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  // All requests go out before the first reply is awaited, so many names cost about one round
  // trip. Results keep the order of the names, with XCB_ATOM_NONE where one failed.
  for (auto name : names)
    cookies.push_back(xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data()));
  std::vector<xcb_atom_t> atoms;
  atoms.reserve(names.size());
  for (auto cookie : cookies) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, cookie, nullptr);
    atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    std::free(reply);
  }
  return atoms;
}

std::vector<std::uint32_t> XProperty::values32() const {
  std::vector<std::uint32_t> out;
  if (format != 32) return out;
  // A trailing part of fewer than four bytes is dropped: 12 bytes give three values, 14 also
  // three.
  out.resize(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t atom) {
  // 4096 units of four bytes: more than any title or list we read.
  return xcb_get_property(conn, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
}

std::optional<XProperty> take_property(xcb_connection_t* conn, xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(conn, cookie, &error);
  std::free(error);
  if (!reply) return std::nullopt;
  std::optional<XProperty> out;
  // A property that is not set has type none and gives nothing, while one that is set but empty
  // gives an XProperty without bytes.
  if (reply->type != XCB_ATOM_NONE) {
    const char* value = static_cast<const char*>(xcb_get_property_value(reply));
    int length = xcb_get_property_value_length(reply);
    out = XProperty{reply->type, reply->format, std::string(value, static_cast<std::size_t>(std::max(length, 0)))};
  }
  std::free(reply);
  return out;
}

std::optional<XProperty> read_property(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t atom) {
  return take_property(conn, ask_property(conn, window, atom));
}

std::optional<std::uint32_t> read_property_value32(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t atom,
                                                   xcb_atom_t type) {
  auto property = read_property(conn, window, atom);
  // The request accepts any type, so a property of the wrong type has to be turned away here.
  if (!property || property->type != type) return std::nullopt;
  auto values = property->values32();
  if (values.empty()) return std::nullopt;
  return values[0];
}

}  // namespace qm::platform
