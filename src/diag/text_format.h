#pragma once
// Number and time texts that diagnostic reports pin down exactly.
#include <cstdint>
#include <string>

namespace qm::diag {

// "YYYY-MM-DD HH:MM:SSZ" in UTC; 0 gives the first second of 1970.
std::string utc_display(std::uint64_t unix_ms);
// The shortest text that reads back as the same float, with ".0" added to
// whole numbers ("12.34", "7.0").
std::string float_shortest(float value);

}  // namespace qm::diag
