#include "poller/status_event.h"

namespace qm::poller {

void reader_status_emit(const shell::AppHandle& app, PollerReader& reader) {
  // The snapshot is taken under the reader's lock; the event is sent after
  // the lock is let go.
  const reader::ReaderStatus status = reader.status();
  app.emit(kStatusEvent, status);
}

}  // namespace qm::poller
