// A window of this process, made with XCB and managed by the test desktop's
// window manager: unanswered pings mean unresponsive, answered ones do not.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "fixtures/eventually.h"
#include "platform/window_ping.h"

namespace qm::platform {
namespace {

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  xcb_atom_t value = reply ? reply->atom : 0;
  std::free(reply);
  return value;
}

TEST(WindowPing, TellsAnsweringWindowsFromSilentOnes) {
  // Not a window of ours yet: no verdict.
  EXPECT_FALSE(own_windows_unresponsive(std::chrono::milliseconds(50)).has_value());

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING"), pid_atom = atom(c, "_NET_WM_PID");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &ping);
  auto pid = static_cast<std::uint32_t>(::getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pid_atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
  xcb_map_window(c, window);
  xcb_flush(c);

  // Wait for the window manager to list it (slow on a loaded machine);
  // nobody reads the window's events yet.
  std::optional<bool> verdict;
  // A window mapped while the window manager is still taking the screen can
  // be missed by it for good; mapping it again produces a fresh request.
  auto remap_at = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  const bool listed = qm::testing::eventually(
      [&] {
        verdict = own_windows_unresponsive(std::chrono::milliseconds(100));
        if (verdict) return true;
        if (std::chrono::steady_clock::now() > remap_at) {
          xcb_unmap_window(c, window);
          xcb_map_window(c, window);
          xcb_flush(c);
          remap_at = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        }
        return false;
      },
      std::chrono::seconds(40));
  ASSERT_TRUE(listed && verdict) << "the window manager never listed the window";
  EXPECT_TRUE(*verdict);

  // An event loop that answers pings the way toolkits do.
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    while (!stop.load()) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == protocols &&
            message->data.data32[0] == ping) {
          xcb_client_message_event_t reply = *message;
          reply.window = screen->root;
          xcb_send_event(c, 0, screen->root,
                         XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                         reinterpret_cast<const char*>(&reply));
          xcb_flush(c);
        }
        std::free(event);
      }
      // Sleeps until the server sends something, looking at `stop` now and then.
      pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&readable, 1, 20);
    }
  });
  EXPECT_EQ(own_windows_unresponsive(std::chrono::milliseconds(1000)), false);
  stop.store(true);
  loop.join();
  xcb_disconnect(c);
}

}  // namespace
}  // namespace qm::platform
