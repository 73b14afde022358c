import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { GAME_DATA_LOADING_TEXT, GAME_DATA_MISSING_TEXT, PROFILES_UNREAD_TEXT } from "../src/pages/lobby/LobbyDataNotice";
import { lobbyProfiler, LobbyPage } from "../src/pages/lobby/LobbyPage";
import { lobbyRosterOf, matchFactsOf, type LobbyRow } from "../src/pages/lobby/roster";
import { topClipsOf } from "../src/pages/lobby/useRecentTopClips";
import { PROFILE_SETTLE_MS, RETRY_FIRST_MS, usePlayerProfiles, type LobbyProfiles } from "../src/pages/lobby/usePlayerProfiles";
import { OWN_STATS_UNREAD, YourFormPanel } from "../src/pages/lobby/YourFormPanel";
import { AccountProvider } from "../src/services/account";
import { AppProvider } from "../src/services/catalog";
import { connectionStore } from "../src/services/connection";
import { clearPlayerCaches } from "../src/services/players";
import type { MatchRecord } from "../src/services/types";
import { FakeShell, flush, installFakeShell, removeFakeShell } from "./fakeShell";
import { matchStateOf } from "./fixtures/liveRecords";
import {
  answerBackend,
  backendPaths,
  hideout,
  livePlayer,
  liveSnapshot,
  LOCAL_ACCOUNT,
  MATCH_SEATS,
  steamOf,
  type AccountData,
} from "./lobbyFixtures";
import { mountWithProviders } from "./pageProviders";

// The page's one live feed registers with the first shell it meets, so the
// whole file shares one shell.
const shell = installFakeShell();
beforeEach(() => {
  shell.reset();
  clearPlayerCaches();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  lobbyProfiler.onRender = undefined;
});
afterAll(() => removeFakeShell());

const settle = async (ms = PROFILE_SETTLE_MS + 50) => {
  await act(async () => {
    await new Promise((r) => setTimeout(r, ms));
  });
  await act(flush);
};

function Where() {
  const location = useLocation();
  return <div data-testid="where">{location.pathname + location.search}</div>;
}

async function mountPage(options: { signedIn?: boolean } = {}) {
  return mountWithProviders(
    shell,
    <MemoryRouter initialEntries={["/lobby"]}>
      <Routes>
        <Route path="/lobby" element={<LobbyPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
    options,
  );
}

// The page under its providers, for a test that answers the settings and
// the sign-in itself.
const renderPage = () =>
  render(
    <AccountProvider>
      <AppProvider>
        <MemoryRouter>
          <LobbyPage />
        </MemoryRouter>
      </AppProvider>
    </AccountProvider>,
  );

const push = async (snapshot: unknown) => {
  await act(async () => shell.emit("live", snapshot));
};

const texts = (selector: string, root: ParentNode = document) =>
  Array.from(root.querySelectorAll(selector)).map((e) => e.textContent ?? "");

describe("lobby roster", () => {
  it("keeps one entry a Steam id, the local player apart, the later player of a slot, and the shown hero", () => {
    const roster = lobbyRosterOf([
      livePlayer({ slot: 0, team: 2, account: LOCAL_ACCOUNT, name: "Ann", hero: 1, local: true }),
      livePlayer({ slot: 1, team: 2, account: 2001, name: "Bea without hero" }),
      livePlayer({ slot: 2, team: 2, account: 2001, name: "Bea", hero: 2 }),
      livePlayer({ slot: 3, team: 3, account: 2002, name: "Cy", hero: 6 }),
      livePlayer({ slot: 4, team: 3, account: 2002, name: "Cy again" }),
      livePlayer({ slot: 5, team: 3, account: null, name: "Bot", hero: 15 }),
      livePlayer({ slot: 5, team: 3, account: 2003, name: "Dax", hero: 3, display_hero_id: 7 }),
      livePlayer({ slot: -1, team: 3, account: 2004, name: "Spectator" }),
    ]);
    expect(roster.players.map((r) => r.player_name)).toEqual(["Ann", "Bea", "Cy", "Dax", "Spectator"]);
    expect(roster.localSteamId).toBe(steamOf(LOCAL_ACCOUNT));
    expect([...roster.bySlot.keys()].sort((a, b) => a - b)).toEqual([0, 1, 2, 3, 4, 5]);
    const dax = roster.bySlot.get(5) as LobbyRow;
    expect(dax.player_name).toBe("Dax");
    // The shown hero differs from the real one: no real hero's name.
    expect([dax.hero_id, dax.hero_name]).toEqual([7, ""]);
    expect(roster.bySlot.get(0)?.hero_name).toBe("Hero 1");
  });

  it.each([
    ["the hideout", { game_phase: "GameInProgress", game_mode: "", match_mode: "" }, { inGame: false, heroesHidden: false }],
    ["a ranked hero selection", { game_phase: "HeroSelection", game_mode: "Normal", match_mode: "Ranked" }, { inGame: true, heroesHidden: true }],
    ["a ranked match under way", { game_phase: "GameInProgress", game_mode: "Normal", match_mode: "Ranked" }, { inGame: true, heroesHidden: false }],
    ["a placement lobby", { game_phase: "PreGameWait", game_mode: "Normal", match_mode: "NewPlayerPlacement" }, { inGame: true, heroesHidden: true }],
    ["an unranked lobby", { game_phase: "HeroSelection", game_mode: "Normal", match_mode: "Unranked" }, { inGame: true, heroesHidden: false }],
    ["invalid modes", { game_phase: "GameInProgress", game_mode: "Invalid", match_mode: "None" }, { inGame: false, heroesHidden: false }],
    ["Street Brawl", { game_phase: "GameInProgress", game_mode: "StreetBrawl", match_mode: "Unranked" }, { inGame: true, streetBrawl: true }],
  ])("match facts of %s", (_name, state, expected) => {
    expect(matchFactsOf(matchStateOf(state))).toMatchObject(expected);
  });
});

const SAMPLE_TAGS = ["5W streak", "One-trick", "High KDA", "Sharpshooter"];

describe("current match page outside a match", () => {
  it("alone in the hideout: the player's own form and the explainer's sample row", async () => {
    answerBackend(shell, {});
    await mountPage({ signedIn: true });
    await push(hideout([livePlayer({ slot: 0, team: 2, account: LOCAL_ACCOUNT, name: "Ann", hero: 1, local: true })]));
    expect(screen.getByRole("heading", { name: "Party & Friends" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "You" })).toBeTruthy();
    expect(screen.queryByText("Your Lobby")).toBeNull();
    const sample = document.querySelector(".lobby-explainer") as HTMLElement;
    expect(within(sample).getByText("Live team scouting")).toBeTruthy();
    expect(within(sample).getByText("GameInProgress")).toBeTruthy();
    expect(texts(".player-tag__label", sample)).toEqual(SAMPLE_TAGS);
    expect(texts(".career-line__value", sample)).toContain("1.2k");
  });

  it("with a party member in the hideout: the lobby panel and no explainer", async () => {
    answerBackend(shell, { [String(1010)]: { profile: { name: "Lu from the backend", estimatedRankNumber: 45, ppScore: 2300 } } });
    await mountPage();
    await push(
      hideout([
        livePlayer({ slot: 0, team: 2, account: LOCAL_ACCOUNT, name: "Ann", local: true }),
        livePlayer({ slot: 1, team: 2, account: 1010, name: "Lu" }),
      ]),
    );
    await settle();
    const panel = document.querySelector(".your-lobby") as HTMLElement;
    expect(within(panel).getByText("Your Lobby")).toBeTruthy();
    expect(texts(".career-line__name", panel)).toEqual(["Ann", "Lu from the backend"]);
    expect([...panel.querySelectorAll(".hero-picture")].map((picture) => picture.textContent)).toEqual(["No hero", "No hero"]);
    expect(document.querySelector(".lobby-explainer")).toBeNull();
  });

  it("says while the game data loads, and when it failed, above what it shows anyway", async () => {
    answerBackend(shell, {});
    shell.answer("auth_status", { isAuthenticated: false });
    let release: () => void = () => {};
    shell.answer("app_setting_get", (args: Record<string, unknown> | undefined) =>
      args?.key === "catalog" ? new Promise((resolve) => (release = () => resolve(null))) : null,
    );
    // With nothing stored the catalogue is fetched, and the backend is down.
    shell.answer("quillmarsh_get", () => Promise.reject("HTTP 503: down"));
    renderPage();
    await act(flush);
    expect(screen.getByText(GAME_DATA_LOADING_TEXT)).toBeTruthy();
    await act(async () => release());
    await act(flush);
    await act(flush);
    expect(screen.getByText(GAME_DATA_MISSING_TEXT)).toBeTruthy();
    // The page's content is no longer replaced by the error.
    expect(screen.queryByText("Error Loading Data")).toBeNull();
    expect(screen.getByText("Party & Friends")).toBeTruthy();
  });

  it("shows the best recent clips of the last three matches, refreshed by a saved clip, each opening in Highlights", async () => {
    answerBackend(shell, {});
    const now = Date.now();
    const clip = (id: number, match: string | null, score: number, ago: number, extra = {}) => ({
      id, match_id: match, hero_id: 1, event_type: "kill", created_at: now - ago, file_path: `/clips/${id}.mp4`,
      duration_s: 65.9, thumbnail_path: null, events: [], impact_score: score, pinned: false, ...extra,
    });
    let records = [clip(1, "m1", 800, 1000), clip(2, "m1", 130, 900), clip(3, "m2", 100, 800)];
    shell.answerMalformed("clip_list_recent", () => records);
    await mountPage();
    await push(hideout([livePlayer({ slot: 0, team: 2, account: LOCAL_ACCOUNT, name: "Ann", local: true })]));
    expect(shell.calls.find((c) => c.cmd === "clip_list_recent")?.args).toMatchObject({ limit: 100 });
    const since = shell.calls.find((c) => c.cmd === "clip_list_recent")?.args?.sinceMs as number;
    expect(Math.abs(now - 1209600000 - since)).toBeLessThan(5000);
    expect(texts(".top-clip .clip-grade-badge__name")).toEqual(["Juicy", "Impressive"]);
    expect(texts(".top-clip__duration")).toEqual(["1:05", "1:05"]);
    expect(screen.getAllByTitle("Open Infernus in Highlights")).toHaveLength(2);
    // A badge opens one tooltip, and adds no tab stop inside the clip's button.
    const first = document.querySelector(".top-clip") as HTMLElement;
    expect(first.querySelectorAll("[tabindex]")).toHaveLength(0);
    fireEvent.mouseEnter(first.querySelector(".clip-grade-badge") as HTMLElement);
    await act(() => new Promise((resolve) => setTimeout(resolve, 200)));
    expect(document.querySelectorAll("[role=tooltip]")).toHaveLength(1);
    fireEvent.mouseLeave(first.querySelector(".clip-grade-badge") as HTMLElement);

    records = [...records, clip(4, null, 2000, 10, { thumbnail_path: "/clips/thumbs/4.jpg" })];
    await act(async () => shell.emit("clip_saved", records[3]));
    await act(flush);
    expect(texts(".top-clip .clip-grade-badge__name")).toEqual(["Godlike", "Juicy", "Impressive"]);
    expect(document.querySelector<HTMLImageElement>('.top-clip[data-clip-id="4"] img.top-clip__thumb')?.src).toBe(
      "qm-asset://localhost/" + encodeURIComponent("/clips/thumbs/4.jpg"),
    );
    fireEvent.click(document.querySelector('.top-clip[data-clip-id="4"]') as HTMLElement);
    expect(screen.getByTestId("where").textContent).toBe("/highlights?clipId=4");
  });
});

describe("top clips", () => {
  it("keep the clips of the three newest matches, the best four by score", () => {
    const clip = (id: number, match: string | null, score: number | null, at: number) => ({
      id, match_id: match, event_type: "kill", created_at: at, file_path: "x", impact_score: score,
    });
    const top = topClipsOf([
      clip(1, "old", 5000, 100),
      clip(2, "a", 400, 500),
      clip(3, "a", 900, 400),
      clip(4, "b", 119, 600),
      clip(5, "b", 200, 300),
      clip(6, null, 1600, 450),
      clip(7, "c", null, 900),
      clip(8, "a", 130, 200),
      clip(9, "a", 150, 210),
    ]);
    // Groups by newest graded clip: b (300), c:6 (450), a (500); "old" is fourth.
    expect(top.map((c) => c.id)).toEqual([6, 3, 2, 5]);
  });
});

const STRONG: AccountData = {
  profile: { name: "Backend Ann", estimatedRankNumber: 73, ppScore: 5800, valveRankNumber: 61 },
  aggregate: { totalMatches: 1234, winRate: 56, avgKills: 8.4, avgDeaths: 4.2, avgAssists: 9.1, kdaRatio: 4.9 },
  heroes: { "1": { matches: 340, wins: 197, estimatedRankNumber: 75 } },
  recent: "WWWWWL",
};

function matchAccounts(): Record<string, AccountData> {
  const accounts: Record<string, AccountData> = {};
  MATCH_SEATS.forEach((seat, i) => {
    accounts[String(seat.account)] = {
      profile: { name: `${seat.name} online`, estimatedRankNumber: 50 + i, ppScore: seat.team === 2 ? 3000 + i * 10 : 2600 + i * 10 },
      aggregate: { totalMatches: 300, winRate: seat.team === 2 ? 55 : 48 },
      heroes: { [String(seat.hero)]: { matches: 30, wins: 15 } },
    };
  });
  accounts[String(LOCAL_ACCOUNT)] = STRONG;
  return accounts;
}

const matchPlayers = (overrides: Partial<Record<number, Record<string, unknown>>> = {}) =>
  MATCH_SEATS.map((seat) => livePlayer({ ...seat, ...(overrides[seat.slot] ?? {}) }));

describe("current match page in a match", () => {
  it("scouts both teams: ranks, careers, tags, order by PP and each side's chance", async () => {
    // The answers wait for the loading lines to be counted: on a loaded
    // machine the profiles' settle timer can fire inside the push itself.
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    const backend = new FakeShell();
    answerBackend(backend, matchAccounts());
    for (const cmd of ["quillmarsh_get", "quillmarsh_post"] as const)
      shell.answerMalformed(cmd, async (args: Record<string, unknown> | undefined) => {
        await held;
        return backend.invoke(cmd, args);
      });
    await mountPage();
    await push(liveSnapshot(matchPlayers()));
    expect(screen.getByRole("heading", { name: "Current Match" })).toBeTruthy();
    expect(document.querySelectorAll(".lobby-row__career .career-line__loading").length).toBe(12);
    release();
    await settle();
    const paths = backendPaths(shell);
    expect(paths.filter((p) => p === "/profile/batch-profiles")).toHaveLength(1);
    expect(paths.filter((p) => p === "/profile/aggregate-stats/batch-aggregate-stats")).toHaveLength(1);
    expect(paths.filter((p) => p.startsWith("/profile/hero-performances/"))).toHaveLength(12);

    const amber = document.querySelector(".lobby-team--amber") as HTMLElement;
    const sapphire = document.querySelector(".lobby-team--sapphire") as HTMLElement;
    expect(texts(".lobby-row .lobby-row__career .career-line__name", amber)).toEqual([
      "Backend Ann",
      "Fay online",
      "Eli online",
      "Dax online",
      "Cy online",
      "Bea online",
    ]);
    const ann = amber.querySelector('.lobby-row[data-slot="0"]') as HTMLElement;
    expect(ann.classList.contains("lobby-row--local")).toBe(true);
    expect(texts(".player-tag__label", ann)).toEqual(SAMPLE_TAGS.slice(0, 1).concat(["High KDA"]));
    expect(texts(".hero-line .career-line__value", ann)).toEqual(["340", "58%"]);
    // Win rates 55.2 against 48 (0.667 at 7.2 points) and PP 3492 against
    // 2685 (0.637 at 8.1 hundreds): both parts, 65% for Amber.
    const chip = amber.querySelector(".win-chance") as HTMLElement;
    expect(chip.textContent).toContain("Avg WR + PP win chance");
    expect(texts(".win-chance__value")).toEqual(["65%", "35%"]);
    expect(sapphire.querySelector(".win-chance--underdog")).not.toBeNull();
    // The tooltip opens on keyboard focus.
    await act(async () => fireEvent.focus(chip.parentElement as HTMLElement));
    expect(screen.getByRole("tooltip").textContent).toContain("Averages two predictions");
  });

  it("opens a player's profile from the row, by click and by key; an id that is no Steam id reaches nothing", async () => {
    answerBackend(shell, matchAccounts());
    shell.answer("open_external", null);
    await mountPage();
    await push(liveSnapshot(matchPlayers({ 11: { steam_id: "12/../../x", name: "<img src=x onerror=alert(1)>" } })));
    await settle();
    const bea = document.querySelector('.lobby-row[data-slot="1"]') as HTMLElement;
    expect(bea.getAttribute("role")).toBe("button");
    expect(bea.title).toBe("Open Bea online's Quillmarsh profile");
    fireEvent.click(bea);
    fireEvent.keyDown(document.querySelector('.lobby-row[data-slot="6"]') as HTMLElement, { key: "Enter" });
    fireEvent.keyDown(document.querySelector('.lobby-row[data-slot="7"]') as HTMLElement, { key: " " });
    expect(shell.calls.filter((c) => c.cmd === "open_external").map((c) => c.args?.url)).toEqual([
      "https://site.test/profile/1003",
      "https://site.test/profile/1008",
      "https://site.test/profile/1009",
    ]);
    const odd = document.querySelector('.lobby-row[data-slot="11"]') as HTMLElement;
    expect(odd.getAttribute("role")).toBeNull();
    expect(odd.textContent).toContain("<img src=x onerror=alert(1)>");
    expect(odd.querySelector("img[src=x]")).toBeNull();
    const oddPaths = backendPaths(shell).filter(
      (p) => p !== "/expected-performance" && !/^\/profile\/[a-z-/]*(\d+)?(\/concise\?offset=\d+&limit=\d+&gameMode=\d+)?$/.test(p),
    );
    expect(oddPaths).toEqual([]);
    expect(shell.calls.some((c) => JSON.stringify(c.args).includes(".."))).toBe(false);
  });

  it("hides heroes in a ranked hero selection and shows them once the match is under way", async () => {
    answerBackend(shell, matchAccounts());
    await mountPage();
    const hidden = matchPlayers(Object.fromEntries(MATCH_SEATS.map((s) => [s.slot, { hero_id: 0, display_hero_id: 0 }])));
    await push(liveSnapshot(hidden, { phase: "HeroSelection", matchMode: "Ranked" }));
    await settle();
    expect(document.querySelectorAll('.lobby-row__hero[title="Hero hidden until the match starts"]')).toHaveLength(12);
    expect(texts(".hero-line .career-line__empty")).toEqual(new Array(12).fill("Shown when the match starts"));
    await push(liveSnapshot(matchPlayers(), { phase: "GameInProgress", matchMode: "Ranked" }));
    await settle();
    expect(document.querySelectorAll('.lobby-row__hero[title="Hero hidden until the match starts"]')).toHaveLength(0);
    expect(texts(".hero-line .career-line__label")).toContain("Played");
  });

  it("shows a player without a hero yet in words: no dangling \"on\", no empty picture frame", async () => {
    answerBackend(shell, matchAccounts());
    await mountPage();
    const slot = MATCH_SEATS[1].slot;
    await push(liveSnapshot(matchPlayers({ [slot]: { hero_id: 0, display_hero_id: 0 } }), { phase: "GameInProgress", matchMode: "Unranked" }));
    await settle();
    const row = document.querySelector(`.lobby-row[data-slot="${slot}"]`) as HTMLElement;
    const line = row.querySelector(".lobby-row__hero-line") as HTMLElement;
    expect(line.querySelector(".career-line__name")?.textContent).toBe("no hero yet");
    expect(line.querySelector(".career-line__empty")?.textContent).toBe("Shown once a hero is picked");
    expect([...row.querySelectorAll(".hero-picture")].map((picture) => picture.textContent)).toEqual(["No hero"]);
    const other = document.querySelector(`.lobby-row[data-slot="${MATCH_SEATS[0].slot}"] .lobby-row__hero-line`) as HTMLElement;
    expect(other.querySelector(".hero-line__name")?.textContent).toMatch(/on/);
  });

  it("draws no chance for even sides, and waits for players on an empty side", async () => {
    const accounts: Record<string, AccountData> = {};
    for (const seat of MATCH_SEATS) accounts[String(seat.account)] = { aggregate: { totalMatches: 100, winRate: 50 }, profile: { ppScore: 2000 } };
    answerBackend(shell, accounts);
    await mountPage();
    await push(liveSnapshot(matchPlayers()));
    await settle();
    expect(document.querySelector(".win-chance")).toBeNull();
    await push(liveSnapshot(matchPlayers().filter((p) => p.team === 2)));
    expect((document.querySelector(".lobby-team--sapphire") as HTMLElement).textContent).toContain("Waiting for players...");
  });

  it("commits the team sections once over 30 snapshots that change only counters and the clock", async () => {
    answerBackend(shell, matchAccounts());
    await mountPage();
    await push(liveSnapshot(matchPlayers()));
    await settle();
    let commits = 0;
    lobbyProfiler.onRender = () => (commits += 1);
    for (let i = 1; i <= 30; i += 1) {
      const counters = Object.fromEntries(MATCH_SEATS.map((s) => [s.slot, { kills: i, deaths: i % 3, net_worth: 1000 * i, hero_damage: 50 * i }]));
      await push(liveSnapshot(matchPlayers(counters), { clock: 600 + i }));
    }
    expect(commits).toBe(0);
    // A hero change is composition: one commit.
    await push(liveSnapshot(matchPlayers({ 3: { hero_id: 58, display_hero_id: 58 } }), { clock: 700 }));
    expect(commits).toBe(1);
  });
});

function ProfilesProbe({ rows, onProfiles }: { rows: LobbyRow[]; onProfiles: (value: LobbyProfiles) => void }) {
  onProfiles(usePlayerProfiles(rows));
  return null;
}

describe("current match page without the network", () => {
  const REFUSED = "error sending request for url (http://127.0.0.1:9/api/profile/batch-profiles): Connection refused";

  // The backend of answerBackend() behind a switch: while down, every read
  // is refused as a closed port refuses it.
  function switchableBackend() {
    const up = new FakeShell();
    answerBackend(up, matchAccounts());
    const state = { down: true };
    for (const cmd of ["quillmarsh_get", "quillmarsh_post"] as const)
      shell.answer(cmd, (args: Record<string, unknown> | undefined) =>
        state.down ? Promise.reject(REFUSED) : (up.invoke(cmd, args) as Promise<string>),
      );
    return state;
  }

  it("shows every player by name at once, says once what it cannot show, and fills in when the backend answers again", async () => {
    connectionStore.reset();
    const backend = switchableBackend();
    shell.answer("auth_status", { isAuthenticated: false });
    // Nothing stored: the catalogue is fetched, and cannot be.
    shell.answer("app_setting_get", () => null);
    renderPage();
    await act(flush);
    await push(liveSnapshot(matchPlayers()));
    // Before any answer, and whatever the game data does: both teams, by name.
    const names = () => texts(".lobby-team .lobby-row .lobby-row__career .career-line__name").sort();
    expect(names()).toEqual(MATCH_SEATS.map((seat) => seat.name).sort());
    // Still being read is not unranked either.
    expect(document.querySelector(".lobby-teams")?.textContent).not.toMatch(/Unranked|No PP|No data on this hero/);
    expect(document.querySelectorAll(".lobby-row .rank-pending")).toHaveLength(24);
    await settle();
    await act(flush);

    expect(names()).toEqual(MATCH_SEATS.map((seat) => seat.name).sort());
    expect(screen.queryByText("Error Loading Data")).toBeNull();
    expect(document.querySelectorAll(".lobby-data-notice")).toHaveLength(1);
    expect(screen.getByText(PROFILES_UNREAD_TEXT)).toBeTruthy();
    expect(screen.getByText(GAME_DATA_MISSING_TEXT)).toBeTruthy();
    // A failed read is no rank, no career and no record on the hero.
    const page = document.querySelector(".lobby-teams")?.textContent ?? "";
    for (const falsehood of ["Unranked", "No PP", "No data on this hero", "No career data yet"]) expect(page).not.toContain(falsehood);
    expect(texts(".lobby-row .rank-unavailable")).toHaveLength(24);
    expect(document.querySelectorAll(".win-chance")).toHaveLength(0);
    // The game names the heroes when the catalogue cannot.
    const ann = document.querySelector('.lobby-row[data-slot="0"]') as HTMLElement;
    expect(ann.querySelector(".lobby-row__hero .hero-picture-named")?.textContent).toBe("Hero 1");
    expect(connectionStore.current().backend.state).toBe("unreachable");

    // The backend comes back; the page's own retry finds it.
    backend.down = false;
    await settle(RETRY_FIRST_MS + 100);
    await settle(50);
    expect(connectionStore.current().backend.state).toBe("reachable");
    expect(screen.queryByText(PROFILES_UNREAD_TEXT)).toBeNull();
    expect(texts(".lobby-team--amber .lobby-row .lobby-row__career .career-line__name")).toContain("Backend Ann");
    expect(document.querySelectorAll(".lobby-row .rank-unavailable")).toHaveLength(0);
    expect(texts(".win-chance__value")).toEqual(["65%", "35%"]);
    // The streaks that could not be read are read again too.
    expect(document.querySelector(".lobby-teams")?.textContent).toContain("5W streak");
  }, 20000);
});

describe("player profiles of the lobby", () => {
  const rowsOf = (seats: typeof MATCH_SEATS) => lobbyRosterOf(seats.map(livePlayer)).players;

  it("wait 400 ms for the set to settle, batch once, add hero records, and drop an overtaken load", async () => {
    let releases: Array<() => void> = [];
    answerBackend(shell, matchAccounts(), { hold: () => new Promise<void>((resolve) => releases.push(resolve)) });
    let seen: LobbyProfiles = { profiles: {}, loading: new Set(), unread: new Set() };
    const view = render(<ProfilesProbe rows={rowsOf(MATCH_SEATS.slice(0, 2))} onProfiles={(v) => (seen = v)} />);
    await settle(300);
    expect(backendPaths(shell)).toEqual([]);
    expect([...seen.loading].sort()).toEqual(["1002", "1003"]);
    // A change within the wait restarts it.
    view.rerender(<ProfilesProbe rows={rowsOf(MATCH_SEATS.slice(0, 3))} onProfiles={(v) => (seen = v)} />);
    await settle(300);
    expect(backendPaths(shell)).toEqual([]);
    await settle(200);
    expect(backendPaths(shell).sort()).toEqual(["/profile/aggregate-stats/batch-aggregate-stats", "/profile/batch-profiles"]);
    expect(shell.calls.find((c) => c.args?.path === "/profile/batch-profiles")?.args?.body).toEqual([1002, 1003, 1004]);

    // Overtaken while the batch is out: its answer is dropped.
    const overtaken = releases;
    releases = [];
    view.rerender(<ProfilesProbe rows={rowsOf(MATCH_SEATS.slice(1, 2))} onProfiles={(v) => (seen = v)} />);
    await act(async () => overtaken.forEach((release) => release()));
    await settle(10);
    expect(seen.profiles).toEqual({});
    await settle(PROFILE_SETTLE_MS);
    await act(async () => releases.forEach((release) => release()));
    await settle(10);
    expect(Object.keys(seen.profiles)).toEqual(["1003"]);
    expect(seen.profiles["1003"]).toMatchObject({ name: "Bea online", heroId: 2, heroMatches: 30, heroWinRate: "50.00" });
    expect(seen.loading.size).toBe(0);
  });
});

describe("your form", () => {
  const day = 86400000;
  const now = Date.now();
  const record = (matchId: string, fields: Partial<MatchRecord>): MatchRecord => ({
    matchId,
    status: "available",
    playedAt: now - 1000,
    localPlayerAccountId: String(LOCAL_ACCOUNT),
    gameMode: 1,
    matchMode: 1,
    matchDuration: 1800,
    summary: { teamId: 2 },
    ...fields,
  });

  it("strips the newest ten per mode, oldest to newest, with record and streak, and sums today", async () => {
    answerBackend(shell, { [String(LOCAL_ACCOUNT)]: STRONG });
    shell.answer("match_history_list_played", [
      record("1", { matchMode: 4, amberHandWon: true, playedAt: now - 1000 }),
      record("2", { matchMode: 8, amberHandWon: true, playedAt: now - 2000, summary: { teamId: 3 } }),
      record("3", { matchMode: 4, amberHandWon: true, playedAt: now - 3000 }),
      record("4", { matchMode: 4, amberHandWon: true, playedAt: now - 4000 }),
      record("5", { matchMode: 4, playedAt: now - 5000, status: "played" }),
      record("6", { gameMode: 4, status: "played", brawlScore: { mine: 3, theirs: 2 }, playedAt: now - 6000 }),
      record("7", { amberHandWon: false, playedAt: now - 2 * day }),
      record("8", { localPlayerAccountId: "999", playedAt: now - 1500 }),
    ]);
    await mountWithProviders(shell, <YourFormPanel localSteamId={steamOf(LOCAL_ACCOUNT)} />);
    await settle(10);
    const mode = (id: string) => document.querySelector(`.form-mode[data-mode="${id}"]`) as HTMLElement;
    // Newest first: W, L, W, W, pending → oldest to newest on the strip.
    expect(mode("ranked").querySelector(".form-mode__record")?.textContent).toBe("3W / 1L");
    expect(mode("ranked").querySelector(".form-mode__streak")).toBeNull();
    const dots = Array.from(mode("ranked").querySelectorAll(".form-dot")).map((d) => d.className.replace("form-dot form-dot--", ""));
    expect(dots).toEqual([...new Array(5).fill("empty"), "pending", "win", "win", "loss", "win"]);
    expect(mode("ranked").querySelector(".form-strip")?.getAttribute("aria-label")).toBe("Last 5 ranked results, oldest to newest");
    expect(mode("brawl").querySelector(".form-mode__record")?.textContent).toBe("1W / 0L");
    expect(mode("standard").querySelector(".form-mode__record")?.textContent).toBe("0W / 1L");
    expect(texts(".today-tile__value")).toEqual(["6", "4-1", "3h 0m"]);
    expect(screen.getByText("Backend Ann")).toBeTruthy();
  });

  it("shows the streak from two, passing over pending results", async () => {
    answerBackend(shell, {});
    shell.answer("match_history_list_played", [
      record("1", { status: "played", playedAt: now - 10 * day }),
      record("2", { amberHandWon: false, playedAt: now - 11 * day }),
      record("3", { amberHandWon: false, playedAt: now - 12 * day }),
      record("4", { amberHandWon: true, playedAt: now - 13 * day }),
    ]);
    await mountWithProviders(shell, <YourFormPanel localSteamId={steamOf(LOCAL_ACCOUNT)} />);
    await settle(10);
    expect(document.querySelector('.form-mode[data-mode="standard"] .form-mode__streak')?.textContent).toBe("2L streak");
    expect(document.querySelector('.form-mode[data-mode="brawl"] .form-strip')?.getAttribute("title")).toBe("No Street Brawl matches yet");
  });

  it("says its stats could not be read, with dashes for ranks, and reads them again when the backend answers", async () => {
    connectionStore.reset();
    const up = new FakeShell();
    answerBackend(up, { [String(LOCAL_ACCOUNT)]: STRONG });
    let down = true;
    shell.answer("quillmarsh_get", (args: Record<string, unknown> | undefined) =>
      down ? Promise.reject("error sending request: Connection refused") : (up.invoke("quillmarsh_get", args) as Promise<string>),
    );
    shell.answer("match_history_list_played", []);
    await mountWithProviders(shell, <YourFormPanel localSteamId={steamOf(LOCAL_ACCOUNT)} />);
    await settle(10);
    expect(screen.getByText(OWN_STATS_UNREAD)).toBeTruthy();
    expect(screen.queryByText("No career data yet")).toBeNull();
    expect(document.querySelectorAll(".your-form .rank-unavailable")).toHaveLength(2);
    expect(document.querySelector(".your-form")?.textContent).not.toContain("Unranked");
    down = false;
    // Any other read that reaches the backend brings the panel's back.
    await act(async () => connectionStore.report("backend", { kind: "reachable" }));
    await settle(10);
    expect(screen.queryByText(OWN_STATS_UNREAD)).toBeNull();
    expect(screen.getByText("Backend Ann")).toBeTruthy();
    expect(document.querySelectorAll(".your-form .rank-unavailable")).toHaveLength(0);
  });

  it("with no matches: the empty text and today's zero tiles; without an account, how to get one", async () => {
    answerBackend(shell, {});
    shell.answer("match_history_list_played", []);
    await mountWithProviders(shell, <YourFormPanel localSteamId={null} />, { signedIn: true });
    await settle(10);
    expect(screen.getByText(/No matches recorded yet\./)).toBeTruthy();
    expect(texts(".today-tile__value")).toEqual(["0", "0-0", "0m"]);
    expect(texts(".today-tile__label")).toEqual(["Games", "W-L", "Played"]);
    expect(screen.getByText("No career data yet")).toBeTruthy();
    cleanup();
    await mountWithProviders(shell, <YourFormPanel localSteamId={null} />);
    await settle(10);
    expect(screen.getByText("Sign in or launch Deadlock to see your stats")).toBeTruthy();
  });
});
