/*
 * Runs pass after pass on the calling thread, pausing after each for as long as that pass asked.
 */
#include "poller/poller.h"

#include "diag/engine.h"
#include "platform/proc_info.h"
#include "poller/poller_pass.h"
#include "util/owned_threads.h"

namespace qm::poller {

void engine_thread_main(PollerContext context) { poller_loop(std::move(context)); }

void poller_loop(PollerContext context) {
  platform::lower_current_thread_priority();
  diag::engine_register(std::string(kEngineName), kEngineCadence);
  // Copied first, because the next line moves the context away.
  Sleeper sleep = context.sleep;
  Poller poller(std::move(context));
  while (!this_thread_stop_requested()) sleep(poller.pass());
}

}  // namespace qm::poller
