#include "telemetry/panic.h"

#include <exception>
#include <memory>

#include "diag/flight_recorder.h"
#include "diag/log.h"
#include "telemetry/manager.h"

namespace qm::telemetry {

constexpr std::string_view kPanicTarget = QM_TARGET("telemetry::panic");

void panic_report(const PanicInfo& info) {
  std::string message = fmt::format("thread '{}' panicked: {}", info.thread, info.message);
  log::emit(log::Level::Error, kPanicTarget, message, {log::F("thread", info.thread)});
  (void)diag::flight_recorder_dump("panic", true);
  telemetry_enqueue({TelemetryKind::Panic, std::string(kPanicTarget), message, std::nullopt});
}

void panic_hook_install() {
  auto previous = std::make_shared<PanicHandler>();
  *previous = panic_handler_swap([previous](const PanicInfo& info) {
    if (*previous) (*previous)(info);
    panic_report(info);
  });
  // An exception that escapes every boundary (or any other terminate) is a
  // panic of the thread it happened on; the process cannot go on after it.
  std::set_terminate([] {
    std::string message = "terminate called";
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
        message = "unknown exception";
      }
    }
    const std::string& name = current_thread_name();
    panic_dispatch({name.empty() ? "<unnamed>" : name, message});
    std::abort();
  });
}

}  // namespace qm::telemetry
