// What a close of the main window leads to, through real windows and the
// real command bodies. Each test has an application of its own, so a road
// that ends the program leaves nothing behind for the next.
#include <fstream>
#include <sstream>

#include "app/app_commands.h"
#include "app/exit_routine.h"
#include "app/tray_menu.h"
#include "app/window_events.h"
#include "diag/session_marker.h"
#include "app_fixture.h"
#include "fixtures/dispatch.h"
#include "c4/worker.h"
#include "fixtures/eventually.h"
#include "friends/worker.h"
#include "history/workers.h"
#include "lfg/worker.h"
#include "shell/tray.h"
#include "support/event_recorder.h"

namespace qm::app::test {
namespace {
using namespace std::chrono_literals;

// The defaults matter: if no reply arrives before the wait in invoke ends, the caller gets ok as
// false and a null value, so a silent command reads as a failed one.
struct Answer {
  bool ok = false;
  Json value;
};

// One command through the real dispatcher, from the main window's page.
Answer invoke(const std::string& name, Json args = Json::object()) {
  // Built on the first call and kept for the whole process. The table holds no application; the
  // current test's one is passed with each dispatch, so tests can share it.
  static commands::CommandTable table = [] {
    commands::CommandTable t;
    register_all_commands(t);
    return t;
  }();
  Answer answer;
  bool answered = false;
  shell::Invocation invocation;
  invocation.command = name;
  invocation.payload = std::move(args);
  // The label and build id are filled in only while a main window exists. Tests that never build
  // one, such as the autostart and open_external ones, send their commands with these fields at
  // their defaults.
  if (auto window = the_shell().current.get_window(kMainWindowLabel))
    invocation.window = {window->label(), window->build_id()};
  // Replies arrive as JSON text and are parsed here, for refusals as well as results. The answer
  // is stored before the flag is set, because the flag is what ends the wait below.
  invocation.resolver = std::make_shared<shell::Resolver>([&](bool ok, std::string text) {
    answer = {ok, json_parse(text).value()};
    answered = true;
  });
  EXPECT_TRUE(commands::invoke_dispatch(table, the_shell().current, invocation)) << name;
  // Gives up this function's own reference, so that during the wait the resolver lives only as
  // long as the command's side holds on to it.
  invocation.resolver.reset();
  // The loop is turned rather than blocked on, since a reply may need the main thread to run
  // first. A body that has already answered ends the wait after the pending events are drained
  // once.
  pump_until([&] { return answered; });
  return answer;
}

class CloseTest : public AppTest {
 protected:
  // main_window_show_or_build alone yields a window that is still hidden, so the reveal is a step
  // of its own. Tests that close, resize or maximise start here, because those requests need a
  // window the window manager already knows.
  shell::WindowPtr shown() {
    auto window = main_window_show_or_build(app());
    main_window_reveal(app(), "frontend_ready");
    EXPECT_TRUE(pump_until([&] { return window->is_visible() && mapped_by_window_manager(*window); }));
    return window;
  }
  // The text is stored as it stands, which lets tests store broken documents such as a lone brace.
  // A failed ASSERT returns from this helper only; the calling test goes on.
  void prefs(const std::string& json) { ASSERT_TRUE(store::settings_set(store(), "preferences", json)); }
  bool main_exists() { return app().get_window(kMainWindowLabel) != nullptr; }
};

// Tests the decision by itself, without a window or an application: the flag and the preferences
// are passed in as callbacks, so the test can see which of them were consulted as well as what
// came out.
TEST(CloseDecision, FollowsTheTableInOrder) {
  // Each row sets all four inputs, including those a higher rule should mask. In the second row an
  // exit is remembered, yet the one-shot hide wins with ToTray and the preferences stay unread. In
  // the last two rows nothing is remembered, so the exit value makes no difference and both
  // prompt.
  struct Case {
    bool guard, hide_once, remembered, exit;
    CloseOutcome outcome;
    bool prefs_read;
  } cases[] = {
      {true, true, true, true, CloseOutcome::HeldByGuard, false},
      {false, true, true, true, CloseOutcome::ToTray, false},
      {false, false, true, true, CloseOutcome::Exit, true},
      {false, false, true, false, CloseOutcome::ToTray, true},
      {false, false, false, true, CloseOutcome::Prompt, true},
      {false, false, false, false, CloseOutcome::Prompt, true},
  };
  for (const auto& c : cases) {
    bool hide_taken = false, prefs_read = false;
    auto outcome = close_decide(
        c.guard, [&] { hide_taken = true; return c.hide_once; },
        [&] { prefs_read = true; return ClosePreferences{c.remembered, c.exit}; });
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(prefs_read, c.prefs_read);
    // The guard is looked at first; the one-shot flag only when it is clear.
    EXPECT_EQ(hide_taken, !c.guard);
  }
}

TEST_F(CloseTest, WithoutPreferencesEveryCloseIsHeldForThePrompt) {
  // The recorder has to be listening before the close, and it keeps what it has heard, so later
  // checks compare running totals.
  qm::test::EventRecorder prompts(app(), {"close_prompt"});
  auto window = shown();
  window->close();
  // The prompt is the close's answer: a window it let go would be gone by then.
  ASSERT_TRUE(pump_until([&] { return prompts.events().size() == 1; }));
  EXPECT_TRUE(main_exists());
  // The fixture deletes this key before every test, so its absence shows that a held close saves
  // no window state.
  EXPECT_EQ(store::settings_get(store(), "window_maximized"), std::nullopt);
  // "exitOnClose" alone has no effect, and a text "true" is no boolean.
  std::size_t closes = 1;
  // The last two documents are a JSON array and text that does not parse. Both must act like
  // missing preferences and lead to the prompt, not to an exit or an error.
  for (const char* document : {R"({"general":{"exitOnClose":true}})",
                               R"({"general":{"closeBehaviorRemembered":"true","exitOnClose":true}})", "[1,2]", "{"}) {
    prefs(document);
    window->close();
    // One prompt was counted before the loop, so the first document waits for a total of two, the
    // second for three, and so on. A close that prompted twice would overshoot the exact count.
    ASSERT_TRUE(pump_until([&] { return prompts.events().size() == closes + 1; })) << document;
    ++closes;
    EXPECT_TRUE(main_exists()) << document;
  }
}

TEST_F(CloseTest, TheGuardHoldsEvenAnExitOnClose) {
  // Without the guard this document alone would end the program, as the third row of the decision
  // table shows.
  prefs(R"({"general":{"closeBehaviorRemembered":true,"exitOnClose":true}})");
  auto window = shown();
  EXPECT_EQ(invoke("window_close_guard", {{"guarded", true}}).ok, true);
  qm::test::EventRecorder guarded(app(), {"close_guard"});
  window->close();
  ASSERT_TRUE(pump_until([&] { return guarded.events().size() == 1; }));
  EXPECT_TRUE(main_exists());
  EXPECT_FALSE(shutting_down(app()));
  EXPECT_EQ(log().count("shutting down"), 0u);
  // Destroying the window disarms the guard for the next one.
  window->destroy();
  // The flag is cleared by the handling of the destroyed event, which may come after destroy() has
  // returned, so the loop is turned until it is.
  EXPECT_TRUE(pump_until([&] { return !close_guard_armed(app()); }));
}

TEST_F(CloseTest, RememberedTrayChoiceClosesToTheTrayAndTellsTheWorkers) {
  // The test stands in for the four workers by holding their receiving ends. They are taken before
  // the close so that the messages it sends can be read back.
  auto lfg_rx = test_shell().lfg->take_receiver();
  auto c4_rx = test_shell().c4->take_receiver();
  auto friends_rx = test_shell().friends->take_receiver();
  auto history_rx = test_shell().history->take_receiver();
  // Both flags start out true, so finding them false at the end shows that the close cleared them.
  test_shell().friends->active = true;
  test_shell().history->page_open = true;
  // exitOnClose is left out and counts as false, so the remembered choice is the tray.
  prefs(R"({"general":{"closeBehaviorRemembered":true}})");
  auto window = shown();
  window->close();
  EXPECT_TRUE(pump_until([&] { return !main_exists(); }));
  EXPECT_FALSE(main_window_present(app()));
  EXPECT_FALSE(shutting_down(app()));
  EXPECT_EQ(store::settings_get(store(), "window_maximized"), "0");
  EXPECT_TRUE(std::filesystem::exists(shell::window_state_file()));
  // try_recv does not wait: the messages must already be queued once the window is gone. Each one
  // read is the first in its queue, so anything sent ahead of the deactivation would fail the
  // comparison.
  EXPECT_EQ(lfg_rx->try_recv(), lfg::lfg_set_active_message(false));
  EXPECT_EQ(c4_rx->try_recv(), c4::c4_set_active_message(false));
  EXPECT_EQ(friends_rx->try_recv(), friends::friends_set_active_message(false));
  auto history_message = history_rx->try_recv();
  ASSERT_TRUE(history_message);
  auto* page = std::get_if<history::HistoryMsg::PageActive>(&history_message->kind);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->open);
  EXPECT_FALSE(test_shell().friends->active);
  EXPECT_FALSE(test_shell().history->page_open);
  // The next request builds a fresh hidden window.
  auto rebuilt = main_window_show_or_build(app());
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt, window);
  EXPECT_FALSE(rebuilt->is_visible());
}

TEST_F(CloseTest, WindowStateKeepsTheGeometryForTheNextBuild) {
  prefs(R"({"general":{"closeBehaviorRemembered":true}})");
  auto window = shown();
  window->set_size(1000, 760);
  window->set_position(120, 90);
  // Size and position take effect only as the loop turns. Closing earlier could save the old
  // geometry and make the comparison below meaningless.
  ASSERT_TRUE(pump_until([&] { return window->inner_size().width == 1000 && window->outer_rect().x == 120; }));
  window->close();
  ASSERT_TRUE(pump_until([&] { return !main_exists(); }));
  auto rebuilt = main_window_show_or_build(app());
  // Read straight after the build with no turn of the loop, so the saved geometry has to be in
  // place when the hidden window is handed back.
  EXPECT_EQ(rebuilt->inner_size().width, 1000);
  EXPECT_EQ(rebuilt->inner_size().height, 760);
  EXPECT_EQ(rebuilt->outer_rect().x, 120);
}

TEST_F(CloseTest, CloseChoiceToTrayIsNotPromptedAndChangesNoPreference) {
  prefs(R"({"general":{"theme":"dark"}})");
  auto window = shown();
  EXPECT_TRUE(invoke("window_close_choice", {{"exit", false}, {"remember", false}}).ok);
  EXPECT_TRUE(pump_until([&] { return !main_exists(); }));
  // Compared as text, so even a rewrite that only reordered or added members would show.
  EXPECT_EQ(store::settings_get(store(), "preferences"), R"({"general":{"theme":"dark"}})");
  // The next window is prompted again.
  qm::test::EventRecorder prompts(app(), {"close_prompt"});
  auto next = shown();
  next->close();
  ASSERT_TRUE(pump_until([&] { return prompts.events().size() == 1; }));
  EXPECT_TRUE(main_exists());
}

TEST_F(CloseTest, CloseChoiceRememberedToTray) {
  prefs(R"({"general":{"exitOnClose":true,"theme":"dark"},"hotkeys":{}})");
  shown();
  EXPECT_TRUE(invoke("window_close_choice", {{"exit", false}, {"remember", true}}).ok);
  EXPECT_TRUE(pump_until([&] { return !main_exists(); }));
  // The exact text shows how the change is merged: exitOnClose turns from true to false in its old
  // place, closeBehaviorRemembered is appended to the section, and theme and hotkeys stay as they
  // were.
  EXPECT_EQ(store::settings_get(store(), "preferences"),
            R"({"general":{"exitOnClose":false,"theme":"dark","closeBehaviorRemembered":true},"hotkeys":{}})");
}

TEST_F(CloseTest, CloseChoiceRejectsMissingArguments) {
  shown();
  // "remember" is missing. The command must be refused as a whole, so the "exit" that was sent has
  // no effect either.
  Answer answer = invoke("window_close_choice", {{"exit", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(main_exists());
  EXPECT_FALSE(shutting_down(app()));
}

TEST_F(CloseTest, DestroyOfAnOlderWindowLeavesTheNewOnesFlags) {
  auto old_window = main_window_show_or_build(app());
  old_window->destroy();
  ASSERT_TRUE(pump_until([&] { return !main_exists(); }));
  auto current = main_window_show_or_build(app());
  set_close_guard_armed(app(), true);
  ASSERT_TRUE(main_window_present(app()));
  // The old window's destroyed event arriving late.
  shell::WindowEvent destroyed{shell::WindowEventKind::Destroyed};
  // Both windows carry the main window's label, so the handler cannot go by the label alone.
  // Taking this event for the current window's would mark it absent and disarm its guard.
  main_window_event(app(), *old_window, destroyed);
  EXPECT_TRUE(main_window_present(app()));
  EXPECT_TRUE(close_guard_armed(app()));
  shell::WindowEvent moved{shell::WindowEventKind::Moved};
  main_window_event(app(), *current, moved);
  EXPECT_TRUE(close_guard_armed(app()));
}

TEST_F(CloseTest, CallingWindowCommands) {
  auto window = shown();
  // Comparing the value covers failure too: a refusal or a missing reply would not equal false.
  EXPECT_EQ(invoke("window_is_maximized").value, false);
  // An undecorated window without client-side shadow has no invisible border.
  EXPECT_EQ(invoke("window_frame_insets").value, Json::parse("[0,0,0,0]"));
}

TEST_F(CloseTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  // The test needs XDG_CONFIG_HOME to be set, and looks for the entry in the autostart folder
  // below it.
  std::filesystem::path entry = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" /
                                "com.quillmarsh.rarivuzaz.desktop";
  EXPECT_EQ(invoke("autostart_status").value, false);
  EXPECT_TRUE(invoke("autostart_enable").ok);
  EXPECT_EQ(invoke("autostart_status").value, true);
  std::ifstream in(entry);
  std::stringstream text;
  text << in.rdbuf();
  // The newline is part of the search: the option has to end its line, not merely occur somewhere
  // in the entry.
  EXPECT_NE(text.str().find(" --hidden\n"), std::string::npos) << text.str();
  EXPECT_TRUE(invoke("autostart_disable").ok);
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(invoke("autostart_status").value, false);
}

TEST_F(CloseTest, OpenExternalOpensWebAddressesOnly) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm"}) {
    Answer answer = invoke("open_external", {{"url", url}});
    // A refused address still answers ok with null; the refusal shows only in the log, one line
    // for each of the three addresses.
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
  }
  EXPECT_EQ(log().count("opener: failed to open url: only http and https addresses are opened"), 3u);
  // The shell syntax in the query must reach xdg-open unchanged as a single argument. Had a shell
  // expanded it, the recorded line would differ from the one looked for.
  EXPECT_TRUE(invoke("open_external", {{"url", "https://example.org/x?y=$(id)"}}).ok);
  EXPECT_TRUE(qm::testing::eventually([&] {
    auto opened = test_shell().opened();
    return std::find(opened.begin(), opened.end(), "https://example.org/x?y=$(id)") != opened.end();
  }));
  // rfind with position 0 matches only at the start of the line, so this checks that none of the
  // refused addresses was handed over.
  for (const auto& line : test_shell().opened()) EXPECT_EQ(line.rfind("http", 0), 0u) << line;
}

TEST_F(CloseTest, OpenLogFolderRecreatesIt) {
  std::filesystem::path logs = test_shell().data / "quillmarsh-companion" / "logs";
  std::filesystem::remove_all(logs);
  EXPECT_TRUE(invoke("open_log_folder").ok);
  // Checked without waiting: the folder must exist by the time the command answers, before the
  // opener has necessarily run.
  EXPECT_TRUE(std::filesystem::is_directory(logs));
  EXPECT_TRUE(qm::testing::eventually([&] {
    auto opened = test_shell().opened();
    return std::find(opened.begin(), opened.end(), logs.string()) != opened.end();
  }));
}

TEST_F(CloseTest, TrayIsBuiltWithoutAnyTrayHost) {
  ASSERT_TRUE(tray_build(app()));
  EXPECT_EQ(shell::tray_kind(kTrayId), "status-icon");
  EXPECT_EQ(log().count("no default window icon in the bundle; the tray will use the system default"), 1u);
  // Clicks other than a left release do nothing; "Open App" builds the window.
  tray_icon_event(app(), {shell::TrayIconEvent::Kind::Click, 3, true});
  tray_icon_event(app(), {shell::TrayIconEvent::Kind::Click, 1, false});
  EXPECT_FALSE(main_exists());
  tray_menu_event(app(), "no_such_item");
  EXPECT_FALSE(main_exists());
  // The second field is the button and the third is true for a release. Of the three clicks only
  // this one, button 1 released, gets past the filter.
  tray_icon_event(app(), {shell::TrayIconEvent::Kind::Click, 1, true});
  EXPECT_TRUE(main_exists());
}

TEST_F(CloseTest, RememberedExitRunsTheExitRoutine) {
  // The shell and its list of exit requests outlive each test, so only the growth since this point
  // counts.
  std::size_t before = test_shell().exits().size();
  prefs(R"({"general":{"closeBehaviorRemembered":true,"exitOnClose":true}})");
  auto window = shown();
  // Maximised so that the saved value is "1", which a close of a normal window, saving "0", could
  // not produce.
  window->maximize();
  ASSERT_TRUE(pump_until([&] { return window->is_maximized(); }));
  window->close();
  EXPECT_TRUE(pump_until([&] { return shutting_down(app()); }));
  EXPECT_EQ(store::settings_get(store(), "window_maximized"), "1");
  EXPECT_EQ(log().count("shutting down"), 1u);
  // No further wait is needed: pump_until drains the loop before each look at the flag. The
  // fixture's run handler records the request and then prevents it, which keeps the process alive
  // for later tests.
  ASSERT_EQ(test_shell().exits().size(), before + 1);
  EXPECT_EQ(test_shell().exits().back(), 0);
}

TEST_F(CloseTest, CloseChoiceExitStoresTheChoice) {
  std::size_t before = test_shell().exits().size();
  shown();
  EXPECT_TRUE(invoke("window_close_choice", {{"exit", true}, {"remember", true}}).ok);
  // No preferences were stored before, so the document is created from nothing, with just the two
  // members of the choice.
  EXPECT_EQ(store::settings_get(store(), "preferences"),
            R"({"general":{"exitOnClose":true,"closeBehaviorRemembered":true}})");
  EXPECT_EQ(log().count("shutting down"), 1u);
  // The exit request may follow the command's reply, so it is waited for, unlike the log line
  // above, which must be there already.
  ASSERT_TRUE(pump_until([&] { return test_shell().exits().size() == before + 1; }));
  EXPECT_EQ(test_shell().exits().back(), 0);
}

TEST_F(CloseTest, TrayExitRunsTheExitRoutine) {
  std::size_t before = test_shell().exits().size();
  tray_menu_event(app(), "exit_app");
  // There is no main window here and the loop is not turned, so the whole routine, exit request
  // included, has to run within the menu event itself.
  EXPECT_EQ(log().count("shutting down"), 1u);
  EXPECT_EQ(test_shell().exits().size(), before + 1);
}

TEST_F(CloseTest, ExitRoutineFromAnotherThreadSavesTheWindowOnTheMainThread) {
  auto window = shown();
  std::atomic<bool> done{false};
  std::thread updater([&] {
    app_prepare_shutdown(app());
    done = true;
  });
  // The main thread must keep turning the loop while the routine runs elsewhere, because the
  // window is saved by a task handed to it. Joining first would leave that task waiting on a loop
  // that stands still.
  ASSERT_TRUE(pump_until([&] { return done.load(); }));
  updater.join();
  EXPECT_EQ(store::settings_get(store(), "window_maximized"), "0");
  EXPECT_TRUE(std::filesystem::exists(shell::window_state_file()));
  EXPECT_EQ(log().count("shutting down"), 1u);
}

// The install runs the exit routine, then the installing step runs it once
// more just before the exec: the second run changes nothing.
TEST_F(CloseTest, ExitRoutineTwiceIsHarmless) {
  shown();
  // The marker is written first, so that its absence after the first run shows that the routine
  // removed it.
  diag::session_marker_write();
  ASSERT_TRUE(std::filesystem::exists(diag::session_marker_path()));
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  std::size_t lines_before = log().count("shutting down");
  app_prepare_shutdown(app());
  EXPECT_FALSE(std::filesystem::exists(diag::session_marker_path()));
  app_prepare_shutdown(app());
  // The window may still be settling where the window manager puts it, so
  // the second save may hold another position, but it is a whole one.
  auto saved = json_parse(read(shell::window_state_file()));
  // Parsing the file and finding an object rules out a state file that the second save left cut
  // short or empty.
  ASSERT_TRUE(saved && saved->is_object());
  EXPECT_TRUE(json_member(*saved, "main") && (*saved)["main"].contains("width"));
  EXPECT_EQ(store::settings_get(store(), "window_maximized"), "0");
  // A refresh of the marker that comes late does not bring it back.
  diag::session_marker_write();
  EXPECT_FALSE(std::filesystem::exists(diag::session_marker_path()));
  EXPECT_TRUE(shutting_down(app()));
  // Each run logs its line, so two more are expected: the second call does run through the routine
  // and is not skipped.
  EXPECT_EQ(log().count("shutting down"), lines_before + 2);
  // The program still answers the interface.
  EXPECT_TRUE(invoke("update_status_get").ok);
}

}  // namespace
}  // namespace qm::app::test
