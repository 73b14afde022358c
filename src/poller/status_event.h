#pragma once
// The `status` event: the reader's state, copied under its lock and sent to
// every web view and then to the application's own listeners.
#include "reader/core/reader_status.h"
#include "shell_interface/app_handle.h"
#include "poller/reader_seam.h"
#include "util/event.h"

namespace qm::poller {

inline constexpr Event<reader::ReaderStatus> kStatusEvent{"status"};

void reader_status_emit(const shell::AppHandle& app, PollerReader& reader);

}  // namespace qm::poller
