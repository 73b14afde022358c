/*
 * Gives the friends document its comparison, its codecs, a display copy and a sort rank. The
 * worker compares raw documents to decide whether to publish, and keeps the raw texts in its state
 * and in the shared snapshot. The event and the status command each build a display copy from
 * them, so the text repair never affects the comparison.
 */
#include "friends/snapshot.h"

#include <array>
#include <utility>

#include "util/record_table.h"
#include "util/utf8.h"

namespace qm::friends {

// The worker compares a candidate with v 1 and seq 0 against the last document, so counting those
// two fields would make every scan look like a change. A new content field must be added here too,
// or a change in it alone is not published.
bool friends_snapshot_same_content(const FriendsSnapshot& a, const FriendsSnapshot& b) {
  return a.attached == b.attached && a.local_account_id == b.local_account_id && a.party == b.party &&
         a.friends == b.friends && a.parked == b.parked;
}

// The codec is built on the first call and reused. Only hero_name and minutes can be absent, so
// the null setting concerns those two.
const record::Codec& codec_for(record::Tag<FriendEntry>) {
  static const record::RecordCodec codec("FriendEntry", {record::required<&FriendEntry::account_id>("account_id"),
                                                         record::required<&FriendEntry::steam_id>("steam_id"),
                                                         record::required<&FriendEntry::persona_name>("persona_name"),
                                                         record::required<&FriendEntry::kind>("kind"),
                                                         record::required<&FriendEntry::hero_name>("hero_name"),
                                                         record::required<&FriendEntry::minutes>("minutes"),
                                                         record::required<&FriendEntry::raw_status>("raw_status")},
                                         {.absent = record::Absent::null});
  return codec;
}

const record::Codec& codec_for(record::Tag<FriendsSnapshot>) {
  static const record::RecordCodec codec("FriendsSnapshot",
                                         {record::required<&FriendsSnapshot::v>("v"),
                                          record::required<&FriendsSnapshot::seq>("seq"),
                                          record::required<&FriendsSnapshot::attached>("attached"),
                                          record::required<&FriendsSnapshot::local_account_id>("local_account_id"),
                                          record::required<&FriendsSnapshot::party>("party"),
                                          record::required<&FriendsSnapshot::friends>("friends"),
                                          record::required<&FriendsSnapshot::parked>("parked")});
  return codec;
}

FriendEntry friend_entry_shown(const FriendEntry& entry) {
  FriendEntry shown = entry;
  for (std::string* text : {&shown.steam_id, &shown.persona_name, &shown.kind, &shown.raw_status})
    *text = utf8_lossy(*text);
  // Handled apart from the loop because an absent hero must stay absent, not turn into an empty
  // text.
  if (shown.hero_name) shown.hero_name = utf8_lossy(*shown.hero_name);
  return shown;
}

FriendsSnapshot friends_snapshot_shown(const FriendsSnapshot& snapshot) {
  FriendsSnapshot shown = snapshot;
  for (std::string& member : shown.party) member = utf8_lossy(member);
  for (FriendEntry& entry : shown.friends) entry = friend_entry_shown(entry);
  return shown;
}

int friends_kind_rank(std::string_view kind) {
  // The position is the rank, so moving a name reorders the panel's list: in_game is 0, away is 7,
  // and a kind not found here gets 8.
  static constexpr std::array<std::string_view, 8> kOrder = {
      "in_game", "spectating", "finding_match", "in_party", "in_hideout", "in_menus", "online", "away"};
  for (std::size_t rank = 0; rank < kOrder.size(); ++rank)
    if (kOrder[rank] == kind) return static_cast<int>(rank);
  return static_cast<int>(kOrder.size());
}

}  // namespace qm::friends
