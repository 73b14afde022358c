#pragma once
// Steam names an account two ways: the 32-bit account id, and the 64-bit
// Steam id, which is the account id plus this base. Texts from the game,
// the settings and the registry may hold either form.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

inline constexpr std::uint64_t kSteamId64Base = 76561197960265728ULL;

// The account number in a Steam id text of either form: trimmed of white
// space, an optional "+", digits only, within 64 bits; a number above the
// base loses the base, a smaller one is the account number itself. The
// value 0 comes back as 0: callers that follow players treat it as none.
std::optional<std::uint64_t> steam_account_id(std::string_view text);

// The account inside a 64-bit Steam id only: the text as it stands (an
// optional "+", digits), at least the base. Plain account numbers and 0
// give none, as the live report's roster must not guess at them.
std::optional<std::uint64_t> steam_id64_account(std::string_view text);

}  // namespace qm
