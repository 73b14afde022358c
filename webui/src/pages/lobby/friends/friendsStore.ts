// The interface's mirror of the friends worker: its last snapshot (party,
// friends in the game, whether it parked for want of a friends list) with
// backend profiles added for every friend shown. Panels acquire it while
// they are open, which turns the worker on; the last one's release turns it
// off again. One store per interface.
//
//   friendsStore.acquire() / release()   a panel opens, closes
//   friendsStore.refresh()               one manual scan (friends_refresh)
//   useFriends()                         the state, re-rendering on change
import { useSyncExternalStore } from "react";

import type { Unsubscribe } from "../../../services/bridge";
import { friendsRefresh, friendsSetActive, getFriendsStatus } from "../../../services/commands";
import { onEvent } from "../../../services/events";
import { getPlayerDataBatch } from "../../../services/players";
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
  private state: FriendsState = INITIAL;
  private readonly listeners = new Set<() => void>();
  private unlisten: Unsubscribe | null = null;
  private subscribing = false;
  private users = 0;
  private loads = 0;

  current = (): FriendsState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  get activeUsers(): number {
    return this.users;
  }

  private update(change: Partial<FriendsState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of Array.from(this.listeners)) listener();
  }

  // The outcome of a friends command: a refusal is kept for the panel to
  // say, a success clears it.
  private async command<T>(what: string, run: () => Promise<T>): Promise<T | undefined> {
    try {
      const reply = await run();
      if (this.state.failed) this.update({ failed: false });
      return reply;
    } catch (error) {
      console.error(`[FriendsStore] ${what} failed:`, error);
      this.update({ failed: true });
      return undefined;
    }
  }

  acquire(): void {
    this.users += 1;
    if (!this.unlisten && !this.subscribing) {
      this.subscribing = true;
      onEvent("friends", (payload) => this.apply(payload)).then(
        (off) => {
          this.subscribing = false;
          // Every panel closed while the subscription was being made.
          if (this.users === 0) off();
          else this.unlisten = off;
        },
        () => {
          this.subscribing = false;
        },
      );
    }
    void (async () => {
      await this.command("friends_set_active", () => friendsSetActive(true));
      const snapshot = await this.command("get_friends_status", () => getFriendsStatus());
      if (snapshot) this.apply(snapshot);
    })();
  }

  release(): void {
    if (this.users === 0) return;
    this.users -= 1;
    if (this.users > 0) return;
    void (async () => {
      await this.command("friends_set_active", () => friendsSetActive(false));
      if (this.users === 0 && this.unlisten) {
        this.unlisten();
        this.unlisten = null;
      }
    })();
  }

  async refresh(): Promise<void> {
    await this.command("friends_refresh", () => friendsRefresh());
  }

  apply(payload: FriendsSnapshot): void {
    const { friends, local_account_id: localAccountId } = payload;
    this.update({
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
        this.update({ profiles: { ...this.state.profiles, ...found } });
      },
      () => {
        // Friends are listed without their profiles.
      },
    );
  }
}

export const friendsStore = new FriendsStore();

export function useFriends(store: FriendsStore = friendsStore): FriendsState {
  return useSyncExternalStore(store.subscribe, store.current, store.current);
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
