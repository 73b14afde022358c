#pragma once
// Bytes from the kernel's random source, for ids, nonces and the secrets
// that stand in an address, and the comparison such a secret needs.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Fills `out`; getrandom cannot fail on a kernel that has it, and where it
// does the standard library's device fills the rest.
void random_bytes(unsigned char* out, std::size_t size);

// `size` random bytes as lowercase hex digits (twice as many characters):
// text that stands in an address or a query as it is.
std::string random_hex(std::size_t size);

// Whether a secret someone sent is ours. Compared without stopping at the
// first difference, so how soon a guess is refused tells nothing of how
// much of it was right.
bool secret_equal(std::string_view sent, std::string_view ours);

}  // namespace qm
