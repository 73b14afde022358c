#pragma once
// The address texts of the memory-inspection commands: "0x1A", "addr=0X10",
// "7ff6a000" (digits are hexadecimal with or without a prefix).
#include <cstdint>
#include <string_view>

namespace qm::reader {

// The run of hexadecimal digits after the first "0x" (else "0X", else from
// the first hexadecimal digit), trimmed of blanks first. 0 when there is no
// run or it does not fit 64 bits; callers take 0 as no address.
std::uint64_t hex_number_parse(std::string_view text);

}  // namespace qm::reader
