/*
 * Builds the main window hidden, reveals it and brings it to the front. main_window_show_or_build
 * reuses a living window or builds a new one, resets the per-build flags in AppLifecycle and arms
 * a fallback timer that reveals the window if nothing else has. Revealing flips a flag on the
 * calling thread and posts the window work to the main thread, where the work kept for the first
 * reveal is then scheduled. Each build has its own generation number, by which a timer of an older
 * build knows to do nothing.
 */
#include "app/main_window.h"

#include <filesystem>

#include <fmt/format.h>

#include "adsurface/surfaces.h"
#include "app/exit_routine.h"
#include "app/app_threads.h"
#include "app/fatal.h"
#include "app/first_reveal.h"
#include "app/lifecycle.h"
#include "app/window_events.h"
#include "app/window_placement.h"
#include "diag/log.h"
#include "platform/data_dir.h"
#include "platform/opener.h"
#include "platform/url_scheme.h"
#include "shell/child_view.h"
#include "shell/desktop.h"
#include "shell/window_state.h"
#include "store/app_store.h"
#include "util/json.h"
#include "util/thread.h"
#include "util/time.h"
#include "webview_guard/guard.h"

namespace qm::app {
namespace {
using namespace std::chrono_literals;

constexpr std::string_view kTarget = QM_ROOT_TARGET;
constexpr std::string_view kAdTarget = QM_TARGET("adsurface");

bool runtime_usable(const AppLifecycle& state) {
  return webview_guard::webview2_runtime_usable(state.frontend_ready.load(), state.build_time_ms.load(), unix_ms_now());
}

// Whole seconds are shortened: 4000 gives "4s", 1500 gives "1500ms".
std::string delay_text(std::int64_t ms) { return ms % 1000 == 0 ? fmt::format("{}s", ms / 1000) : fmt::format("{}ms", ms); }

bool ads_enabled(const shell::AppHandle& app) {
  std::error_code ec;
  // The marker file overrides the preference. With the error code passed, a failed lookup does not
  // throw and counts as no marker.
  if (std::filesystem::exists(platform::app_data_dir() / "ads_disabled", ec)) return false;
  auto store = app.state<store::AppStore>();
  // Without a store ads stay off.
  return store && store::pref_general_bool(*store, "adsEnabled") == true;
}

void ad_surfaces_create(const shell::AppHandle& app) {
  if (!ads_enabled(app)) {
    log::info(kAdTarget, "ad surfaces: disabled (pref or ads_disabled marker) — not creating");
    return;
  }
  auto window = app.get_window(kMainWindowLabel);
  if (!window) {
    log::warn(kAdTarget, "ad surfaces: no main window to attach to");
    return;
  }
  auto manager = app.state<adsurface::AdSurfaceManager>();
  if (!manager) return;
  for (const char* slot : adsurface::kAdSlots) {
    // A slot already in the map is left alone, so a repeated call fills only the missing ones.
    if (manager->surfaces.with([&](const auto& surfaces) { return surfaces.contains(slot); })) continue;
    shell::ChildViewConfig config;
    config.label = fmt::format("adsurface-{}", slot);
    config.url = "about:blank";
    config.rect = {0, 0, 1, 1};
    config.on_new_window = [](const std::string& url, bool user_gesture) {
      adsurface::ad_clickthrough_route(url, user_gesture);
    };
    log::info(kAdTarget, "ad surface precreating: {}", slot);
    auto view = shell::child_view_create(*window, config);
    if (!view) {
      log::warn(kAdTarget, "ad surface {}: creation failed: {}", slot, view.error());
      // One slot's failure does not keep the others from being made.
      continue;
    }
    MUST((*view)->hide());  // made just above, not closed yet
    log::info(kAdTarget, "ad surface created: {} (hidden, awaiting first report)", slot);
    // The lock was not held during the creation, so the slot is looked at again: a view found
    // there is closed before its entry is replaced.
    manager->surfaces.with([&](auto& surfaces) {
      auto& surface = surfaces[slot];
      if (surface.webview) MUST(surface.webview->close());
      surface = adsurface::AdSurface{*view, {}, false, false};
    });
  }
  // Each pass holds the application only while it runs.
  adsurface::ad_surface_watch_start(
      *manager, [host = std::weak_ptr<shell::AppHost>(app.host())]() -> std::optional<adsurface::ConsentPassParts> {
        auto alive = host.lock();
        // Once the application has ended, a pass gets nullopt instead of parts to work with.
        if (!alive) return std::nullopt;
        shell::AppHandle held(alive);
        return adsurface::ConsentPassParts{shell::MainLoop(held), held.state<store::AppStore>()};
      });
}

shell::WindowConfig main_window_config(const shell::AppHandle& app) {
  shell::WindowConfig config;
  config.label = kMainWindowLabel;
  config.title = "Quillmarsh Rarivuzaz";
  config.width = 1536;
  config.height = 864;
  config.min_width = 800;
  config.min_height = 740;
  // Stays hidden through the build, so size and position are settled before the first showing.
  config.visible = false;
  config.focus_on_show = false;
  config.decorations = false;
  config.automation = true;  // honoured only in automation mode
  config.on_new_window = [app](const std::string& url) { popup_route_to_browser(app, url); };
  return config;
}

void on_build_failed(const shell::AppHandle& app, const std::string& error) {
  log::error(kTarget, "failed to build main window: {}", error);
  // The guard thread starts only if the web runtime also looks unusable; otherwise the failure is
  // just logged.
  if (!runtime_usable(app_lifecycle(app)))
    spawn_or_fatal(app_threads(app).setup, "webview-guard", webview_guard::webview2_guard_run,
                   "spawn webview guard thread");
}

}  // namespace

bool main_window_present(const shell::AppHandle& app) { return app_lifecycle(app).present.load(); }
void clear_main_window_present(const shell::AppHandle& app) { app_lifecycle(app).present = false; }
bool main_window_revealed(const shell::AppHandle& app) { return app_lifecycle(app).revealed.load(); }
bool frontend_reported_ready(const shell::AppHandle& app) { return app_lifecycle(app).frontend_ready.load(); }
void set_frontend_reported_ready(const shell::AppHandle& app) { app_lifecycle(app).frontend_ready.exchange(true); }
std::uint64_t window_build_generation(const shell::AppHandle& app) { return app_lifecycle(app).build_generation.load(); }
std::uint64_t window_build_time_ms(const shell::AppHandle& app) { return app_lifecycle(app).build_time_ms.load(); }
std::uint64_t main_window_build_id(const shell::AppHandle& app) { return app_lifecycle(app).build_id.load(); }
// Counts from the next build on: a timer already armed keeps its delay, though its warning prints
// the value current when it fires.
void set_reveal_fallback_delay(const shell::AppHandle& app, std::chrono::milliseconds delay) {
  app_lifecycle(app).reveal_fallback_delay_ms = delay.count();
}

bool launched_hidden(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg == "--hidden") return true;
  return false;
}

void main_window_bring_to_front(const shell::AppHandle& app, shell::Window& window) {
  QM_ASSERT_MAIN_THREAD();
  if (!window.alive()) return;
  // Read before the window is shown, since showing may change the answer.
  std::uint64_t previous = shell::foreground_window();
  // The exchange uses the flag up, so the stored maximised state is applied at one showing and
  // later ones leave the user's choice alone.
  if (app_lifecycle(app).maximize_on_reveal.exchange(false)) window.maximize();
  else if (window.is_minimized()) window.unminimize();
  window.show(false);
  window.raise();
  // Showing must not take the keyboard focus from the user's application;
  // a window manager that focused us anyway gets it handed back, now and
  // once more after it has finished mapping the window.
  std::uint64_t ours = window.x11_id();
  auto give_focus_back = [previous, ours] {
    // Acts only while our window has the focus, so a switch the user made to a third window in the
    // meantime stands. Zero for either id, or a window that was in front already, means nothing to
    // hand back.
    if (previous && previous != ours && ours && shell::foreground_window() == ours) shell::activate_window(previous);
  };
  give_focus_back();
  (void)app.run_on_main_after(300ms, [give_focus_back, ours] {
    give_focus_back();
    log::emit(log::Level::Debug, kTarget, "main window revealed; the focus checked after its mapping",
              {log::F("window", ours)});
  });
}

void webview_visibility_nudge(shell::Window& window) {
  if (!window.nudge_web_view()) log::warn(kTarget, "webview visibility nudge failed: {}", "the window is gone");
}

void main_window_reveal(const shell::AppHandle& app, std::string_view reason) {
  // The exchange lets exactly one of several racing callers take the first-reveal path; the others
  // only nudge the web view.
  bool already = app_lifecycle(app).revealed.exchange(true);
  if (already) {
    log::debug(kTarget, "window reveal ({}): already revealed", reason);
    (void)app.run_on_main([app] {
      if (auto window = app.get_window(kMainWindowLabel)) webview_visibility_nudge(*window);
    });
    return;
  }
  log::info(kTarget, "revealing the main window ({})", reason);
  (void)app.run_on_main([app] {
    if (auto window = app.get_window(kMainWindowLabel)) {
      main_window_bring_to_front(app, *window);
      webview_visibility_nudge(*window);
    }
    // Outside the window check: the kept work is scheduled even if the window is gone by now.
    first_reveal_reached(app);
  });
}

void main_window_reveal_fallback(const shell::AppHandle& app, std::uint64_t generation) {
  AppLifecycle& state = app_lifecycle(app);
  // A timer armed by build 1 finds 2 here after a rebuild and returns, leaving the new window to
  // its own timer.
  if (state.build_generation.load() != generation) return;
  std::int64_t delay = state.reveal_fallback_delay_ms.load();
  // Read before main_window_reveal, which sets the flag; afterwards it would be true every time
  // and the guard below would never run.
  bool was_revealed = state.revealed.load();
  if (!was_revealed) log::warn(kTarget, "frontend did not report ready within {}; revealing the window anyway", delay_text(delay));
  main_window_reveal(app, "fallback timer");
  if (!was_revealed) webview_guard::webview2_guard_run();
}

bool popup_route_to_browser(const shell::AppHandle& app, const std::string& url) {
  // Other schemes are dropped without being opened. The result is false on every path.
  if (!platform::is_web_url(url)) return false;
  platform::open_or_report(url, [](std::string error) {
    log::warn(kTarget, "failed to route webview popup to system browser: {}", error);
  });
  return false;
}

shell::WindowPtr main_window_show_or_build(const shell::AppHandle& app) {
  QM_ASSERT_MAIN_THREAD();
  AppLifecycle& state = app_lifecycle(app);
  if (auto existing = app.get_window(kMainWindowLabel)) {
    // An ended web process or an unusable runtime each suffice to rebuild.
    bool dead = !existing->web_process_alive() || !runtime_usable(state);
    if (!dead) {
      // Only a hidden window is fitted again; one on screen keeps its place.
      if (!existing->is_visible()) main_window_fit_to_monitor(*existing, "re-show");
      main_window_bring_to_front(app, *existing);
      return existing;
    }
    log::warn(kTarget, "main window exists but its webview is dead; rebuilding");
    existing->destroy();
  }
  // Runs before the new window is built, as ad_surfaces_create skips slots that still have an
  // entry.
  if (auto surfaces = app.state<adsurface::AdSurfaceManager>()) adsurface::ad_surface_close(*surfaces);

  // Counted before the build: building can outlast the previous build's
  // fallback delay, and that fallback must not reveal this window.
  std::uint64_t generation = state.build_generation.fetch_add(1) + 1;
  auto built = app.create_window(main_window_config(app));
  if (!built) {
    on_build_failed(app, built.error());
    // Callers must expect null. The generation has already moved on, so timers of earlier builds
    // stay void.
    return nullptr;
  }
  shell::WindowPtr window = *built;
  (void)shell::window_state_restore(*window, kWindowStateFlags);
  main_window_migrate_size(app, *window);
  // Fitted last, so that the check covers the restored and migrated size.
  main_window_fit_to_monitor(*window, "build");
  auto store = app.state<store::AppStore>();
  // Only a stored "1" maximises; no store or another value does not. The flag waits for
  // main_window_bring_to_front.
  state.maximize_on_reveal = store && store::settings_get(*store, "window_maximized") == "1";
  state.present = true;
  window->add_event_handler([app](shell::Window& w, shell::WindowEvent& event) { main_window_event(app, w, event); });

  // Left true from an earlier build, this would send main_window_reveal down its nudge-only path
  // and the new window would stay hidden.
  state.revealed = false;
  state.frontend_ready = false;
  state.build_time_ms = unix_ms_now();
  state.build_id = window->build_id();
  // The fallback holds the application weakly: one that has ended (a test's)
  // has nothing left to reveal.
  std::weak_ptr<shell::AppHost> weak_host = app.host();
  auto fallback = [weak_host, generation] {
    if (auto host = weak_host.lock()) main_window_reveal_fallback(shell::AppHandle(host), generation);
  };
  if (!app.run_on_main_after(std::chrono::milliseconds(state.reveal_fallback_delay_ms.load()), std::move(fallback)))
    log::error(kTarget, "could not arm the window reveal fallback");
  // Comes after the build succeeded, because the ad views attach to the window found under the
  // main label.
  ad_surfaces_create(app);
  return window;
}

}  // namespace qm::app
