#include "telemetry/panic.h"

#include <cstdlib>
#include <exception>
#include <memory>

#include "diag/flight_recorder.h"
#include "diag/log.h"
#include "util/utf8.h"
#include "telemetry/backtrace.h"
#include "telemetry/manager.h"

namespace qm::telemetry {
namespace {

constexpr std::string_view kPanicTarget = QM_TARGET("telemetry::panic");

}  // namespace

std::string panic_thread_label() {
  if (on_main_thread()) return "main";
  const std::string& name = current_thread_name();
  return name.empty() ? "unnamed" : name;
}

void panic_report(const PanicInfo& info) {
  std::optional<StackTrace> trace = stack_trace_of_thrown(info.exception);
  if (!trace) trace = stack_trace_here();
  ResolvedTrace resolved = stack_trace_resolve(*trace);
  std::string location = resolved.location.value_or("<unknown>");
  std::string backtrace = utf8_prefix(resolved.text, kPanicBacktraceChars);

  log::emit(log::Level::Error, kPanicTarget, "panic: " + info.message,
            {log::F("module", location), log::F("thread", panic_thread_label())});
  (void)diag::flight_recorder_dump("panic", true);
  telemetry_enqueue({location, info.message, std::move(backtrace), TelemetrySource::Panic});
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
    PanicInfo info{current_thread_name(), "terminate called", nullptr};
    // Terminate counts as handling the exception, so it can be looked at.
    if (std::current_exception()) info = panic_info_from_current_exception();
    if (info.thread.empty()) info.thread = "<unnamed>";
    panic_dispatch(info);
    std::abort();
  });
}

}  // namespace qm::telemetry
