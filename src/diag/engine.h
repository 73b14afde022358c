#pragma once
// Engines are the long-running workers whose death or silence must not go
// unnoticed: the poller's thread and the vitals sampler's repeating task. A
// start failure or a panic is logged instead of ending the program, and an
// engine that declares a cadence is reported once when it stops beating.
#include <chrono>
#include <functional>
#include <string>

#include "util/owned_threads.h"
#include "util/repeating_task.h"

namespace qm::diag {

// Starts `body` on a thread named `name` of `owner`. A failed start logs
// ERROR "could not spawn engine thread"; a panic logs ERROR "engine thread
// died from a panic and will not restart" and the thread stays dead.
void engine_spawn(ThreadOwner& owner, const std::string& name, std::function<void()> body);
// Starts `passes` as the repeating task `name` of `owner`, with the same
// two errors: a pass that panics ends the task.
void engine_task_start(ThreadOwner& owner, const std::string& name, RepeatingTask::PacedPass passes);

// Declares an engine and its expected cadence; a second call changes nothing.
void engine_register(const std::string& name, std::chrono::milliseconds cadence);
// Records one beat of a registered engine.
void engine_beat(const std::string& name);

// Reports every engine silent for more than three cadences (at least 30 s)
// once, with a forced "stall" dump, and logs each recovery.
void engine_watchdog_check();

// The silence after which an engine counts as stalled.
std::chrono::milliseconds engine_stall_threshold(std::chrono::milliseconds cadence);

}  // namespace qm::diag
