// The main window in a real shell under Xvfb: built hidden, revealed once,
// by the fallback when the interface stays silent, fitted onto a monitor.
#include <algorithm>
#include <fstream>

#include "fixtures/dispatch.h"

#include "adsurface/manager.h"
#include "app/window_events.h"
#include "app/window_placement.h"
#include "app_fixture.h"
#include "fixtures/drain.h"
#include "fixtures/eventually.h"
#include "shell/desktop.h"
#include "shell/operations.h"

namespace qm::app::test {
namespace {
using namespace std::chrono_literals;

// Drives real windows: a test puts settings, a saved window state or a fallback delay in place,
// calls build(), and then pumps events until the window reaches the awaited state, since showing,
// hiding and maximising don't take effect at once. What the window itself can't tell is read from
// the log by exact message and count, so rewording a message in the application means changing it
// here too. A count of 1 usually carries the point that something happened once and was not
// repeated.
shell::WindowPtr build() {
  auto window = main_window_show_or_build(the_shell().current);
  // An ASSERT can't be used in a function that returns a value, so this records the failure and
  // goes on.
  EXPECT_TRUE(window);
  return window;
}

void write_window_state(int x, int y, int width, int height) {
  std::filesystem::create_directories(shell::window_state_file().parent_path());
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before a build reads it. The folder has to exist by then, because opening a file does not
  // create one.
  std::ofstream(shell::window_state_file())
      << fmt::format(R"({{"main":{{"x":{},"y":{},"width":{},"height":{},"decorated":false,"fullscreen":false}}}})", x, y,
                     width, height);
}

TEST_F(AppTest, WindowIsBuiltHiddenAtItsSize) {
  auto window = build();
  // Gives a wrongly queued show the time to take effect; checked straight after the build, the
  // window could be hidden merely because nothing had run yet.
  pump_until_settled();
  EXPECT_FALSE(window->is_visible());
  // Existing and being revealed are tracked separately: the window is there from the build on, but
  // stays unrevealed until something reveals it.
  EXPECT_TRUE(main_window_present(app()));
  EXPECT_FALSE(main_window_revealed(app()));
  EXPECT_EQ(window->inner_size().width, 1536);
  EXPECT_EQ(window->inner_size().height, 864);
  EXPECT_FALSE(window->is_decorated());
  // The first build of an installation settles the size migration for good.
  EXPECT_EQ(store::settings_get(store(), "window_geometry_logical_v1"), "1");
  EXPECT_EQ(log().count("migrated pre-DPI-aware window size to logical units"), 0u);
}

TEST_F(AppTest, FrontendReadyRevealsOnceThenOnlyNudges) {
  auto window = build();
  set_frontend_reported_ready(app());
  // Called twice with no pumping in between, so the second call must know of the reveal from
  // recorded state and not from the window being visible on screen.
  main_window_reveal(app(), "frontend_ready");
  main_window_reveal(app(), "frontend_ready");
  ASSERT_TRUE(pump_until([&] { return window->is_visible(); }));
  EXPECT_EQ(log().count("revealing the main window (frontend_ready)"), 1u);
  EXPECT_EQ(log().count("window reveal (frontend_ready): already revealed"), 1u);
  EXPECT_TRUE(frontend_reported_ready(app()));
}

TEST_F(AppTest, FallbackRevealsWhenTheInterfaceStaysSilent) {
  // Set before the build, which arms the timer. The delay also appears in the message checked
  // below, so the two must be changed together.
  set_reveal_fallback_delay(app(), 200ms);
  auto window = build();
  ASSERT_TRUE(pump_until([&] { return window->is_visible(); }));
  // The visible window doesn't prove that this line has been written, so it is waited for as well.
  // The version is looked up, not spelled out, to let the test run with whichever runtime is
  // installed.
  ASSERT_TRUE(pump_until([&] { return log().count("webview2 guard: runtime healthy (v" +
                                                  *shell::web_runtime_version() +
                                                  "); slow frontend, not a runtime failure") == 1; }));
  EXPECT_EQ(log().count("frontend did not report ready within 200ms; revealing the window anyway"), 1u);
  EXPECT_EQ(log().count("revealing the main window (fallback timer)"), 1u);
}

TEST_F(AppTest, FallbackAfterTheRevealOnlyNudges) {
  set_reveal_fallback_delay(app(), 200ms);
  auto window = build();
  // Follows the build directly, to come ahead of the 200 ms timer, which should then find the
  // window revealed.
  main_window_reveal(app(), "frontend_ready");
  // The fallback's warning would come before its nudge, in the same run of the timer.
  ASSERT_TRUE(pump_until([&] { return log().count("window reveal (fallback timer): already revealed") == 1; }));
  EXPECT_EQ(log().count("frontend did not report ready within 200ms; revealing the window anyway"), 0u);
  EXPECT_EQ(log().count("revealing the main window (frontend_ready)"), 1u);
}

TEST_F(AppTest, AnOlderBuildsFallbackDoesNothing) {
  set_reveal_fallback_delay(app(), 300ms);
  auto first = build();
  first->destroy();
  // Built without waiting for the first timer to run out, so that a timer of the old build can
  // still fire while the new window exists.
  auto second = build();
  ASSERT_TRUE(pump_until([&] { return second->is_visible(); }));
  // The first build's timer, armed earlier with the same delay, has run by
  // the time the second one has revealed.
  ASSERT_TRUE(pump_until([&] { return log().count("revealing the main window (fallback timer)") >= 1; }));
  EXPECT_EQ(log().count("revealing the main window (fallback timer)"), 1u);
  EXPECT_EQ(log().count("frontend did not report ready within 300ms; revealing the window anyway"), 1u);
}

TEST_F(AppTest, ShowOrBuildReusesALiveWindow) {
  auto first = build();
  // The first window is still hidden here, so this call has to show it instead of making another.
  // Equal pointers prove that it is the same window.
  auto again = main_window_show_or_build(app());
  EXPECT_EQ(first, again);
  // A re-show counts as no reveal: the interface's report still reveals.
  pump_until([&] { return first->is_visible(); });
  EXPECT_FALSE(main_window_revealed(app()));
}

TEST_F(AppTest, MaximisedFlagMaximisesTheFirstShowOnly) {
  ASSERT_TRUE(store::settings_set(store(), "window_maximized", "1"));
  auto window = build();
  main_window_reveal(app(), "frontend_ready");
  // Waits for the window manager as well as for the maximised state, so that the unmaximize()
  // below acts on a window already mapped and isn't overtaken by its first appearance.
  ASSERT_TRUE(pump_until([&] { return window->is_maximized() && mapped_by_window_manager(*window); }));
  window->unmaximize();
  ASSERT_TRUE(pump_until([&] { return !window->is_maximized(); }));
  window->hide();
  ASSERT_TRUE(pump_until([&] { return !window->is_visible(); }));
  main_window_bring_to_front(app(), *window);
  ASSERT_TRUE(pump_until_in_front(*window, 2));  // the reveal and this
  EXPECT_TRUE(window->is_visible());
  // The window was unmaximised before it was hidden; applying the stored flag at this second show
  // would undo that.
  EXPECT_FALSE(window->is_maximized());
}

TEST_F(AppTest, OtherMaximisedTextsDoNotMaximise) {
  // Only the exact text "1" maximises, so neither another spelling of yes nor a leading zero may
  // do it.
  for (const char* text : {"true", "01", ""}) {
    ASSERT_TRUE(store::settings_set(store(), "window_maximized", text));
    auto window = build();
    main_window_reveal(app(), "frontend_ready");
    // The window has to be in front before its state is checked, or "not maximised" might just
    // mean "not yet".
    ASSERT_TRUE(pump_until_in_front(*window)) << text;
    EXPECT_FALSE(window->is_maximized()) << text;
    window->destroy();
    // A live window is reused, so the old one must be gone before the next text is tried on a
    // first show.
    ASSERT_TRUE(pump_until([&] { return !app().get_window(kMainWindowLabel); }));
  }
}

TEST_F(AppTest, SavedGeometryOffEveryMonitorIsFittedBack) {
  // Far outside the test display in both directions, while the size would fit; the window should
  // therefore move and keep its 1000x800.
  write_window_state(5000, 4000, 1000, 800);
  auto window = build();
  auto clamped = log().with_message("window was off-screen or oversized; clamped to the monitor work area");
  ASSERT_EQ(clamped.size(), 1u);
  EXPECT_EQ(clamped[0].field("why"), "build");
  EXPECT_EQ(clamped[0].field("from"), "5000,4000 1000x800");
  auto monitors = shell::monitors();
  ASSERT_FALSE(monitors.empty());
  const shell::Rect& work = monitors[0].work;
  // The window ends up in the bottom right corner, the nearest place where it fits. With a work
  // area of 1920x1080 at 0,0 that is 1920 - 1000 = 920 and 1080 - 800 = 280.
  EXPECT_EQ(clamped[0].field("to"), fmt::format("{},{} 1000x800", work.x + work.width - 1000, work.y + work.height - 800));
  main_window_reveal(app(), "frontend_ready");
  ASSERT_TRUE(pump_until_in_front(*window));
  // The log gives the place that was asked for, this the place the window really got. Staying
  // within the work area is enough here, so an exact position is not demanded.
  shell::Rect now = window->outer_rect();
  EXPECT_GE(now.x, work.x);
  EXPECT_GE(now.y, work.y);
  EXPECT_LE(now.x + now.width, work.x + work.width);
  EXPECT_LE(now.y + now.height, work.y + work.height);
}

TEST_F(AppTest, OversizedGeometryShrinksToTheWorkArea) {
  // Larger than the display both ways, so moving can't help and the size itself has to shrink.
  write_window_state(0, 0, 3000, 2000);
  auto window = build();
  auto clamped = log().with_message("window was off-screen or oversized; clamped to the monitor work area");
  ASSERT_EQ(clamped.size(), 1u);
  const shell::Rect& work = shell::monitors().at(0).work;
  EXPECT_EQ(clamped[0].field("to"), fmt::format("{},{} {}x{}", work.x, work.y, work.width, work.height));
  EXPECT_EQ(window->inner_size().width, work.width);
}

TEST_F(AppTest, GeometryInsideTheWorkAreaIsLeftAlone) {
  write_window_state(100, 80, 1000, 800);
  auto window = build();
  // From 100,80 the window reaches to 1100,880, inside the 1920x1080 display, so no correction may
  // be logged or made.
  EXPECT_EQ(log().count("window was off-screen or oversized; clamped to the monitor work area"), 0u);
  EXPECT_EQ(window->outer_rect().x, 100);
  EXPECT_EQ(window->inner_size().width, 1000);
}

TEST_F(AppTest, AdSurfacesAreCreatedHiddenOnlyWhenEnabled) {
  auto manager = app().state<adsurface::AdSurfaceManager>();
  const std::string disabled = "ad surfaces: disabled (pref or ads_disabled marker) — not creating";
  // None of these enables the surfaces: the text "true" is not the boolean, and a missing setting
  // counts as off.
  for (const char* document : {R"({"general":{"adsEnabled":"true"}})", R"({"general":{"adsEnabled":false}})", "{}"}) {
    ASSERT_TRUE(store::settings_set(store(), "preferences", document));
    build()->destroy();
    // Each document needs a build of its own, because the decision is taken while the window is
    // built.
    ASSERT_TRUE(pump_until([&] { return !app().get_window(kMainWindowLabel); }));
  }
  // One message for each of the three documents.
  EXPECT_EQ(log().count(disabled), 3u);
  EXPECT_TRUE(manager->surfaces.get().empty());

  ASSERT_TRUE(store::settings_set(store(), "preferences", R"({"general":{"adsEnabled":true}})"));
  build();
  EXPECT_EQ(log().count("ad surface created: med_rect (hidden, awaiting first report)"), 1u);
  EXPECT_EQ(log().count("ad surface created: sky (hidden, awaiting first report)"), 1u);
  EXPECT_EQ(manager->surfaces.get().size(), 2u);
  EXPECT_TRUE(manager->watcher_started.load());
  // A rebuild closes the old surfaces before it makes new ones.
  auto old_view = manager->surfaces.get().at("sky").webview;
  app().get_window(kMainWindowLabel)->destroy();
  build();
  EXPECT_EQ(manager->surfaces.get().size(), 2u);
  EXPECT_NE(manager->surfaces.get().at("sky").webview, old_view);
  // Once for the first enabled build and once for the rebuild.
  EXPECT_EQ(log().count("ad surface precreating: sky"), 2u);

  // The marker file wins over the preference.
  std::filesystem::path marker = test_shell().data / "quillmarsh-companion" / "ads_disabled";
  std::filesystem::create_directories(marker.parent_path());
  // The file is left empty, since its presence alone switches the surfaces off. The preference
  // stored above still says true, so the two disagree on purpose.
  std::ofstream(marker) << "";
  app().get_window(kMainWindowLabel)->destroy();
  build();
  // The three earlier refusals and this one.
  EXPECT_EQ(log().count(disabled), 4u);
  EXPECT_TRUE(manager->surfaces.get().empty());
  // Removed so that it can't switch the surfaces off for whatever uses this folder next.
  std::filesystem::remove(marker);
}

TEST_F(AppTest, PopupsNeverOpenAWindowOfTheirOwn) {
  // The answer is false for all four addresses, as none may get a window here. Which of them were
  // handed to the browser shows only in the counts below: http and https once each, mailto and
  // file not at all.
  for (const char* url : {"https://example.com/", "http://example.com/", "mailto:a@b.c", "file:///etc/passwd"})
    EXPECT_FALSE(popup_route_to_browser(app(), url)) << url;
  EXPECT_EQ(app().windows().size(), 0u);
  // Every opener it started has ended: what was to open has been written.
  ASSERT_TRUE(qm::testing::drain_openers());
  auto opened = test_shell().opened();
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "https://example.com/"), 1);
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "http://example.com/"), 1);
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "mailto:a@b.c"), 0);
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "file:///etc/passwd"), 0);
}

// One shell operation as the page calls it, on `window`; the answer, or
// nothing when no operation answered.
std::optional<qm::testing::CommandAnswer> run_operation(const shell::AppHandle& app, const shell::WindowPtr& window,
                                                          std::string command, Json args) {
  auto operations = shell::shell_operation_handler({"app-test", "1.0.0", "app.test"},
                                                   [](auto&&...) -> Result<bool> { return true; });
  shell::Invocation invocation;
  invocation.command = std::move(command);
  invocation.payload = std::move(args);
  // The call is tied to one particular build of the window by its build id, not just by the label,
  // which a later window would share.
  invocation.window = {window->label(), window->build_id(), true};
  std::optional<qm::testing::CommandAnswer> answer;
  // The callback writes into the local answer, which stays empty if the operation never resolves;
  // callers can so tell silence from a refusal.
  invocation.resolver = std::make_shared<shell::Resolver>(
      [&](bool ok, std::string text) { answer.emplace(qm::testing::CommandAnswer{ok, json_parse(text).value(), text}); });
  // True says that the handler recognised the command, not that it succeeded; success is in the
  // answer's ok.
  EXPECT_TRUE(operations(app, invocation));
  // Gives up this hold on the resolver while the answer its callback refers to still exists.
  invocation.resolver.reset();
  return answer;
}

TEST_F(AppTest, ShellOperationsRefuseNumbersBeyondInt) {
  auto window = build();
  auto run = [&](Json args) { return run_operation(app(), window, "shell:window|set_size", std::move(args)); };
  // This is 2^32 + 5, which would turn into a width of 5 if it were simply cut to 32 bits. It must
  // be refused, with the full number in the message.
  auto refused = run({{"width", 4294967301LL}, {"height", 700}});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->value,
            "invalid args `width` for command `shell:window|set_size`: invalid value: integer `4294967301`, expected i32");
  // One below the smallest 32-bit value. The width is valid here, so the message has to name the
  // height.
  EXPECT_EQ(run({{"width", 900}, {"height", -2147483649LL}})->value,
            "invalid args `height` for command `shell:window|set_size`: invalid value: integer `-2147483649`, expected i32");
  // A value of the wrong type is refused with a different, shorter text than a number out of
  // range, without the command's name.
  EXPECT_EQ(run({{"width", "wide"}, {"height", 700}})->value, "invalid args `width` for command: expected a number");
  auto accepted = run({{"width", 900}, {"height", 760}});
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(accepted->ok);
}

// The display settings sort the primary monitor first by this flag; the
// test display has one monitor, and the display system calls it primary.
TEST_F(AppTest, MonitorListSaysWhichMonitorIsPrimary) {
  auto window = build();
  auto listed = run_operation(app(), window, "shell:window|available_monitors", Json::object());
  ASSERT_TRUE(listed);
  ASSERT_TRUE(listed->ok) << listed->value.dump();
  ASSERT_TRUE(listed->value.is_array());
  ASSERT_EQ(listed->value.size(), 1u) << listed->value.dump();
  const Json& monitor = listed->value.at(0);
  ASSERT_TRUE(monitor.contains("isPrimary")) << monitor.dump();
  EXPECT_EQ(monitor.at("isPrimary"), true);
  EXPECT_EQ(monitor.at("size"), (Json{{"width", 1920}, {"height", 1080}}));
  auto primary = run_operation(app(), window, "shell:window|primary_monitor", Json::object());
  ASSERT_TRUE(primary && primary->ok);
  EXPECT_EQ(primary->value.at("isPrimary"), true);
  // As the page reads it, places and sizes nested in physical pixels.
  EXPECT_EQ(primary->text, R"({"name":"screen","isPrimary":true,"scaleFactor":1,"position":{"x":0,"y":0},)"
                           R"("size":{"width":1920,"height":1080},"workArea":{"position":{"x":0,"y":0},)"
                           R"("size":{"width":1920,"height":1080}}})");
}

}  // namespace
}  // namespace qm::app::test
