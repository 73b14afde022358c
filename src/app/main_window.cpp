#include "app/main_window.h"

#include <atomic>
#include <chrono>

#include "diag/log.h"
#include "shell/main_loop.h"
#include "util/time.h"

namespace qm::app {
namespace {

constexpr std::string_view kTarget = QM_ROOT_TARGET;

std::atomic<bool> g_present{false};
std::atomic<bool> g_revealed{false};
std::atomic<bool> g_frontend_ready{false};
std::atomic<std::uint64_t> g_build_generation{0};
std::atomic<std::uint64_t> g_build_time_ms{0};

void reveal_on_main(const shell::AppHandle& app, std::string_view reason) {
  auto window = app.get_window(kMainWindowLabel);
  if (!window) return;
  if (g_revealed.exchange(true)) return;
  log::info(QM_TARGET("app::main_window"), "main window revealed ({})", reason);
  main_window_bring_to_front(*window);
}

}  // namespace

bool main_window_present() { return g_present.load(); }
bool frontend_reported_ready() { return g_frontend_ready.load(); }
void set_frontend_reported_ready() { g_frontend_ready.exchange(true); }

bool launched_hidden(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg == "--hidden") return true;
  return false;
}

void main_window_bring_to_front(shell::Window& window) {
  // Shown on top without taking the keyboard focus from the user's
  // current application.
  window.show(false);
}

void main_window_reveal(const shell::AppHandle& app, std::string_view reason) {
  std::string text(reason);
  app.run_on_main([app, text] { reveal_on_main(app, text); });
}

shell::WindowPtr main_window_show_or_build(const shell::AppHandle& app) {
  if (auto existing = app.get_window(kMainWindowLabel)) {
    if (existing->web_process_alive()) {
      main_window_bring_to_front(*existing);
      return existing;
    }
    log::warn(QM_ROOT_TARGET, "main window exists but its webview is dead; rebuilding");
    existing->destroy();
  }
  shell::WindowConfig config;
  config.label = kMainWindowLabel;
  config.title = "Quillmarsh Rarivuzaz";
  config.width = 1536;
  config.height = 864;
  config.min_width = 800;
  config.min_height = 740;
  config.visible = false;
  config.focus_on_show = false;
  config.decorations = false;
  config.automation = true;  // honoured only in automation mode
  auto built = app.create_window(config);
  if (!built) {
    log::error(QM_ROOT_TARGET, "failed to build main window: {}", built.error());
    return nullptr;
  }
  shell::WindowPtr window = *built;
  std::uint64_t build_id = window->build_id();
  window->add_event_handler([build_id](shell::Window& w, shell::WindowEvent& event) {
    // Flags belong to the build that set them; an older window's destroy
    // must not clear a newer window's state.
    if (event.kind == shell::WindowEventKind::Destroyed && g_build_generation.load() == build_id)
      g_present = false;
  });
  g_revealed = false;
  g_frontend_ready = false;
  g_build_generation = build_id;
  g_build_time_ms = unix_ms_now();
  g_present = true;
  shell::post_to_main_after(std::chrono::seconds(4), [app, build_id] {
    if (g_build_generation.load() != build_id) return;
    reveal_on_main(app, "fallback timer");
  });
  return window;
}

}  // namespace qm::app
