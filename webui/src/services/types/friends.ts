// The friends worker's document, as the `friends` event pushes it and
// `get_friends_status` answers it.
export interface FriendEntry {
  account_id: number;
  // 64-bit Steam id, decimal text.
  steam_id: string;
  persona_name: string;
  // in_game, spectating, finding_match, in_party, in_hideout, in_menus, or
  // another presence kind (online, away, ...).
  kind: string;
  hero_name: string | null;
  minutes: number | null;
  raw_status: string;
}

export interface FriendsSnapshot {
  v: number;
  seq: number;
  attached: boolean;
  local_account_id: number;
  party: unknown[];
  friends: FriendEntry[];
  // No friends list was found: scanning waits for a manual scan or the next attach.
  parked: boolean;
}
