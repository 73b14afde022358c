#pragma once
// How the ingest log lines show a time taken: a decimal number and its unit,
// the largest of s, ms, µs and ns that keeps the number at 1 or more
// ("1.5s", "250ms", "12.04µs", "0ns").
#include <chrono>
#include <string>

namespace qm::ingest {

std::string elapsed_text(std::chrono::nanoseconds elapsed);

}  // namespace qm::ingest
