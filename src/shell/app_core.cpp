#include "shell/app_handle.h"

#include "shell/main_loop.h"
#include "shell/shell_core.h"
#include "util/thread.h"

namespace qm::shell {

ManagedState& AppHandle::managed() const { return core_->managed; }

void AppHandle::emit(std::string_view event, const Json& payload) const {
  std::string script = bridge_event_script(event, payload);
  std::weak_ptr<AppCore> weak = core_;
  auto deliver = [weak, script = std::move(script)] {
    auto core = weak.lock();
    if (!core) return;
    for (auto& [label, window] : core->windows)
      if (window->has_bridge() && window->alive()) window->eval(script);
  };
  if (on_main_thread()) deliver();
  else post_to_main(std::move(deliver));
}

bool AppHandle::run_on_main(std::function<void()> task) const { return post_to_main(std::move(task)); }

WindowPtr AppHandle::get_window(std::string_view label) const {
  auto it = core_->windows.find(label);
  return it == core_->windows.end() ? nullptr : it->second;
}

std::vector<WindowPtr> AppHandle::windows() const {
  std::vector<WindowPtr> out;
  for (auto& [label, window] : core_->windows) out.push_back(window);
  return out;
}

Result<WindowPtr> AppHandle::create_window(const WindowConfig& config) const {
  if (core_->windows.contains(config.label)) return Errf("a window labelled '{}' already exists", config.label);
  return window_create(core_, config);
}

void AppHandle::request_exit(int code) const {
  std::weak_ptr<AppCore> weak = core_;
  auto fire = [weak, code] {
    if (auto core = weak.lock()) shell_fire_exit_requested(core, code);
  };
  if (on_main_thread()) fire();
  else post_to_main(std::move(fire));
}

void AppHandle::request_restart() const {
  core_->restart_after_exit = true;
  request_exit(0);
}

const std::vector<std::string>& AppHandle::args() const { return core_->args; }

const WindowIcon* AppHandle::default_window_icon() const {
  return core_->default_icon ? &*core_->default_icon : nullptr;
}

}  // namespace qm::shell
