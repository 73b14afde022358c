// Real key grabs on the harness's X display, pressed with xdotool through
// the server's test extension, dispatched by the GLib main loop.
#include <X11/keysym.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "hotkeys/gate.h"
#include "platform/global_shortcuts.h"
#include "support/scoped_env.h"
#include "support/x_windows.h"
#include "support/environment.h"

namespace qm::hotkeys {
namespace {

using namespace std::chrono_literals;
using platform::Shortcut;
using platform::ShortcutState;

// Registers a key combination on a real X server, presses it with xdotool and checks what the
// callback saw. The fixture opens the facility with a callback that counts into Presses and maps
// or unmaps a window of this process. Key events reach that callback through the GLib main loop,
// so a test registers first, presses next and then waits in pump_until. The last test runs without
// the fixture, with DISPLAY removed.
constexpr std::uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
const Shortcut kCtrlShiftO{platform::kModifierControl | platform::kModifierShift, "KeyO"};

// Blocks until xdotool exits and turns no main loop meanwhile, so the callbacks run later, inside
// pump_until. A failed assertion leaves this helper, not the calling test.
void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// Runs the main loop until `done` holds or the time is up.
template <typename Done>
bool pump_until(Done done) {
  return qm::testing::eventually([&] {
    // FALSE keeps the pass from blocking, so the time limit still counts when no event arrives.
    g_main_context_iteration(nullptr, FALSE);
    return done();
  });
}

struct Presses {
  int pressed = 0;
  int released = 0;
  bool off_main = false;
  std::thread::id main = std::this_thread::get_id();
};

class X11ShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!client.usable()) QM_NEEDS("an X display") << "no X server answers on DISPLAY";
    facility = platform::X11Shortcuts::open([this](const Shortcut& s, ShortcutState state) {
      // Checked before the shortcut is compared, so a call for any shortcut from another thread is
      // noticed.
      if (std::this_thread::get_id() != presses.main) presses.off_main = true;
      if (!(s == kCtrlShiftO)) return;
      if (state == ShortcutState::Pressed) {
        ++presses.pressed;
        // The direction comes from the window's present state: the first press maps it, the second
        // unmaps it.
        client.map(window, !client.viewable(window));
      } else {
        ++presses.released;
      }
    });
    facility->watch_in_main_loop();
    // Set after open, yet in time: the callback reads it through this, and nothing is registered
    // yet.
    window = client.window_for(static_cast<std::uint32_t>(::getpid()));
  }

  test::XTestClient client;
  Presses presses;
  std::shared_ptr<platform::X11Shortcuts> facility;
  xcb_window_t window = 0;
};

TEST_F(X11ShortcutsTest, APressTogglesARealWindowOnTheMainThread) {
  ASSERT_TRUE(facility->register_shortcut(kCtrlShiftO));
  EXPECT_TRUE(client.grabbed_elsewhere(kCtrlShift, XK_o));
  // Num Lock on the keyboard does not hide the combination.
  EXPECT_TRUE(client.grabbed_elsewhere(kCtrlShift | XCB_MOD_MASK_2, XK_o));

  xdotool("key ctrl+shift+o");
  // Waits for the release too, so the second key stroke starts with the first one fully handled.
  ASSERT_TRUE(pump_until([&] { return presses.pressed == 1 && presses.released == 1; }));
  EXPECT_TRUE(qm::testing::eventually([&] { return client.viewable(window); }));
  xdotool("key ctrl+shift+o");
  ASSERT_TRUE(pump_until([&] { return presses.pressed == 2; }));
  EXPECT_TRUE(qm::testing::eventually([&] { return !client.viewable(window); }));
  EXPECT_FALSE(presses.off_main);

  ASSERT_TRUE(facility->unregister_shortcut(kCtrlShiftO));
  EXPECT_FALSE(client.grabbed_elsewhere(kCtrlShift, XK_o));
}

TEST_F(X11ShortcutsTest, AHeldKeyIsOnePress) {
  ASSERT_TRUE(facility->register_shortcut(kCtrlShiftO));
  // The second press of a key that is still down is what auto-repeat sends.
  xdotool("keydown ctrl+shift+o keydown o keydown o");
  xdotool("keyup o keyup shift keyup ctrl");
  // The release comes after the repeated presses, so by now any extra press would have been
  // counted.
  ASSERT_TRUE(pump_until([&] { return presses.released == 1; }));
  EXPECT_EQ(presses.pressed, 1);
  ASSERT_TRUE(facility->unregister_shortcut(kCtrlShiftO));
}

TEST_F(X11ShortcutsTest, AnotherClientHoldingTheCombination) {
  // Taken before the facility registers, so the facility is the one refused.
  ASSERT_TRUE(client.grab(kCtrlShift, XK_o));
  auto refused = facility->register_shortcut(kCtrlShiftO);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Control+Shift+KeyO is already grabbed by another program");

  // At start-up the refusal is the WARN the user's log shows.
  testing::LogCapture logs;
  test::TempDir dir;
  auto store = store::app_store_open_at(dir.path() / "app.db");
  HotkeyManager manager;
  hotkeys_facility_set(manager, facility);
  hotkeys_register_at_startup(manager, *store);
  EXPECT_EQ(logs.matching(log::Level::Warn, "failed to register hotkey toggle_overlay (Ctrl+Shift+O): "
                                            "Control+Shift+KeyO is already grabbed by another program").size(), 1U);
  client.release(kCtrlShift, XK_o);
}

TEST(X11ShortcutsWithoutDisplay, EveryRegistrationSaysWhy) {
  test::ScopedEnv no_display("DISPLAY", std::nullopt);
  // Opening without a display still returns a facility; the reason comes from the registration.
  auto facility = platform::X11Shortcuts::open({});
  auto refused = facility->register_shortcut(kCtrlShiftO);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "global shortcuts need an X11 display, and DISPLAY is not set");
}

}  // namespace
}  // namespace qm::hotkeys
