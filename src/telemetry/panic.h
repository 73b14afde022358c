#pragma once
#include "util/thread.h"

namespace qm::telemetry {

// Reports a panic: ERROR log under the panic target, a forced "panic" dump of
// the flight recorder, and one telemetry record of the panic kind.
void panic_report(const PanicInfo& info);

// Installs the program's panic hook in place of the current one; the hook
// calls the previous hook first, then panic_report.
void panic_hook_install();

}  // namespace qm::telemetry
