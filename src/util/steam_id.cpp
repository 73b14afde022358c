/*
 * Reads Steam id texts as decimal numbers and takes the 64-bit base off to leave the account
 * number.
 */
#include "util/steam_id.h"

#include "util/decimal.h"
#include "util/text.h"

namespace qm {

std::optional<std::uint64_t> steam_account_id(std::string_view text) {
  auto number = parse_unsigned_decimal(trim(text));
  // 76561197960265729 becomes 1; the base itself is not above the base and stays whole.
  if (number && *number > kSteamId64Base) *number -= kSteamId64Base;
  return number;
}

std::optional<std::uint64_t> steam_id64_account(std::string_view text) {
  auto number = parse_unsigned_decimal(text);
  if (!number || *number < kSteamId64Base) return std::nullopt;
  return *number - kSteamId64Base;
}

}  // namespace qm
