#pragma once
// The toolkit's main loop for the desktop tests of the capture commands: a
// thread of its own that the test declares the main thread, and an
// application host whose main thread it is.
#include <gtk/gtk.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell_interface/app_handle.h"
#include "util/thread.h"

namespace qm::capture {

// The toolkit's main loop on a thread of its own, which the test declares
// the main thread: the clipboard is owned there and answers xclip from it.
class GtkLoop {
 public:
  static GtkLoop& get() {
    static GtkLoop* loop = new GtkLoop;  // lives to the end of the process
    return *loop;
  }
  bool ready() const { return initialised_; }

  static bool post(std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        owned, +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    return true;
  }

 private:
  GtkLoop() {
    std::mutex mutex;
    std::condition_variable started;
    bool done = false;
    std::thread([&] {
      set_main_thread();
      bool ok = gtk_init_check(nullptr, nullptr);
      {
        std::lock_guard lock(mutex);
        initialised_ = ok;
        done = true;
      }
      started.notify_all();
      if (ok) gtk_main();
    }).detach();
    std::unique_lock lock(mutex);
    started.wait(lock, [&] { return done; });
  }
  bool initialised_ = false;
};

// An application host whose main thread is the toolkit's loop.
class GtkHost final : public shell::AppHost {
 public:
  void emit(std::string_view, std::string_view) override {}
  bool run_on_main(std::function<void()> task) override { return GtkLoop::post(std::move(task)); }
  bool run_on_main_after(std::chrono::milliseconds, std::function<void()> task) override {
    return GtkLoop::post(std::move(task));
  }
  shell::WindowPtr get_window(std::string_view) override { return nullptr; }
  std::vector<shell::WindowPtr> windows() override { return {}; }
  Result<shell::WindowPtr> create_window(const shell::WindowConfig&) override { return Err("no windows here"); }
  void request_exit(int) override {}
  void request_restart() override {}
  const std::vector<std::string>& args() const override { return args_; }
  const shell::WindowIcon* default_window_icon() const override { return nullptr; }

 private:
  std::vector<std::string> args_;
};

}  // namespace qm::capture
