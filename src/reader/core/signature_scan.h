#pragma once
// The byte patterns that find the engine's globals in the game module, and
// the search for a pattern's first match in the module image.
//
// Each pattern is an instruction (or a run of them) that loads or stores its
// global RIP-relatively: the little-endian signed 32-bit displacement lies
// at `displacement_at` from the match, and the instruction carrying it ends
// at `instruction_length` from the match.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "reader/core/reader_core.h"

namespace qm::reader {

struct SignaturePattern {
  std::string_view name;
  std::string_view pattern;  // signature_pattern_parse tokens: bytes and "??"
  std::size_t displacement_at;
  std::size_t instruction_length;
};

// Resolved in this order.
inline constexpr std::array<SignaturePattern, 3> SIGNATURE_PATTERNS = {{
    {"entity_identity_list", "48 63 43 08 48 69 C8 30 01 00 00 48 8B 05 ?? ?? ?? ?? 48 8B 8C", 14, 18},
    {"entity_system", "48 8B 0D ?? ?? ?? ?? 45 33 C9 C6 44 24 30 01 4C", 3, 7},
    {"schema_system", "48 8B CB 48 89 1D ?? ?? ?? ??", 6, 10},
}};

// A pattern ready to search: its bytes, which of them are compared, and its
// longest run of compared bytes, which the search looks for first.
struct CompiledPattern {
  std::vector<std::uint8_t> bytes;
  std::vector<bool> compared;
  std::size_t run_at = 0;
  std::size_t run_length = 0;
};
CompiledPattern signature_compile(std::string_view pattern);

// The lowest position at which every compared byte matches; none when the
// pattern does not occur (or is empty, or longer than the image).
std::optional<std::size_t> signature_find(std::span<const std::uint8_t> image, const CompiledPattern& pattern);

// One entry per pattern, in order, for an image read at `base`; a global
// outside [base, base + module_size) keeps its address with a note saying it
// is suspect.
std::vector<ResolvedGlobal> globals_resolve(std::span<const std::uint8_t> image, std::uint64_t base,
                                            std::uint64_t module_size,
                                            std::span<const SignaturePattern> patterns = SIGNATURE_PATTERNS);

}  // namespace qm::reader
