#pragma once
// The GTK main loop owns the main thread. Other threads hand work to it here.
#include <chrono>
#include <functional>
#include <memory>

namespace qm::shell {

// Queues `task` to run on the main thread on a later loop iteration.
// False when the task could not be queued.
bool post_to_main(std::function<void()> task);

// Queues `task` to run on the main thread after `delay`.
bool post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task);

// Runs `task` on the main thread: at once when called there, else queued.
bool invoke_on_main(std::function<void()> task);

// Shares `object` and deletes it on the main thread, whichever thread lets
// go of it last: for objects that hold references the toolkit allows only
// there. Let go of elsewhere, it is deleted on a later loop iteration; one
// let go of after the main loop has ended is never deleted.
template <typename T>
std::shared_ptr<T> main_thread_shared(T* object) {
  return std::shared_ptr<T>(object, [](T* done) {
    invoke_on_main([done] { delete done; });
  });
}

}  // namespace qm::shell
