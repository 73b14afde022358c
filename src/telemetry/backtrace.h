#pragma once
// Stacks for panic reports. An exception that escapes a thread has unwound
// the stack by the time the thread's boundary sees it, so every throw notes
// its own stack (a few program counters, per thread) for the report to find.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::telemetry {

struct StackTrace {
  std::vector<std::uintptr_t> frames;  // return addresses, innermost first
};

// The stack of the calling thread.
StackTrace stack_trace_here();

// The stack noted when this thread last threw `exception` (the thrown
// object's address); nothing when the thread's last throw was another.
std::optional<StackTrace> stack_trace_of_thrown(const void* exception);

struct ResolvedTrace {
  std::string text;  // one numbered entry per frame, "at file:line" below
  // "file:line" of the innermost frame in the program's own code, past the
  // throwing and reporting machinery.
  std::optional<std::string> location;
};

ResolvedTrace stack_trace_resolve(const StackTrace& trace);

}  // namespace qm::telemetry
