#pragma once
// The friends document: what the `friends` event carries and
// `get_friends_status` answers, and one friend in it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/event.h"
#include "util/locked.h"
#include "util/record_codec.h"

namespace qm::friends {

struct FriendEntry {
  std::uint32_t account_id = 0;
  std::string steam_id;  // decimal 64-bit Steam id
  std::string persona_name;
  std::string kind;
  std::optional<std::string> hero_name;
  std::optional<std::uint32_t> minutes;
  std::string raw_status;
  bool operator==(const FriendEntry&) const = default;
};

// Default-built, it is the empty snapshot: what the panel shows before any
// scan and after every reset.
struct FriendsSnapshot {
  std::uint32_t v = 0;
  std::uint64_t seq = 0;
  bool attached = false;
  std::uint32_t local_account_id = 0;
  std::vector<std::string> party;
  std::vector<FriendEntry> friends;
  bool parked = false;
  bool operator==(const FriendsSnapshot&) const = default;
};

// The last published document, shared between the worker (the only writer)
// and the getter.
class FriendsSharedSnapshot {
 public:
  FriendsSnapshot get() const { return snapshot_.get(); }
  void replace(FriendsSnapshot next) { snapshot_.put(std::move(next)); }

 private:
  Locked<FriendsSnapshot> snapshot_;
};

// Whether two snapshots say the same thing: everything but `v` and `seq`.
bool friends_snapshot_same_content(const FriendsSnapshot& a, const FriendsSnapshot& b);

// An absent hero or time in the match is written null.
const record::Codec& codec_for(record::Tag<FriendEntry>);
const record::Codec& codec_for(record::Tag<FriendsSnapshot>);

inline constexpr Event<FriendsSnapshot> kFriendsEvent{"friends"};

// Names and presence texts come out of game memory: what the interface is
// sent is this copy, every text with ill-formed UTF-8 replaced, so it only
// ever gets strings.
FriendEntry friend_entry_shown(const FriendEntry& entry);
FriendsSnapshot friends_snapshot_shown(const FriendsSnapshot& snapshot);

// Sort rank of a kind: in a match first, away last, anything unknown after.
int friends_kind_rank(std::string_view kind);

}  // namespace qm::friends
