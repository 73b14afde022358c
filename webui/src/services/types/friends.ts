// The friends worker's document, as the `friends` event pushes it and
// `get_friends_status` answers it: declared by the program.
export type { FriendEntry, FriendsSnapshot } from "../generated/types";
