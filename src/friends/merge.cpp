/*
 * Folds one scan into a map kept between scans, then lists the map. The first pass adds or
 * refreshes accounts, the second ages those not seen live. Key order and a stable sort give the
 * list a fixed order.
 */
#include "friends/merge.h"

#include <algorithm>
#include <set>

#include "util/text.h"

namespace qm::friends {

std::vector<FriendEntry> friends_merge_list(MergedFriends& merged, const std::vector<FriendEntry>& scanned) {
  std::set<std::uint32_t> seen;
  for (const FriendEntry& entry : scanned) {
    const bool live = !trim_unicode_white_space(entry.raw_status).empty();
    auto held = merged.find(entry.account_id);
    if (held == merged.end()) {
      if (!live) continue;
      merged.emplace(entry.account_id, MergedFriend{entry, 0});
      seen.insert(entry.account_id);
    } else if (live) {
      held->second = MergedFriend{entry, 0};
      seen.insert(entry.account_id);
    } else if (held->second.entry.persona_name.empty() && !entry.persona_name.empty()) {
      // A name alone is no sighting: the account stays out of `seen` and still takes a miss below.
      held->second.entry.persona_name = entry.persona_name;
    }
  }
  for (auto it = merged.begin(); it != merged.end();) {
    // A live sighting sets misses to 0, so absences must be consecutive: 1 to 4 keep the entry, 5
    // erases it.
    if (!seen.contains(it->first) && ++it->second.misses >= kFriendMissesToDrop) {
      it = merged.erase(it);
    } else {
      ++it;
    }
  }

  std::vector<FriendEntry> list;
  list.reserve(merged.size());
  for (const auto& [account, held] : merged) list.push_back(held.entry);
  std::stable_sort(list.begin(), list.end(), [](const FriendEntry& a, const FriendEntry& b) {
    return friends_kind_rank(a.kind) < friends_kind_rank(b.kind);
  });
  return list;
}

}  // namespace qm::friends
