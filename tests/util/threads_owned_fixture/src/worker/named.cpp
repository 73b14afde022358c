// What the thread rule refuses: an owner found by its name, and threads
// with no name.
#include "util/owned_threads.h"

void start_named(qm::ThreadOwner& owner) {
  (void)qm::thread_owner("worker").start("sweep", [] {});
  (void)owner.start("", [] {});
  qm::diag::engine_spawn(owner, "", [] {});
}
