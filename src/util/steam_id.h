#pragma once
// Steam names an account two ways: the 32-bit account id, and the 64-bit
// Steam id, which is the account id plus this base.
#include <cstdint>

namespace qm {

inline constexpr std::uint64_t kSteamId64Base = 76561197960265728ULL;

}  // namespace qm
