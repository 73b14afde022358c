// The current match page's view of the live snapshot: the players list
// (one entry a Steam id, the local player under its own), the roster by
// slot, the match's facts and flags, the two sides, and the keys the page
// redraws by. Rebuilt from every snapshot; cheap.
import { accountIdFromSteamId } from "../../services/matches";
import type { LiveMatchState, LivePlayer, PlayerData } from "../../services/types";

export interface LobbyRow {
  player_name: string;
  steam_id: string | null;
  team_name: string;
  slot: number;
  is_local: boolean;
  // The hero shown (`display_hero_id` when present); null for none.
  hero_id: number | null;
  // Only when the shown hero is the real one.
  hero_name: string;
  kills: number;
  deaths: number;
  assist: number;
  hero_damage: number;
  object_damage: number;
  souls: number;
}

export interface LobbyRoster {
  players: LobbyRow[];
  bySlot: ReadonlyMap<number, LobbyRow>;
  localSteamId: string | null;
}

const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const heroOf = (value: unknown): number | null =>
  typeof value === "number" && Number.isInteger(value) && value > 0 ? value : null;

export function lobbyRowOf(player: LivePlayer): LobbyRow {
  const shown = player.display_hero_id !== undefined && player.display_hero_id !== null ? player.display_hero_id : player.hero_id;
  const steam = text(player.steam_id);
  return {
    player_name: text(player.name),
    steam_id: steam === "" ? null : steam,
    team_name: text(player.team_name),
    slot: count(player.slot),
    is_local: player.is_local === true,
    hero_id: heroOf(shown),
    hero_name: shown === player.hero_id ? text(player.hero_name) : "",
    kills: count(player.kills),
    deaths: count(player.deaths),
    assist: count(player.assists),
    hero_damage: count(player.hero_damage),
    object_damage: count(player.object_damage),
    souls: count(player.net_worth),
  };
}

export function lobbyRosterOf(players: readonly LivePlayer[]): LobbyRoster {
  const byKey = new Map<string, LobbyRow>();
  const bySlot = new Map<number, LobbyRow>();
  for (const player of players) {
    if (typeof player !== "object" || player === null) continue;
    const row = lobbyRowOf(player);
    if (row.steam_id !== null || row.is_local) {
      const key = row.is_local ? "local" : `steam:${row.steam_id}`;
      const held = byKey.get(key);
      if (!held || (held.hero_id === null && row.hero_id !== null)) byKey.set(key, row);
    }
    if (typeof player.slot === "number" && player.slot >= 0) bySlot.set(player.slot, row);
  }
  const list = [...byKey.values()];
  return { players: list, bySlot, localSteamId: list.find((row) => row.is_local)?.steam_id ?? null };
}

// ---- accounts --------------------------------------------------------------------

const ACCOUNT_MAX = 4294967295;

// The 32-bit account of a 64-bit Steam id from game memory, as digits; a
// value that converts to anything else (a negative or too large number, a
// text that is no id) is no account, so it never reaches a path or a link.
export function accountOfSteamId(steamId: unknown): string | null {
  const account = accountIdFromSteamId(steamId);
  if (account === null || !/^\d+$/.test(account) || account === "0" || Number(account) > ACCOUNT_MAX) return null;
  return account;
}

// ---- the match -------------------------------------------------------------------

export interface MatchFacts {
  phase: string | null;
  gameMode: string | null;
  matchMode: string | null;
  clock: number | null;
  paused: boolean;
  streetBrawl: boolean;
  // Both modes valid.
  inGame: boolean;
  // A ranked lobby before the match shows no heroes.
  heroesHidden: boolean;
}

const validMode = (value: string | null): boolean => {
  if (value === null) return false;
  const lower = value.toLowerCase();
  return lower !== "" && lower !== "none" && lower !== "invalid";
};

const HIDDEN_MODES = ["ranked", "newplayerplacement"];
const REVEALED_PHASES = ["GameInProgress", "PostGame", "PostGame_PlayOfTheGame", "Abandoned"];

export function matchFactsOf(state: LiveMatchState | null | undefined): MatchFacts {
  const textOrNull = (value: unknown) => (typeof value === "string" ? value : null);
  const phase = textOrNull(state?.game_phase);
  const gameMode = textOrNull(state?.game_mode);
  const matchMode = textOrNull(state?.match_mode);
  return {
    phase,
    gameMode,
    matchMode,
    clock: typeof state?.clock === "number" && Number.isFinite(state.clock) ? state.clock : null,
    paused: state?.paused === true,
    streetBrawl: (gameMode ?? "").toLowerCase().includes("brawl"),
    inGame: validMode(gameMode) && validMode(matchMode),
    heroesHidden: HIDDEN_MODES.includes((matchMode ?? "").toLowerCase()) && !REVEALED_PHASES.includes(phase ?? ""),
  };
}

export const othersPresent = (players: readonly LobbyRow[]): boolean => players.some((row) => !row.is_local);

// ---- sides and keys ------------------------------------------------------------------

export type Side = "amber" | "sapphire";

export function sideOf(teamName: string): Side | null {
  const lower = teamName.toLowerCase();
  if (lower.includes("amber") || lower.includes("hidden")) return "amber";
  if (lower.includes("sapphire") || lower.includes("arch")) return "sapphire";
  return null;
}

export function sideRows(bySlot: ReadonlyMap<number, LobbyRow>, side: Side): LobbyRow[] {
  return [...bySlot.values()].filter((row) => sideOf(row.team_name) === side).sort((a, b) => a.slot - b.slot);
}

// What a side's rows are drawn from: Steam id, hero and name per slot. Live
// counters are left out, so the rows stay as drawn while they change.
export const sideKey = (rows: readonly LobbyRow[]): string =>
  rows.map((r) => [r.slot, r.steam_id ?? "", r.hero_id ?? "", r.player_name, r.team_name].join(":")).join("|");

export function compositionSignature(
  bySlot: ReadonlyMap<number, LobbyRow>,
  profiles: Readonly<Record<string, PlayerData>>,
): string {
  return [...bySlot.keys()]
    .sort((a, b) => a - b)
    .map((slot) => {
      const row = bySlot.get(slot) as LobbyRow;
      const account = accountOfSteamId(row.steam_id);
      const profile = account ? profiles[account] : undefined;
      return [slot, row.steam_id ?? "", row.team_name, row.hero_id ?? "", profile?.estimatedRankNumber ?? "", profile?.ppScore ?? ""].join(":");
    })
    .join("|");
}
