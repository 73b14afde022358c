#pragma once
// The main loop as a worker reaches it, in place of the whole application
// handle: it queues tasks there and nothing more, so a signature that takes
// it says that its work ends on the main thread. Made from the handle where
// the objects are wired (the start-up, a command body), or from any pair of
// functions that queue a task.
//
//   shell::MainLoop main{app};
//   main.run_on_main_after(500ms, [weak] { ... });
#include <chrono>
#include <functional>
#include <utility>

#include "shell_interface/app_handle.h"

namespace qm::shell {

class MainLoop {
 public:
  using Task = std::function<void()>;
  using Post = std::function<bool(Task)>;
  using PostAfter = std::function<bool(std::chrono::milliseconds, Task)>;

  // Queues nothing (every post answers false): for a part of a test that
  // never reaches the main thread.
  MainLoop() = default;
  explicit MainLoop(const AppHandle& app)
      : post_([app](Task task) { return app.run_on_main(std::move(task)); }),
        post_after_([app](std::chrono::milliseconds delay, Task task) {
          return app.run_on_main_after(delay, std::move(task));
        }) {}
  MainLoop(Post post, PostAfter post_after) : post_(std::move(post)), post_after_(std::move(post_after)) {}

  // Queues `task` on the main thread; false when it could not be queued.
  bool run_on_main(Task task) const { return post_ && post_(std::move(task)); }
  // Queues `task` to run on the main thread once `delay` has passed; a task
  // whose owner may be gone by then holds a weak reference to it.
  bool run_on_main_after(std::chrono::milliseconds delay, Task task) const {
    return post_after_ && post_after_(delay, std::move(task));
  }

 private:
  Post post_;
  PostAfter post_after_;
};

}  // namespace qm::shell
