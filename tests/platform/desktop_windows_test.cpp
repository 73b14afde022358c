// The window listing on the harness's desktop (openbox), and on an X server
// of the test's own without a window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/eventually.h"
#include "fixtures/own_x_server.h"
#include "platform/desktop_windows.h"
#include "support/scoped_env.h"
#include "tone_client/tone_client.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;
using qm::testing::ToneClient;
using qm::testing::eventually;

// Keeps the listing's order, and only the client's own windows, so others on the shared desktop do
// not disturb the comparisons. A failed listing gives an empty result, which a polling caller
// simply tries again.
std::vector<DesktopWindow> windows_of(const ToneClient& client) {
  std::vector<DesktopWindow> out;
  auto all = desktop_windows();
  if (!all) return out;
  for (DesktopWindow& window : *all)
    if (window.pid == client.pid()) out.push_back(std::move(window));
  return out;
}

std::vector<std::string> titles_of(const ToneClient& client) {
  std::vector<std::string> titles;
  for (const DesktopWindow& window : windows_of(client)) titles.push_back(window.title);
  return titles;
}

// Asks xprop for the window's state. The output is read to its end before the wait, so xprop
// cannot block on a full pipe. False also covers an xprop that could not be started or read.
bool hidden(std::uint32_t window) {
  auto xprop = ChildProcess::spawn(
      {.argv = {"xprop", "-id", std::to_string(window), "_NET_WM_STATE"}, .out = Stdio::Pipe, .err = Stdio::Null});
  if (!xprop) return false;
  auto output = xprop->collect();
  (void)xprop->wait();
  return output && output->out.find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

// The client's windows are addressed by their position in this list: 0 is Front, 1 the utility
// window Palette, 2 is Zurück ü. Palette must not turn up in any of the listings.
TEST(DesktopWindows, FrontToBackKeepingMinimisedAndLeavingOutUtilityWindows) {
  auto viewer = ToneClient::start(
      "viewer", {.windows = {{"Front", "Viewer"}, {"Palette", "Viewer", true}, {"Zurück ü", "Viewer"}}});
  ASSERT_TRUE(viewer) << viewer.error();
  ToneClient& client = **viewer;

  ASSERT_TRUE(client.raise(0));
  const std::vector<std::string> front_first = {"Front", "Zurück ü"};
  // The window manager restacks in its own time after a raise, so the order is polled for.
  EXPECT_TRUE(eventually([&] { return titles_of(client) == front_first; })) << ::testing::PrintToString(titles_of(client));
  auto windows = windows_of(client);
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows[0].instance, "viewer");
  EXPECT_EQ(windows[0].class_name, "Viewer");
  EXPECT_EQ(windows[0].program_path, client.program().string());

  ASSERT_TRUE(client.raise(2));
  const std::vector<std::string> back_first = {"Zurück ü", "Front"};
  EXPECT_TRUE(eventually([&] { return titles_of(client) == back_first; })) << ::testing::PrintToString(titles_of(client));

  windows = windows_of(client);
  ASSERT_EQ(windows.size(), 2u);
  ASSERT_TRUE(client.minimize(2));
  // The listing was taken before the minimise, with Zurück ü in front, so its first entry is the
  // client's window 2.
  std::uint32_t minimised = windows[0].id;
  EXPECT_TRUE(eventually([&] { return hidden(minimised); }));
  auto titles = titles_of(client);
  // Sorted because only the minimised window's presence matters here, not its place in the stack.
  std::ranges::sort(titles);
  EXPECT_EQ(titles, (std::vector<std::string>{"Front", "Zurück ü"}));
}

TEST(DesktopWindows, WithoutAWindowManagerTheMappedTopLevelWindows) {
  auto server = qm::testing::own_x_server();
  ASSERT_TRUE(server) << server.error();
  // Set before the client starts and kept until the test ends, so the client and the listing both
  // talk to the test's own server.
  qm::test::ScopedEnv display("DISPLAY", server->display);
  // No manager restacks here: the window mapped last is in front.
  auto viewer = ToneClient::start("viewer", {.windows = {{"One", "Viewer"}, {"Palette", "Viewer", true}, {"Two", "Viewer"}}});
  ASSERT_TRUE(viewer) << viewer.error();
  EXPECT_EQ(titles_of(**viewer), (std::vector<std::string>{"Two", "One"}));
}

TEST(DesktopWindows, NoDisplayFailsAsAWhole) {
  qm::test::ScopedEnv display("DISPLAY", ":4321");
  auto windows = desktop_windows();
  // An unreachable display is an error naming that display, to be told apart from a desktop with
  // no windows.
  ASSERT_FALSE(windows);
  EXPECT_NE(windows.error().find(":4321"), std::string::npos) << windows.error();
}

}  // namespace
}  // namespace qm::platform
