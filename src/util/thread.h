#pragma once
// What every thread of the program has: its name (the kernel keeps 15 bytes,
// the registry the whole name), a fixed stack, and a boundary that turns an
// escaping exception into a reported panic instead of a terminate. Threads
// start through their owner (util/owned_threads.h).
#include <cstddef>
#include <functional>
#include <string>

#include "util/result.h"

namespace qm {

inline constexpr std::size_t kDefaultThreadStack = 2 * 1024 * 1024;

struct PanicInfo {
  std::string thread;   // the name given at its start, "main" or "<unnamed>"
  std::string message;  // what() or the thrown text; "panic (non-string payload)" else
  // The thrown object, when known: the panic report finds the stack that
  // was current when it was thrown by this address.
  const void* exception = nullptr;
};

// Describes the exception being handled; call it inside a catch block.
PanicInfo panic_info_from_current_exception();

// The process-wide panic handler. It starts as a plain stderr report; the
// program installs its own (which chains to the previous one) at start-up.
using PanicHandler = std::function<void(const PanicInfo&)>;
PanicHandler panic_handler_swap(PanicHandler next);
void panic_dispatch(const PanicInfo& info);

// Names the calling thread: the kernel gets the first 15 bytes,
// current_thread_name() the whole name.
void thread_name_set(const std::string& name);

// The full name given to this thread at its start ("main" on the main
// thread once set_main_thread has run; "" for foreign threads).
const std::string& current_thread_name();
void set_main_thread();

// Gives the calling thread `name` in the registry (not in the kernel) until
// it goes: work of many owners that shares one thread (repeating tasks'
// passes) is logged and reported by the name of the work.
class ScopedThreadName {
 public:
  explicit ScopedThreadName(const std::string& name);
  ~ScopedThreadName();
  ScopedThreadName(const ScopedThreadName&) = delete;
  ScopedThreadName& operator=(const ScopedThreadName&) = delete;

 private:
  std::string previous_;
};
bool on_main_thread();

// Ends the process with a report naming `function` when a main thread has
// been declared and this is another thread. Reached through
// QM_ASSERT_MAIN_THREAD().
void assert_main_thread(const char* function, const char* file, int line);

// Runs `body`, reporting anything it throws as a panic of this thread.
// True when the body returned normally.
bool run_catching_panic(const std::function<void()>& body);

}  // namespace qm

// Code that must only run on the main thread (windows, the toolkit, state the
// main loop owns) says so at its top. The check is on in every build: a call
// from another thread is a fault that would otherwise corrupt state quietly.
#define QM_ASSERT_MAIN_THREAD() ::qm::assert_main_thread(__func__, __FILE__, __LINE__)
