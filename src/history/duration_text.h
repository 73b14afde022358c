#pragma once
// A duration as the harvest's log lines give it: "850.5ms" below a second,
// "20s" or "1.25s" from there on.
#include <chrono>
#include <string>

namespace qm::history {

std::string duration_text(std::chrono::nanoseconds duration);

}  // namespace qm::history
