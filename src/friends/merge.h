#pragma once
// Successive scans folded into one steady list: a friend one scan misses
// stays listed through four such scans and goes with the fifth.
#include <cstdint>
#include <map>
#include <vector>

#include "friends/snapshot.h"

namespace qm::friends {

inline constexpr std::uint32_t kFriendMissesToDrop = 5;

struct MergedFriend {
  FriendEntry entry;
  std::uint32_t misses = 0;
};

using MergedFriends = std::map<std::uint32_t, MergedFriend>;

// Folds `scanned` into `merged` and returns the whole merged list, by kind
// rank, then by account id. An entry whose presence text is only white
// space counts as absent, though it still names a friend whose held name is
// empty.
std::vector<FriendEntry> friends_merge_list(MergedFriends& merged, const std::vector<FriendEntry>& scanned);

}  // namespace qm::friends
