#pragma once
// Whether the web runtime behind the main window works, and the guard that
// runs when the interface is slow to load. WebKitGTK is linked into the
// program, so the runtime is present whenever the program runs; it cannot
// be repaired from here, only reported.
#include <cstdint>

namespace qm::webview_guard {

// Usable at once when the interface reported ready; not usable when more
// than 30,999 ms passed since the window was built without that report;
// otherwise the runtime probe decides.
bool webview2_runtime_usable(bool frontend_ready, std::uint64_t window_build_time_ms, std::uint64_t now_ms);

// Probes the runtime and logs what it found; one run at a time.
void webview2_guard_run();

}  // namespace qm::webview_guard
