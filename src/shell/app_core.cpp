/*
 * Keeps the table of windows by label and brings work on it to the main thread. Events and exit
 * requests may start elsewhere and are handed over, while window lookup and creation assert that
 * they already run there. Whether a page can be reached is mirrored in a flag, so that question is
 * answered without touching the table.
 */
#include "shell/main_loop.h"
#include "shell/shell_core.h"
#include "util/thread.h"

namespace qm::shell {

void AppCore::emit(std::string_view event, std::string_view payload_text) {
  std::string script = bridge_event_script(event, payload_text);
  std::weak_ptr<AppCore> weak = weak_from_this();
  // The task holds a weak reference, so a queued event does not keep the core alive and is dropped
  // once the core is gone.
  auto deliver = [weak, script = std::move(script)] {
    auto core = weak.lock();
    if (!core) return;
    for (auto& [label, window] : core->windows_by_label)
      if (window->has_bridge() && window->alive()) window->eval(script);
  };
  invoke_on_main(std::move(deliver));
}

// Has to run after a change to the table or to a window's bridge, or the flag goes stale. The
// result is stored once, so readers see no passing false.
void AppCore::bridge_windows_changed() {
  bool present = false;
  for (auto& [label, window] : windows_by_label) present = present || window->has_bridge();
  bridge_window_present.store(present);
}

bool bridge_window_exists(const AppHandle& app) {
  // A host of another type gives null, which counts as having no bridge window.
  auto* core = dynamic_cast<AppCore*>(app.host().get());
  return core && core->bridge_window_present.load();
}

Result<std::string> media_base_url(const AppHandle& app) {
  auto* core = dynamic_cast<AppCore*>(app.host().get());
  if (!core) return Err("no media server on this host");
  return core->media_http.with([&](std::unique_ptr<MediaHttp>& http) -> Result<std::string> {
    // Started on first use. A failed start returns before the assignment, so the next call tries
    // again.
    if (!http) http = TRY(MediaHttp::start(core->media_scope));
    return http->base();
  });
}

bool AppCore::run_on_main(std::function<void()> task) { return post_to_main(std::move(task)); }

bool AppCore::run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) {
  return post_to_main_after(delay, std::move(task));
}

WindowPtr AppCore::get_window(std::string_view label) {
  QM_ASSERT_MAIN_THREAD();
  auto it = windows_by_label.find(label);
  return it == windows_by_label.end() ? nullptr : it->second;
}

std::vector<WindowPtr> AppCore::windows() {
  QM_ASSERT_MAIN_THREAD();
  std::vector<WindowPtr> out;
  for (auto& [label, window] : windows_by_label) out.push_back(window);
  return out;
}

Result<WindowPtr> AppCore::create_window(const WindowConfig& config) {
  QM_ASSERT_MAIN_THREAD();
  if (windows_by_label.contains(config.label)) return Errf("a window labelled '{}' already exists", config.label);
  return window_create(shared_from_this(), config);
}

void AppCore::request_exit(int code) {
  std::weak_ptr<AppCore> weak = weak_from_this();
  auto fire = [weak, code] {
    if (auto core = weak.lock()) shell_fire_exit_requested(core, code);
  };
  invoke_on_main(std::move(fire));
}

void AppCore::request_restart() {
  // Set before the request, as the exit may be handled on the main thread before this function
  // returns.
  restart_after_exit = true;
  request_exit(0);
}

}  // namespace qm::shell
