#include "friends/snapshot.h"

#include <array>
#include <utility>

#include "util/utf8.h"

namespace qm::friends {

bool friends_snapshot_same_content(const FriendsSnapshot& a, const FriendsSnapshot& b) {
  return a.attached == b.attached && a.local_account_id == b.local_account_id && a.party == b.party &&
         a.friends == b.friends && a.parked == b.parked;
}

Json friend_entry_serialize(const FriendEntry& entry) {
  Json out = Json::object();
  out["account_id"] = entry.account_id;
  out["steam_id"] = utf8_lossy(entry.steam_id);
  out["persona_name"] = utf8_lossy(entry.persona_name);
  out["kind"] = utf8_lossy(entry.kind);
  out["hero_name"] = entry.hero_name ? Json(utf8_lossy(*entry.hero_name)) : Json(nullptr);
  out["minutes"] = entry.minutes ? Json(*entry.minutes) : Json(nullptr);
  out["raw_status"] = utf8_lossy(entry.raw_status);
  return out;
}

Json friends_snapshot_serialize(const FriendsSnapshot& snapshot) {
  Json party = Json::array();
  for (const std::string& member : snapshot.party) party.push_back(utf8_lossy(member));
  Json friends = Json::array();
  for (const FriendEntry& entry : snapshot.friends) friends.push_back(friend_entry_serialize(entry));
  Json out = Json::object();
  out["v"] = snapshot.v;
  out["seq"] = snapshot.seq;
  out["attached"] = snapshot.attached;
  out["local_account_id"] = snapshot.local_account_id;
  out["party"] = std::move(party);
  out["friends"] = std::move(friends);
  out["parked"] = snapshot.parked;
  return out;
}

int friends_kind_rank(std::string_view kind) {
  static constexpr std::array<std::string_view, 8> kOrder = {
      "in_game", "spectating", "finding_match", "in_party", "in_hideout", "in_menus", "online", "away"};
  for (std::size_t rank = 0; rank < kOrder.size(); ++rank)
    if (kOrder[rank] == kind) return static_cast<int>(rank);
  return static_cast<int>(kOrder.size());
}

}  // namespace qm::friends
