/*
 * Checks two parsers that turn text into an account number and give nullopt for text they refuse.
 * One takes a plain account number or a 64-bit id and allows whitespace around it; the other takes
 * only ids from 76561197960265728 up and no leading whitespace. Both accept a single leading plus
 * and refuse numbers past 64 bits.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "util/steam_id.h"

namespace qm {
namespace {

TEST(SteamId, AccountNumberFromEitherForm) {
  // Above 76561197960265728 that base is subtracted, so 76561198000000000 gives 39734272. The base
  // itself comes back unchanged, where the next test expects 0.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"123", 123},
      {"  123\t\n", 123},
      {"+123", 123},
      {"0", 0},
      {"-5", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"18446744073709551615", 18446744073709551615ULL - 76561197960265728ULL},
      {"18446744073709551616", std::nullopt},
      {"76561197960265728", 76561197960265728ULL},
      {"76561197960265729", 1},
      {"76561198000000000", 39734272},
      {"4294967295", 4294967295ULL},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(steam_account_id(text), expected) << "'" << text << "'";
}

TEST(SteamId, AccountInsideA64BitIdOnly) {
  struct Case {
    const char* steam_id;
    std::optional<std::uint64_t> account;
  } cases[] = {
      {"76561197960265729", 1},     {"76561197960265728", 0},     {"+76561197960265729", 1},
      {"0", std::nullopt},          {"", std::nullopt},           {"123456", std::nullopt},
      {"+", std::nullopt},          {"-1", std::nullopt},         {" 76561197960265729", std::nullopt},
      {"7656119796026572x", std::nullopt}, {"18446744073709551616", std::nullopt},
      {"18446744073709551615", 18446744073709551615ULL - 76561197960265728ULL},
  };
  for (const Case& c : cases) EXPECT_EQ(steam_id64_account(c.steam_id), c.account) << c.steam_id;
}

}  // namespace
}  // namespace qm
