#pragma once
// Errors travel as values: a Result holds either the value or the error text
// that will eventually reach the interface as a command's rejection.
#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace qm {

template <typename T>
using Result = std::expected<T, std::string>;

using Unexpected = std::unexpected<std::string>;

inline Unexpected Err(std::string text) { return Unexpected(std::move(text)); }

template <typename... Args>
Unexpected Errf(fmt::format_string<Args...> format, Args&&... args) {
  return Unexpected(fmt::format(format, std::forward<Args>(args)...));
}

inline Result<void> Ok() { return {}; }

// What MUST does with an error: reports it as a panic of the calling thread
// (the program's panic path: the log, the flight recorder, telemetry), then
// aborts. Defined beside the panic handler in util/thread.cpp.
[[noreturn]] void must_failed(const char* expression, const std::string& error, const char* file, int line);

}  // namespace qm

// TRY(expr): unwraps a Result or returns its error from the enclosing function
// (which must itself return a Result of any value type).
#define TRY(expr)                                                  \
  ({                                                               \
    auto qm_try_result_ = (expr);                                  \
    if (!qm_try_result_) [[unlikely]]                              \
      return ::qm::Unexpected(std::move(qm_try_result_).error());  \
    std::move(qm_try_result_).value();                             \
  })

// MUST(expr): unwraps a Result that cannot fail in a correct program. An error
// is a fault of ours, not of the input (so never use it on what the user, a
// file, the network or the game hands us): it is reported as a panic with its
// text and the process aborts, rather than going on with a made-up value.
#define MUST(expr)                                                                         \
  ({                                                                                       \
    auto qm_must_result_ = (expr);                                                         \
    if (!qm_must_result_) [[unlikely]]                                                     \
      ::qm::must_failed(#expr, qm_must_result_.error(), __FILE__, __LINE__);               \
    std::move(qm_must_result_).value();                                                    \
  })
