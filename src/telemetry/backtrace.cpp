#include "telemetry/backtrace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <typeinfo>

#include <fmt/format.h>

namespace qm::telemetry {
namespace {

constexpr int kMaxFrames = 64;

struct LastThrow {
  const void* object = nullptr;
  int depth = 0;
  void* frames[kMaxFrames];
};
thread_local LastThrow t_last_throw;

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

CxaThrow real_cxa_throw() {
  static CxaThrow real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

backtrace_state* symbol_state() {
  static backtrace_state* state = backtrace_create_state(nullptr, 1, [](void*, const char*, int) {}, nullptr);
  return state;
}

std::string demangled(const char* name) {
  if (!name) return "<unknown>";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// Relative names are mostly the toolchain's own sources, recorded relative to
// where libstdc++ and glibc were built. Our own tree can be relative too: a
// compiler cache with a base folder records it relative to the build folder.
bool own_relative_file(std::string_view file) {
  while (file.starts_with("../")) file.remove_prefix(3);
  return file.starts_with("src/") || file.starts_with("tests/") || file.starts_with("bench/");
}

// Frames that belong to the runtime, the system, or the road from a throw
// to the report; the panic's place is the first frame past them.
bool machinery_file(std::string_view file) {
  if (file.starts_with("/usr/")) return true;
  if ((file.starts_with("../") || file.starts_with("./")) && !own_relative_file(file)) return true;
  for (std::string_view own : {"util/thread.cpp", "telemetry/panic.cpp", "telemetry/backtrace.cpp"})
    if (file.ends_with(own)) return true;
  return false;
}

struct Resolving {
  ResolvedTrace* out;
  bool any_line = false;
};

}  // namespace

StackTrace stack_trace_here() {
  void* frames[kMaxFrames];
  int depth = backtrace(frames, kMaxFrames);
  StackTrace trace;
  for (int i = 0; i < depth; ++i) trace.frames.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
  return trace;
}

std::optional<StackTrace> stack_trace_of_thrown(const void* exception) {
  const LastThrow& last = t_last_throw;
  if (!exception || last.object != exception) return std::nullopt;
  StackTrace trace;
  for (int i = 0; i < last.depth; ++i) trace.frames.push_back(reinterpret_cast<std::uintptr_t>(last.frames[i]));
  return trace;
}

ResolvedTrace stack_trace_resolve(const StackTrace& trace) {
  ResolvedTrace out;
  backtrace_state* state = symbol_state();
  for (std::size_t n = 0; n < trace.frames.size(); ++n) {
    // A return address points past its call; the call's line is one back.
    std::uintptr_t pc = trace.frames[n] - 1;
    out.text += fmt::format("{:>4}: ", n);
    Resolving resolving{&out};
    if (state) {
      backtrace_pcinfo(
          state, pc,
          [](void* data, std::uintptr_t, const char* file, int line, const char* function) -> int {
            auto* r = static_cast<Resolving*>(data);
            if (!function && !file) return 0;
            if (r->any_line) r->out->text += "      ";
            r->out->text += demangled(function) + "\n";
            if (file) {
              r->out->text += fmt::format("             at {}:{}\n", file, line);
              if (!r->out->location && !machinery_file(file)) r->out->location = fmt::format("{}:{}", file, line);
            }
            r->any_line = true;
            return 0;
          },
          [](void*, const char*, int) {}, &resolving);
    }
    if (resolving.any_line) continue;
    std::string symbol;
    if (state)
      backtrace_syminfo(
          state, pc,
          [](void* data, std::uintptr_t, const char* name, std::uintptr_t, std::uintptr_t) {
            if (name) *static_cast<std::string*>(data) = demangled(name);
          },
          [](void*, const char*, int) {}, &symbol);
    out.text += symbol.empty() ? fmt::format("{:#x}\n", trace.frames[n]) : symbol + "\n";
  }
  return out;
}

}  // namespace qm::telemetry

// Every throw of the process passes here first (this definition takes the
// place of the runtime's): the stack is noted while it still exists, then
// the runtime's own throw goes on as usual.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using namespace qm::telemetry;
  LastThrow& last = t_last_throw;
  last.object = object;
  last.depth = backtrace(last.frames, kMaxFrames);
  CxaThrow real = real_cxa_throw();
  if (!real) std::abort();
  real(object, type, destroy);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1
