#pragma once
// One log line is at most 64 KiB wherever it is written (console, session
// file, the interface's `log` event): a single oversized message must not
// grow the session log by its own size.
#include <cstddef>
#include <string>

namespace qm::diag {

inline constexpr std::size_t kLogLineCap = 64 * 1024;

// `line` when it fits; else its head, cut at a character boundary, and the
// marker " [... N bytes cut]", together at most `cap` bytes.
std::string log_line_capped(std::string line, std::size_t cap = kLogLineCap);

}  // namespace qm::diag
