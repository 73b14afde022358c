#pragma once
// The `status` event: the reader's state, copied under its lock and sent to
// every web view and then to the application's own listeners.
#include "poller/reader_seam.h"
#include "shell_interface/event_sender.h"
#include "reader/core/reader_status.h"
#include "util/event.h"

namespace qm::poller {

inline constexpr Event<reader::ReaderStatus> kStatusEvent{"status"};

void reader_status_emit(const shell::EventSender<reader::ReaderStatus>& status, PollerReader& reader);

}  // namespace qm::poller
