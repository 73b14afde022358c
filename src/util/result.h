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
