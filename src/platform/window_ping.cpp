/*
 * Tests whether this process's windows still answer, using an X connection separate from the
 * toolkit's. The probe reads the window manager's client list from the root window, keeps the
 * windows whose process id is ours, sends each a ping and waits for the first matching message on
 * the root. The connection and its atoms are set up on the first call and shared by later ones.
 * Root events are selected before the pings go out, so that an early answer is not lost.
 */
#include "platform/window_ping.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace qm::platform {
namespace {

// XCB reports errors per request, so a window that vanishes between the list
// and the ping costs nothing and no process-wide error handler is touched.
struct Connection {
  // Stays null when the setup failed; connection() then hands out a null pointer instead of this
  // object.
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t client_list = 0, wm_pid = 0, wm_protocols = 0, wm_ping = 0;
};

xcb_atom_t intern(xcb_connection_t* conn, std::string_view name) {
  auto cookie = xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, cookie, nullptr);
  xcb_atom_t atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}

// Opened on first use and kept: the probe runs on one thread, rarely.
Connection* connection() {
  // The initializer runs once per process, so a failed setup is kept too: later calls return null
  // without trying again.
  static Connection c = [] {
    Connection out;
    int screen_number = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
    if (!conn || xcb_connection_has_error(conn)) {
      if (conn) xcb_disconnect(conn);
      return out;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // Steps to the screen that the display name selects; rem reaches 0 when the number is past the
    // last screen.
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
      xcb_disconnect(conn);
      return out;
    }
    out.conn = conn;
    out.root = it.data->root;
    out.client_list = intern(conn, "_NET_CLIENT_LIST");
    out.wm_pid = intern(conn, "_NET_WM_PID");
    out.wm_protocols = intern(conn, "WM_PROTOCOLS");
    out.wm_ping = intern(conn, "_NET_WM_PING");
    return out;
  }();
  return c.conn ? &c : nullptr;
}

// The 32-bit values of a window property, empty when it cannot be read.
std::vector<std::uint32_t> property32(Connection& c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                      std::uint32_t max_items) {
  auto cookie = xcb_get_property(c.conn, 0, window, property, type, 0, max_items);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c.conn, cookie, nullptr);
  std::vector<std::uint32_t> out;
  // A missing property comes back with format 0, and one of another type with no value bytes, so
  // both end as an empty list.
  if (reply && reply->format == 32) {
    auto* values = static_cast<std::uint32_t*>(xcb_get_property_value(reply));
    int count = xcb_get_property_value_length(reply) / 4;
    out.assign(values, values + count);
  }
  std::free(reply);
  return out;
}

void set_root_events(Connection& c, std::uint32_t mask) {
  xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(c.conn, c.root, XCB_CW_EVENT_MASK, &mask);
  // The check waits for the server and takes a possible error here, so that it does not turn up
  // later among the events.
  std::free(xcb_request_check(c.conn, cookie));
}

bool is_answer(Connection& c, xcb_generic_event_t* event, const std::vector<xcb_window_t>& ours) {
  // The mask strips the top bit, which marks events made by another client's send request: 161
  // becomes 33, a client message.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
  return message->format == 32 && message->type == c.wm_protocols && message->data.data32[0] == c.wm_ping &&
         std::find(ours.begin(), ours.end(), message->data.data32[2]) != ours.end();
}

}  // namespace

std::optional<bool> own_windows_unresponsive(std::chrono::milliseconds wait) {
  Connection* c = connection();
  if (!c || xcb_connection_has_error(c->conn)) return std::nullopt;
  std::vector<xcb_window_t> ours;
  for (std::uint32_t window : property32(*c, c->root, c->client_list, XCB_ATOM_WINDOW, 4096)) {
    std::vector<std::uint32_t> pid = property32(*c, window, c->wm_pid, XCB_ATOM_CARDINAL, 1);
    // Windows that carry no process id give an empty list and are skipped.
    if (pid.size() == 1 && pid[0] == static_cast<std::uint32_t>(::getpid())) ours.push_back(window);
  }
  if (ours.empty()) return std::nullopt;

  // Answers go to the root window; listen there only while waiting.
  set_root_events(*c, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  for (xcb_window_t window : ours) {
    xcb_client_message_event_t ping;
    std::memset(&ping, 0, sizeof ping);
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window;
    ping.type = c->wm_protocols;
    ping.data.data32[0] = c->wm_ping;
    ping.data.data32[1] = XCB_CURRENT_TIME;
    // An answer repeats this window id, which is how is_answer() matches it to our list.
    ping.data.data32[2] = window;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    xcb_send_event(c->conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
  }
  xcb_flush(c->conn);

  bool answered = false;
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (!answered) {
    // The queue is emptied before sleeping because XCB may already have read an answer from the
    // socket, and poll() would not report that one.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c->conn)) {
      answered = answered || is_answer(*c, event, ours);
      std::free(event);
    }
    // Recomputed in each round so that unrelated events cannot prolong the wait. Less than a
    // millisecond left is cut to 0 and ends it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (answered || left.count() <= 0 || xcb_connection_has_error(c->conn)) break;
    pollfd fd{xcb_get_file_descriptor(c->conn), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
  // Listening stops first; the events that arrived before that are then thrown away so they do not
  // pile up until the next probe.
  set_root_events(*c, XCB_EVENT_MASK_NO_EVENT);
  while (xcb_generic_event_t* event = xcb_poll_for_event(c->conn)) std::free(event);
  return !answered;
}

}  // namespace qm::platform
