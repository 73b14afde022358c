#pragma once
// Test windows on the harness's X display, made over a connection of the
// test's own: each names the process it stands for (_NET_WM_PID), as a
// program's window would. The same connection probes key grabs as another
// client would.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qm::test {

class XTestClient {
 public:
  XTestClient() {
    int screen = 0;
    conn_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(conn_)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    screen_ = it.data;
    keysyms_ = xcb_key_symbols_alloc(conn_);
  }
  ~XTestClient() {
    if (keysyms_) xcb_key_symbols_free(keysyms_);
    xcb_disconnect(conn_);
  }
  XTestClient(const XTestClient&) = delete;
  XTestClient& operator=(const XTestClient&) = delete;

  bool usable() const { return !xcb_connection_has_error(conn_) && screen_ != nullptr; }

  // An unmapped top-level window whose _NET_WM_PID is `pid`.
  xcb_window_t window_for(std::uint32_t pid) {
    xcb_window_t window = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_flush(conn_);
    return window;
  }
  void map(xcb_window_t window, bool shown) {
    if (shown) xcb_map_window(conn_, window);
    else xcb_unmap_window(conn_, window);
    xcb_flush(conn_);
  }
  bool viewable(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr);
    const bool out = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return out;
  }
  // Tries the grab another program would make; true when the server
  // refused it because someone else holds the combination.
  bool grabbed_elsewhere(std::uint16_t mask, std::uint32_t keysym) {
    const xcb_keycode_t key = keycode(keysym);
    xcb_generic_error_t* error = xcb_request_check(
        conn_, xcb_grab_key_checked(conn_, 1, screen_->root, mask, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool refused = error != nullptr;
    std::free(error);
    if (!refused) {
      xcb_ungrab_key(conn_, key, screen_->root, mask);
      xcb_flush(conn_);
    }
    return refused;
  }
  // Holds a grab until release().
  bool grab(std::uint16_t mask, std::uint32_t keysym) {
    xcb_generic_error_t* error = xcb_request_check(
        conn_, xcb_grab_key_checked(conn_, 1, screen_->root, mask, keycode(keysym), XCB_GRAB_MODE_ASYNC,
                                    XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
  }
  void release(std::uint16_t mask, std::uint32_t keysym) {
    xcb_ungrab_key(conn_, keycode(keysym), screen_->root, mask);
    xcb_flush(conn_);
  }

 private:
  xcb_atom_t atom(const std::string& name) {
    auto* reply = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    xcb_atom_t out = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return out;
  }
  xcb_keycode_t keycode(std::uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keysyms_, keysym);
    xcb_keycode_t out = codes ? codes[0] : 0;
    std::free(codes);
    return out;
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_key_symbols_t* keysyms_ = nullptr;
};

}  // namespace qm::test
