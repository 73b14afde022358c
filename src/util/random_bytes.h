#pragma once
// Bytes from the kernel's random source, for ids and nonces.
#include <cstddef>

namespace qm {

// Fills `out`; getrandom cannot fail on a kernel that has it, and where it
// does the standard library's device fills the rest.
void random_bytes(unsigned char* out, std::size_t size);

}  // namespace qm
