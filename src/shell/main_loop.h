#pragma once
// The GTK main loop owns the main thread. Other threads hand work to it here.
#include <chrono>
#include <functional>

namespace qm::shell {

// Queues `task` to run on the main thread on a later loop iteration.
// False when the task could not be queued.
bool post_to_main(std::function<void()> task);

// Queues `task` to run on the main thread after `delay`.
bool post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task);

// Runs `task` on the main thread: at once when called there, else queued.
bool invoke_on_main(std::function<void()> task);

}  // namespace qm::shell
