#pragma once
// The session poller as the program runs it: the shared game reader behind
// the poller's reader interface, and the slots of the features that sit
// above the poller filled with theirs.
#include <memory>

#include "reader/reader.h"
#include "shell_interface/app_handle.h"
#include "poller/poller_context.h"

namespace qm::app {

poller::PollerHost poller_host_new(const shell::AppHandle& app);
// The senders of the poller's events, to every window and the
// application's own listeners.
poller::PollerEvents poller_events_new(const shell::AppHandle& app);
// The match records and the post-game workers' event, for the poller and
// the in-game-history watcher.
poller::PostmatchWork postmatch_work_new(const shell::AppHandle& app);
// The poller thread's context: the program's slots, senders and managed
// objects, taken once as the poller starts (they are all managed by then).
poller::PollerContext poller_context_new(const shell::AppHandle& app, std::shared_ptr<reader::GameReader> reader);

}  // namespace qm::app
