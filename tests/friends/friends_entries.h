#pragma once
// Friends as a scan hands them over, for the tests of the panel.
#include <cstdint>
#include <optional>
#include <string>

#include "friends/snapshot.h"
#include "util/steam_id.h"

namespace qm::friends::test {

inline FriendEntry friend_entry(std::uint32_t account, std::string kind, std::string raw = "Online",
                                std::string name = "Friend") {
  return FriendEntry{.account_id = account,
                     .steam_id = std::to_string(kSteamId64Base + account),
                     .persona_name = std::move(name),
                     .kind = std::move(kind),
                     .hero_name = std::nullopt,
                     .minutes = std::nullopt,
                     .raw_status = std::move(raw)};
}

}  // namespace qm::friends::test
