#include "poller/status_event.h"

namespace qm::poller {

void reader_status_emit(const shell::EventSender<reader::ReaderStatus>& status, PollerReader& reader) {
  // The snapshot is taken under the reader's lock; the event is sent after
  // the lock is let go.
  status(reader.status());
}

}  // namespace qm::poller
