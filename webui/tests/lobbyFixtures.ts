// Live snapshots and backend answers for the current match page's tests: a
// match of named players on both sides, and a fake backend that answers
// the player data service's paths from a table of accounts.
import type { LivePlayer, LiveSnapshot } from "../src/services/types";
import type { FakeShell } from "./fakeShell";
import { matchStateOf, playerOf, snapshotOf } from "./fixtures/liveRecords";

export const steamOf = (account: number) => String(76561197960265728n + BigInt(account));

export interface SeatSpec {
  slot: number;
  team: 2 | 3;
  account: number | null;
  name: string;
  hero?: number;
  local?: boolean;
  [field: string]: unknown;
}

export function livePlayer({ slot, team, account, name, hero = 0, local = false, ...rest }: SeatSpec): LivePlayer {
  return playerOf({
    slot,
    team,
    team_name: team === 2 ? "Hidden King" : "Archmother",
    is_local: local,
    hero_id: hero,
    display_hero_id: hero,
    hero_name: hero ? `Hero ${hero}` : "",
    name,
    steam_id: account === null ? "" : steamOf(account),
    kills: 0,
    deaths: 0,
    assists: 0,
    net_worth: 0,
    ...rest,
  });
}

let seq = 0;

export function liveSnapshot(
  players: LivePlayer[],
  state: { phase?: string; gameMode?: string; matchMode?: string; matchId?: string; clock?: number; paused?: boolean } = {},
): LiveSnapshot {
  seq += 1;
  return snapshotOf({
    seq,
    v: 1,
    attached: true,
    in_match: true,
    note: "",
    spectating: false,
    match_state: matchStateOf({
      game_phase: state.phase ?? "GameInProgress",
      game_mode: state.gameMode ?? "Normal",
      match_mode: state.matchMode ?? "Unranked",
      match_id: state.matchId ?? "38414171",
      clock: state.clock ?? 600,
      paused: state.paused ?? false,
    }),
    players,
  });
}

// The hideout: GameInProgress with no match and no modes.
export const hideout = (players: LivePlayer[]) => liveSnapshot(players, { gameMode: "", matchMode: "", matchId: "0" });

export const LOCAL_ACCOUNT = 1002;

// Six a side; the local player on Amber.
export const MATCH_SEATS: SeatSpec[] = [
  { slot: 0, team: 2, account: LOCAL_ACCOUNT, name: "Ann", hero: 1, local: true },
  { slot: 1, team: 2, account: 1003, name: "Bea", hero: 2 },
  { slot: 2, team: 2, account: 1004, name: "Cy", hero: 6 },
  { slot: 3, team: 2, account: 1005, name: "Dax", hero: 15 },
  { slot: 4, team: 2, account: 1006, name: "Eli", hero: 17 },
  { slot: 5, team: 2, account: 1007, name: "Fay", hero: 20 },
  { slot: 6, team: 3, account: 1008, name: "Gus", hero: 58 },
  { slot: 7, team: 3, account: 1009, name: "Hal", hero: 1 },
  { slot: 8, team: 3, account: 1010, name: "Ivy", hero: 2 },
  { slot: 9, team: 3, account: 1011, name: "Jo", hero: 6 },
  { slot: 10, team: 3, account: 1012, name: "Kai", hero: 15 },
  { slot: 11, team: 3, account: 1013, name: "Lu", hero: 17 },
];

export interface AccountData {
  profile?: Record<string, unknown>;
  aggregate?: Record<string, unknown>;
  heroes?: Record<string, { matches: number; wins: number; estimatedRankNumber?: number; calibrationMatches?: number }>;
  // Newest first: "W" and "L".
  recent?: string;
}

// Answers quillmarsh_get and quillmarsh_post as the backend would for the
// accounts given; `hold`, when set, is awaited before a batch answers.
export function answerBackend(shell: FakeShell, accounts: Record<string, AccountData>, options: { hold?: () => Promise<void> } = {}) {
  const batch = async (path: string, body: unknown) => {
    if (options.hold) await options.hold();
    const ids = Array.isArray(body) ? body.map(String) : [];
    if (path === "/profile/batch-profiles")
      return JSON.stringify(ids.flatMap((id) => (accounts[id]?.profile ? [{ accountId: Number(id), ...accounts[id].profile }] : [])));
    if (path === "/profile/aggregate-stats/batch-aggregate-stats")
      return JSON.stringify(ids.flatMap((id) => (accounts[id]?.aggregate ? [{ accountId: id, ...accounts[id].aggregate }] : [])));
    return "";
  };
  shell.answer("quillmarsh_post", (args: Record<string, unknown> | undefined) => batch(String(args?.path), args?.body));
  shell.answer("quillmarsh_get", (args: Record<string, unknown> | undefined) => {
    const path = String(args?.path);
    const single = /^\/profile\/(steam-profile-with-rank|aggregate-stats)\/(\d+)$/.exec(path);
    if (single) {
      const data = accounts[single[2]]?.[single[1] === "aggregate-stats" ? "aggregate" : "profile"];
      return data ? JSON.stringify(data) : Promise.reject(`HTTP 404: ${path}`);
    }
    const hero = /^\/profile\/hero-performances\/(\d+)$/.exec(path);
    if (hero) return JSON.stringify({ heroPerformances: accounts[hero[1]]?.heroes ?? {} });
    const concise = /^\/profile\/data\/matches\/(\d+)\/concise/.exec(path);
    if (concise) {
      const recent = accounts[concise[1]]?.recent ?? "";
      return JSON.stringify({
        totalMatches: recent.length,
        matchHistory: [...recent].map((c, i) => ({ match_result: c === "W" ? 0 : 1, player_team: 0, start_time: 1_700_000_000 - i * 3600 })),
      });
    }
    return Promise.reject(`HTTP 404: ${path}`);
  });
}

export const backendPaths = (shell: FakeShell) =>
  shell.calls.filter((c) => c.cmd === "quillmarsh_get" || c.cmd === "quillmarsh_post").map((c) => String(c.args?.path));
