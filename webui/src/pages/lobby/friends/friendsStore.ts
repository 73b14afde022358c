// The interface's mirror of the friends worker: its last snapshot (party,
// friends in the game, whether it parked for want of a friends list) with
// backend profiles added for every friend shown. Panels acquire it while
// they are open, which turns the worker on; the last one's release turns it
// off again. The `friends` event stays attached while anything holds or
// reads the store. One store per interface.
//
//   friendsStore.acquire() / release()   a panel opens, closes
//   friendsStore.refresh()               one manual scan (friends_refresh)
//   useFriends()                         the state, re-rendering on change
import type { Unsubscribe } from "../../../services/bridge";
import { friendsRefresh, friendsSetActive, getFriendsStatus } from "../../../services/commands";
import { getPlayerDataBatch } from "../../../services/players";
import { FeedStore, useFeed, type Feed } from "../../../services/stores/feedStore";
import type { PlayerData } from "../../../services/types";
import type { FriendEntry, FriendsSnapshot } from "../../../services/types/friends";

export const SHOWN_KINDS = ["in_game", "spectating", "finding_match", "in_party", "in_hideout", "in_menus"];
export const isShownFriend = (friend: FriendEntry) => SHOWN_KINDS.includes(friend.kind);

export interface FriendsState {
  attached: boolean;
  localAccountId: number;
  party: string[];
  friends: FriendEntry[];
  // Account id text → profile; only ever added to.
  profiles: Readonly<Record<string, PlayerData>>;
  parked: boolean;
  // A snapshot has arrived since the interface started.
  received: boolean;
  // The last friends command was refused.
  failed: boolean;
}

const INITIAL: FriendsState = {
  attached: false,
  localAccountId: 0,
  party: [],
  friends: [],
  profiles: {},
  parked: false,
  received: false,
  failed: false,
};

export class FriendsStore {
  private readonly state = new FeedStore<FriendsState>(INITIAL).fedBy("friends", (payload) => this.apply(payload));
  readonly feed: Feed<FriendsState> = this.state;
  // The panels that hold the store, each by its release.
  private readonly holds: Unsubscribe[] = [];
  private loads = 0;

  current = (): FriendsState => this.state.getSnapshot();

  get activeUsers(): number {
    return this.holds.length;
  }

  // The outcome of a friends command: a refusal is kept for the panel to
  // say, a success clears it.
  private async command<T>(what: string, run: () => Promise<T>): Promise<T | undefined> {
    try {
      const reply = await run();
      if (this.current().failed) this.state.patch({ failed: false });
      return reply;
    } catch (error) {
      console.error(`[FriendsStore] ${what} failed:`, error);
      this.state.patch({ failed: true });
      return undefined;
    }
  }

  acquire(): void {
    this.holds.push(this.state.hold());
    void (async () => {
      await this.command("friends_set_active", () => friendsSetActive(true));
      const snapshot = await this.command("get_friends_status", () => getFriendsStatus());
      if (snapshot) this.apply(snapshot);
    })();
  }

  release(): void {
    const leave = this.holds.pop();
    if (!leave) return;
    leave();
    if (this.holds.length > 0) return;
    void this.command("friends_set_active", () => friendsSetActive(false));
  }

  async refresh(): Promise<void> {
    await this.command("friends_refresh", () => friendsRefresh());
  }

  apply(payload: FriendsSnapshot): void {
    const { friends, local_account_id: localAccountId } = payload;
    this.state.patch({
      attached: payload.attached,
      parked: payload.parked,
      localAccountId,
      party: payload.party,
      friends,
      received: true,
      failed: false,
    });
    const accounts = [
      ...new Set([...(localAccountId ? [String(localAccountId)] : []), ...friends.filter(isShownFriend).map((f) => String(f.account_id))]),
    ];
    if (accounts.length === 0) return;
    const load = ++this.loads;
    getPlayerDataBatch(accounts).then(
      (found) => {
        if (load !== this.loads || Object.keys(found).length === 0) return;
        this.state.patch({ profiles: { ...this.current().profiles, ...found } });
      },
      () => {
        // Friends are listed without their profiles.
      },
    );
  }
}

export const friendsStore = new FriendsStore();

export function useFriends(store: FriendsStore = friendsStore): FriendsState {
  return useFeed(store.feed);
}

// ---- what a friend is doing -------------------------------------------------------

const STATUS_WORDS: Record<string, string> = {
  Deadlock: "In a match",
  Ranked: "Ranked match",
  "Street Brawl": "Street Brawl",
  "Hero Labs": "Hero Labs",
  Lobby: "Custom lobby",
  Bots: "Bot match",
  Tutorial: "Tutorial",
  "Placement Match": "Placement match",
};

export function friendStatusText(friend: Pick<FriendEntry, "kind" | "raw_status">): string {
  const raw = typeof friend.raw_status === "string" ? friend.raw_status : "";
  switch (friend.kind) {
    case "in_hideout":
      return raw.trim() !== "" ? raw : "In the Hideout";
    case "in_party":
      return "In a party hideout";
    case "spectating":
      return "Spectating a match";
    case "finding_match":
      return "Finding a match";
    case "in_menus":
      return "In the menus";
  }
  const word = raw.split(":")[0].trim();
  if (Object.hasOwn(STATUS_WORDS, word)) return STATUS_WORDS[word];
  return raw.includes("Sandbox") ? "Sandbox" : "In a match";
}
