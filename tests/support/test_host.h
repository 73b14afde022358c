#pragma once
// An application host without a desktop, for the libraries that take an
// application handle and draw nothing: fresh managed state, the events it
// was asked to send, and a main loop of its own (one thread that runs the
// posted tasks in order and the delayed ones when they are due). It has no
// windows and never exits.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell_interface/app_handle.h"
#include "util/thread.h"

namespace qm::test {

class TestHost final : public shell::AppHost {
 public:
  struct Event {
    std::string name;
    Json payload;
    std::string text;  // the payload as it was sent
  };

  TestHost() : loop_(std::make_shared<Loop>()) {
    std::thread([loop = loop_] { loop->run(); }).detach();
  }
  ~TestHost() override { loop_->stop(); }

  void emit(std::string_view event, std::string_view payload_text) override {
    // Read without json_parse, which counts what the program itself reads.
    Json payload = Json::parse(payload_text, nullptr, false);
    if (payload.is_discarded()) payload = Json("unreadable payload: " + std::string(payload_text));
    std::lock_guard lock(events_mutex_);
    events_.push_back({std::string(event), std::move(payload), std::string(payload_text)});
  }
  bool run_on_main(std::function<void()> task) override { return loop_->post(std::chrono::milliseconds(0), std::move(task)); }
  bool run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    return loop_->post(delay, std::move(task));
  }
  shell::WindowPtr get_window(std::string_view) override { return nullptr; }
  std::vector<shell::WindowPtr> windows() override { return {}; }
  Result<shell::WindowPtr> create_window(const shell::WindowConfig&) override { return Err("no windows here"); }
  void request_exit(int) override {}
  void request_restart() override { ++restart_requests_; }
  const std::vector<std::string>& args() const override { return args_; }
  const shell::WindowIcon* default_window_icon() const override { return nullptr; }

  int restart_requests() const { return restart_requests_.load(); }

  std::vector<Event> events() const {
    std::lock_guard lock(events_mutex_);
    return events_;
  }

 private:
  // Shared with the loop's thread, which may outlive the host by a moment.
  struct Loop {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<Clock::time_point, std::function<void()>> due;  // equal times keep their order
    bool stopped = false;

    bool post(std::chrono::milliseconds delay, std::function<void()> task) {
      {
        std::lock_guard lock(mutex);
        if (stopped) return false;
        due.emplace(Clock::now() + delay, std::move(task));
      }
      changed.notify_all();
      return true;
    }
    void stop() {
      decltype(due) dropped;  // destroyed outside the lock: a task may hold the last handle
      {
        std::lock_guard lock(mutex);
        stopped = true;
        dropped.swap(due);
      }
      changed.notify_all();
    }
    void run() {
      std::unique_lock lock(mutex);
      while (!stopped) {
        if (due.empty()) {
          changed.wait(lock);
          continue;
        }
        auto first = due.begin();
        if (first->first > Clock::now()) {
          changed.wait_until(lock, first->first);
          continue;
        }
        {
          auto task = std::move(first->second);
          due.erase(first);
          lock.unlock();
          run_catching_panic(task);
        }
        lock.lock();
      }
    }
  };

  std::shared_ptr<Loop> loop_;
  mutable std::mutex events_mutex_;
  std::vector<Event> events_;
  std::vector<std::string> args_;
  std::atomic<int> restart_requests_{0};
};

// A handle on a fresh test host.
inline shell::AppHandle test_app_handle() { return shell::AppHandle(std::make_shared<TestHost>()); }

inline std::shared_ptr<TestHost> test_host_of(const shell::AppHandle& app) {
  return std::static_pointer_cast<TestHost>(app.host());
}

}  // namespace qm::test
