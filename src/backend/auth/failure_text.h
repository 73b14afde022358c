#pragma once
// Replies of the sign-in endpoints can carry tokens: logs name their status
// and size, never their text.
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qm::backend {

inline std::string body_summary(std::string_view body) { return fmt::format("a {}-byte body", body.size()); }

// "HTTP 401: <body>" becomes "HTTP 401 with a 12-byte body"; a transport
// failure (which carries no reply) stays as it is.
inline std::string failure_summary(std::string_view error) {
  if (error.starts_with("HTTP ")) {
    std::size_t colon = error.find(": ");
    if (colon != std::string_view::npos)
      return fmt::format("{} with {}", error.substr(0, colon), body_summary(error.substr(colon + 2)));
  }
  return std::string(error);
}

}  // namespace qm::backend
