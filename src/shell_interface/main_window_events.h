#pragma once
// What happens to the main window that features act on. The app says what
// happened; a feature that keeps work going only for an open window listens
// and decides itself what to stop, so the app writes into no feature. Told
// to the program's own listeners only: the interface is not sent it.
#include <functional>
#include <memory>
#include <string>

#include "shell_interface/app_handle.h"

namespace qm::shell {

inline constexpr std::string_view kMainWindowHidden = "main_window_hidden";

// `listener` runs each time the main window goes to the tray, on the thread
// that says so (the main thread), after the listeners registered before it.
// It holds the application only while it runs.
inline ListenerId on_main_window_hidden(const AppHandle& app, std::function<void(const AppHandle&)> listener) {
  return app.listen(std::string(kMainWindowHidden),
                    [host = std::weak_ptr<AppHost>(app.host()), listener = std::move(listener)](const Json&) {
                      if (auto alive = host.lock()) listener(AppHandle(alive));
                    });
}

inline void main_window_hidden_announce(const AppHandle& app) { app.host()->listeners.notify(kMainWindowHidden, "null"); }

}  // namespace qm::shell
