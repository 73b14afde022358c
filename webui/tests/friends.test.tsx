import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { FRIENDS_NEED_GAME, FRIENDS_NOT_FOUND, FriendsPanel, LINGER_MS } from "../src/pages/lobby/friends/FriendsPanel";
import { FriendsRescanButton, RESCAN_MARK_MS } from "../src/pages/lobby/friends/FriendsRescanButton";
import { FriendsStore, friendStatusText, isShownFriend } from "../src/pages/lobby/friends/friendsStore";
import { lobbyRowOf, type LobbyRow } from "../src/pages/lobby/roster";
import { clearPlayerCaches } from "../src/services/players";
import type { FriendEntry } from "../src/services/types/friends";
import { flush, installFakeShell, removeFakeShell } from "./fakeShell";
import { heroesById } from "./fixtures/heroes";
import { hideout, livePlayer, LOCAL_ACCOUNT, steamOf } from "./lobbyFixtures";

const shell = installFakeShell();
beforeEach(() => {
  shell.reset();
  clearPlayerCaches();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
afterAll(() => removeFakeShell());

const friend = (fields: Partial<FriendEntry>): FriendEntry => ({
  account_id: 100000001,
  steam_id: steamOf(100000001),
  persona_name: "Alice",
  kind: "in_game",
  hero_name: null,
  minutes: null,
  raw_status: "",
  ...fields,
});

const snapshot = (fields: Record<string, unknown> = {}) => ({
  v: 1,
  seq: 1,
  attached: true,
  local_account_id: LOCAL_ACCOUNT,
  party: [],
  friends: [],
  parked: false,
  ...fields,
});

const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd);
const texts = (selector: string) => Array.from(document.querySelectorAll(selector)).map((e) => e.textContent ?? "");

describe("what a friend is doing", () => {
  it.each([
    ["in_hideout", "Party of four in the Hideout", "Party of four in the Hideout"],
    ["in_hideout", "", "In the Hideout"],
    ["in_party", "In a party", "In a party hideout"],
    ["spectating", "Spectating Haze", "Spectating a match"],
    ["finding_match", "Finding Match", "Finding a match"],
    ["in_menus", "Main Menu", "In the menus"],
    ["in_game", "Ranked: Haze (12 min)", "Ranked match"],
    ["in_game", "Deadlock: Haze", "In a match"],
    ["in_game", "Street Brawl: Abrams (3 min)", "Street Brawl"],
    ["in_game", "Placement Match: Seven", "Placement match"],
    ["in_game", "Testing Haze in Sandbox Mode", "Sandbox"],
    ["in_game", "Arena: Haze", "In a match"],
  ])("%s %j reads %j", (kind, raw, text) => {
    expect(friendStatusText(friend({ kind, raw_status: raw }))).toBe(text);
  });

  it("lists only friends who are in the game", () => {
    expect(["online", "away", "other", "in_game", "in_menus"].filter((kind) => isShownFriend(friend({ kind })))).toEqual([
      "in_game",
      "in_menus",
    ]);
  });
});

describe("friends store", () => {
  it("turns the worker on with the first panel and off with the last, one subscription meanwhile", async () => {
    shell.answer("get_friends_status", snapshot());
    const store = new FriendsStore();
    store.acquire();
    store.acquire();
    await act(flush);
    expect(calls("friends_set_active").map((c) => c.args?.active)).toEqual([true, true]);
    expect(shell.listenerCount("friends")).toBe(1);
    store.release();
    await act(flush);
    expect(calls("friends_set_active").map((c) => c.args?.active)).toEqual([true, true]);
    store.release();
    store.release();
    await act(flush);
    expect(calls("friends_set_active").map((c) => c.args?.active)).toEqual([true, true, false]);
    expect(shell.listenerCount("friends")).toBe(0);
    expect(store.activeUsers).toBe(0);
  });

  it("applies pushed snapshots and keeps only the newest profile load", async () => {
    const held: Array<(reply: string) => void> = [];
    shell.answer("quillmarsh_post", () => new Promise((resolve) => held.push(resolve)));
    const store = new FriendsStore();
    store.acquire();
    await act(flush);
    shell.emit("friends", snapshot({ friends: [friend({ account_id: 100000001 }), friend({ account_id: 100000009, kind: "online" })] }));
    expect(store.current().friends).toHaveLength(2);
    const firstBodies = calls("quillmarsh_post").map((c) => c.args?.body);
    // The online friend is not shown, so not looked up.
    expect(firstBodies[0]).toEqual([LOCAL_ACCOUNT, 100000001]);
    shell.emit("friends", snapshot({ seq: 2, friends: [friend({ account_id: 100000002, persona_name: "Bob" })] }));
    const answer = (ids: number[]) => JSON.stringify(ids.map((id) => ({ accountId: id, name: `profile ${id}` })));
    // The older load answers last, and is dropped.
    await act(async () => {
      held[2](answer([100000002]));
      held[3]("[]");
      await flush();
      held[0](answer([100000001]));
      held[1]("[]");
      await flush();
    });
    await act(flush);
    expect(Object.keys(store.current().profiles)).toEqual(["100000002"]);
    store.release();
  });

  it("says so when a friends command is refused, until one succeeds", async () => {
    shell.fail("friends_set_active", "no friends manager");
    shell.fail("get_friends_status", "no friends manager");
    const store = new FriendsStore();
    store.acquire();
    await act(flush);
    expect(store.current().failed).toBe(true);
    shell.answer("friends_set_active", null);
    shell.answer("friends_refresh", null);
    await act(() => store.refresh());
    expect(store.current().failed).toBe(false);
    store.release();
  });
});

const ann = (extra: Record<string, unknown> = {}) =>
  lobbyRowOf(livePlayer({ slot: 0, team: 2, account: LOCAL_ACCOUNT, name: "Ann", hero: 1, local: true, ...extra }));
const lu = () => lobbyRowOf(livePlayer({ slot: 1, team: 2, account: 1010, name: "Lu", hero: 2 }));

function panel(store: FriendsStore, party: LobbyRow[]) {
  return (
    <FriendsPanel partyEntries={party} profiles={{}} heroesById={heroesById()} localSteamId={steamOf(LOCAL_ACCOUNT)} store={store} />
  );
}

describe("friends panel", () => {
  it("alone in the hideout: one row for the player, five empty ones, no party average", async () => {
    shell.answer("get_friends_status", snapshot());
    await act(async () => render(panel(new FriendsStore(), [ann()])));
    await act(flush);
    expect(texts(".friend-row--local .friend-row__you")).toEqual(["You"]);
    expect(texts(".friend-row--empty")).toEqual(new Array(5).fill("Empty"));
    expect(document.querySelector(".party-average")).toBeNull();
    expect(screen.getByText("No friends in Deadlock right now.")).toBeTruthy();
  });

  it("shows a loading line before the first snapshot and a note when the list could not be read", async () => {
    shell.answer("get_friends_status", () => new Promise(() => {}));
    await act(async () => render(panel(new FriendsStore(), [ann()])));
    expect(screen.getByText("Looking for your friends…")).toBeTruthy();
    expect(screen.queryByText("No friends in Deadlock right now.")).toBeNull();
    cleanup();
    shell.fail("get_friends_status", "friends manager gone");
    await act(async () => render(panel(new FriendsStore(), [ann()])));
    await act(flush);
    expect(screen.getByRole("alert").textContent).toContain("The friends list could not be read.");
  });

  it("never says no friends when the list was not found or no game runs", async () => {
    shell.answer("get_friends_status", snapshot({ parked: true }));
    await act(async () => render(panel(new FriendsStore(), [ann()])));
    await act(flush);
    expect(screen.getByRole("alert").textContent).toBe(FRIENDS_NOT_FOUND);
    cleanup();
    // The game runs but the worker has not caught up with it yet.
    shell.answer("get_friends_status", snapshot({ attached: false }));
    await act(async () => render(panel(new FriendsStore(), [ann()])));
    await act(async () => shell.emit("live", hideout([livePlayer({ slot: 0, team: 2, account: LOCAL_ACCOUNT, name: "Ann", local: true })])));
    await act(flush);
    expect(screen.getByText("Looking for your friends…")).toBeTruthy();
    await act(async () => shell.emit("live", { seq: 99, attached: false, players: [] }));
    expect(screen.getByText(FRIENDS_NEED_GAME)).toBeTruthy();
    expect(screen.queryByText("No friends in Deadlock right now.")).toBeNull();
  });

  it("lists friends with activity, minutes and hero, and a party member's activity from the list", async () => {
    const alice = friend({ kind: "in_game", raw_status: "Ranked: Infernus (12 min)", hero_name: "infernus", minutes: 12 });
    const luFriend = friend({ account_id: 1010, steam_id: steamOf(1010), persona_name: "Lu", kind: "in_party", raw_status: "Party" });
    const bob = friend({ account_id: 100000002, persona_name: "", kind: "away", raw_status: "Away" });
    shell.answer("get_friends_status", snapshot({ friends: [alice, luFriend, bob] }));
    shell.answer("quillmarsh_post", (args: Record<string, unknown> | undefined) =>
      args?.path === "/profile/batch-profiles"
        ? JSON.stringify([{ accountId: 1002, name: "Ann Online", estimatedRankNumber: 45, valveRankNumber: 45 }, { accountId: 1010, name: "Lu Online", valveRankNumber: 51 }])
        : "[]",
    );
    await act(async () => render(panel(new FriendsStore(), [ann(), lu()])));
    await act(async () => shell.emit("live", hideout([livePlayer({ slot: 0, team: 2, account: LOCAL_ACCOUNT, name: "Ann", local: true })])));
    await act(flush);
    await act(flush);
    const rows = Array.from(document.querySelectorAll(".friends-panel__group:last-child .friend-row")) as HTMLElement[];
    expect(rows.map((r) => r.querySelector(".friend-row__name")?.textContent)).toEqual(["Alice", "Lu"]);
    expect(rows[0].querySelector(".friend-row__activity")?.textContent).toBe("Ranked match (12 min)");
    expect(rows[0].querySelector(".friend-hero__name")?.textContent).toBe("Infernus");
    const party = texts(".friends-panel__group:first-child .friend-row:not(.friend-row--empty) .friend-row__activity");
    expect(party).toEqual(["In the Hideout", "In a party hideout"]);
    expect(texts(".friends-panel__group:first-child .friend-row__name")).toEqual(["Ann Online", "Lu Online"]);
    // Two Valve ranks are fewer than four: no average in Valve mode.
    expect(document.querySelector(".party-average")).toBeNull();
  });

  it("keeps a party member who drops out for two snapshots, and lets one gone for 15 s go", async () => {
    vi.useFakeTimers();
    shell.answer("get_friends_status", snapshot());
    const store = new FriendsStore();
    const view = render(panel(store, [ann(), lu()]));
    await act(async () => vi.advanceTimersByTimeAsync(10));
    const members = () => texts(".friends-panel__group:first-child .friend-row__name");
    expect(members()).toEqual(["Ann", "Lu"]);
    for (let i = 0; i < 2; i += 1) {
      view.rerender(panel(store, [ann({ kills: i })]));
      await act(async () => vi.advanceTimersByTimeAsync(1000));
    }
    expect(members()).toEqual(["Ann", "Lu"]);
    for (let s = 0; s < 15; s += 1) {
      view.rerender(panel(store, [ann({ kills: s })]));
      await act(async () => vi.advanceTimersByTimeAsync(1000));
    }
    expect(LINGER_MS).toBeLessThan(15000);
    expect(members()).toEqual(["Ann"]);
  });
});

describe("re-scan button", () => {
  it("is enabled while the worker looks for the list or has parked and no scan runs, for 2.5 s after the command returned", async () => {
    vi.useFakeTimers();
    shell.answer("friends_refresh", null);
    const store = new FriendsStore();
    render(<FriendsRescanButton store={store} />);
    const button = () => screen.getByRole("button", { name: "Re-scan friends" }) as HTMLButtonElement;
    // Nothing published yet: the game may have laid its list since the last sweep.
    expect(button().disabled).toBe(false);
    expect(button().title).toBe("Looking for your friends list. Scan now");
    act(() => store.apply(snapshot({ parked: false, friends: [friend({})] })));
    expect(button().disabled).toBe(true);
    expect(button().title).toBe("Friends scan runs automatically");
    act(() => store.apply(snapshot({ parked: true })));
    expect(button().disabled).toBe(false);
    expect(button().title).toBe("No friends list found. Scan once more");
    await act(async () => fireEvent.click(button()));
    expect(calls("friends_refresh")).toHaveLength(1);
    expect(button().disabled).toBe(true);
    expect(button().querySelector(".qm-spin")).not.toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(RESCAN_MARK_MS - 100));
    expect(button().disabled).toBe(true);
    await act(async () => vi.advanceTimersByTimeAsync(200));
    expect(button().disabled).toBe(false);
    act(() => store.apply(snapshot({ parked: false, friends: [friend({})] })));
    expect(button().disabled).toBe(true);
  });
});
