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
poller::PollerContext poller_context_new(const shell::AppHandle& app, std::shared_ptr<reader::GameReader> reader);

}  // namespace qm::app
