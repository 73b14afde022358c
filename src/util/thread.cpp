/*
 * Gives each thread a thread-local name and the process one panic handler, and turns escaping
 * exceptions into calls of that handler. run_catching_panic catches,
 * panic_info_from_current_exception describes the exception, and panic_dispatch passes the
 * description to the handler last installed with panic_handler_swap. must_failed reports by the
 * same path and then aborts. set_main_thread records the thread that assert_main_thread compares
 * with; until it has run, that check lets every thread pass.
 */
#include "util/thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace qm {
namespace {

std::mutex& panic_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Touch the returned slot only with panic_mutex held.
PanicHandler& panic_slot() {
  static PanicHandler handler = [](const PanicInfo& info) {
    std::fprintf(stderr, "thread '%s' panicked: %s\n", info.thread.c_str(), info.message.c_str());
  };
  return handler;
}

thread_local std::string t_thread_name;
pthread_t g_main_thread{};
bool g_main_thread_set = false;

}  // namespace

PanicHandler panic_handler_swap(PanicHandler next) {
  std::lock_guard lock(panic_mutex());
  std::swap(panic_slot(), next);
  return next;
}

void panic_dispatch(const PanicInfo& info) {
  PanicHandler handler;
  {
    std::lock_guard lock(panic_mutex());
    // Copied here and called after the lock is released, so a handler that swaps handlers or
    // panics itself does not deadlock on the mutex.
    handler = panic_slot();
  }
  if (!handler) return;
  try {
    handler(info);
  } catch (...) {
    std::fprintf(stderr, "panic handler failed while reporting: %s\n", info.message.c_str());
  }
}

PanicInfo panic_info_from_current_exception() {
  const std::string& name = current_thread_name();
  PanicInfo info{name.empty() ? "<unnamed>" : name, {}, nullptr};
  try {
    // Rethrows to sort the exception by type; with none being handled, this would terminate the
    // process.
    throw;
  } catch (const std::exception& e) {
    info.message = e.what();
    // The cast yields the address of the whole thrown object, which can differ from &e when
    // std::exception is not its first base.
    info.exception = dynamic_cast<const void*>(&e);
  } catch (const char* const& text) {
    info.message = text ? text : "";
    info.exception = &text;
  } catch (const std::string& text) {
    info.message = text;
    info.exception = &text;
  } catch (...) {
    info.message = "panic (non-string payload)";
  }
  return info;
}

bool run_catching_panic(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    // Reported while the exception still lives, so its address is its own.
    panic_dispatch(panic_info_from_current_exception());
  }
  return false;
}

void thread_name_set(const std::string& name) {
  t_thread_name = name;
  // Linux refuses names above 15 bytes instead of shortening them: "network-worker-12" goes in as
  // "network-worker-".
  std::string kernel_name = name.substr(0, 15);
  pthread_setname_np(pthread_self(), kernel_name.c_str());
}

const std::string& current_thread_name() { return t_thread_name; }

// The name is thread-local, so the guard must end on the thread that made it; nested guards
// restore in reverse order.
ScopedThreadName::ScopedThreadName(const std::string& name) : previous_(std::exchange(t_thread_name, name)) {}

ScopedThreadName::~ScopedThreadName() { t_thread_name = std::move(previous_); }

void set_main_thread() {
  g_main_thread = pthread_self();
  g_main_thread_set = true;
  t_thread_name = "main";
}

void must_failed(const char* expression, const std::string& error, const char* file, int line) {
  const std::string& name = current_thread_name();
  const char* base = std::strrchr(file, '/');
  panic_dispatch({name.empty() ? "<unnamed>" : name,
                  std::string("MUST(") + expression + ") failed at " + (base ? base + 1 : file) + ":" +
                      std::to_string(line) + ": " + error});
  std::abort();
}

bool on_main_thread() { return g_main_thread_set && pthread_equal(pthread_self(), g_main_thread); }

void assert_main_thread(const char* function, const char* file, int line) {
  if (!g_main_thread_set || on_main_thread()) return;
  const std::string& name = current_thread_name();
  std::fprintf(stderr, "%s:%d: %s must run on the main thread (called on '%s')\n", file, line, function,
               name.empty() ? "<unnamed>" : name.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace qm
