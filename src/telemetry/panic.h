#pragma once
// Panics: an exception (or a fatal fault) that ends one thread. Each leaves
// four traces: the previous hook's output, one ERROR event, a forced
// flight-recorder dump and one telemetry record with the stack.
#include <string>

#include "util/thread.h"

namespace qm::telemetry {

inline constexpr std::size_t kPanicBacktraceChars = 4000;

// The report itself, on the panicking thread.
void panic_report(const PanicInfo& info);

// Installs the program's panic hook in place of the current one, which it
// keeps and calls first on every panic.
void panic_hook_install();

// "main" on the main thread, the thread's name, or "unnamed".
std::string panic_thread_label();

}  // namespace qm::telemetry
