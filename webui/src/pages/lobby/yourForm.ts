// The local player's own form from the local match records: each match's
// result, the newest ten per game mode with the record and the streak, and
// today's games, results and time played.
import { localMidnight } from "../../services/matches";
import type { MatchRecord } from "../../services/types";

export type MatchResult = "win" | "loss" | "pending";

const AMBER = 2;
const SAPPHIRE = 3;
const STREET_BRAWL = 4;
const RANKED_MATCH_MODES = [4, 8];
export const FORM_MATCHES = 10;

export function matchResult(record: MatchRecord): MatchResult {
  const score = record.brawlScore;
  if (record.status !== "available" && score && typeof score.mine === "number" && typeof score.theirs === "number")
    return score.mine > score.theirs ? "win" : "loss";
  const team = record.summary?.teamId;
  if ((team === AMBER || team === SAPPHIRE) && typeof record.amberHandWon === "boolean")
    return (team === AMBER) === record.amberHandWon ? "win" : "loss";
  return "pending";
}

export const playedTime = (record: MatchRecord): number =>
  typeof record.playedAt === "number" ? record.playedAt : typeof record.storedAt === "number" ? record.storedAt : 0;

export const newestFirst = (records: readonly MatchRecord[]): MatchRecord[] =>
  [...records].sort((a, b) => playedTime(b) - playedTime(a));

export interface FormMode {
  id: "ranked" | "standard" | "brawl";
  label: string;
  noun: string;
  includes: (record: MatchRecord) => boolean;
}

export const FORM_MODES: readonly FormMode[] = [
  {
    id: "ranked",
    label: "Ranked",
    noun: "ranked",
    includes: (r) => r.gameMode !== STREET_BRAWL && RANKED_MATCH_MODES.includes(r.matchMode ?? -1),
  },
  {
    id: "standard",
    label: "Standard",
    noun: "standard",
    includes: (r) => r.gameMode !== STREET_BRAWL && !RANKED_MATCH_MODES.includes(r.matchMode ?? -1),
  },
  { id: "brawl", label: "Brawl", noun: "Street Brawl", includes: (r) => r.gameMode === STREET_BRAWL },
];

export interface ModeForm {
  mode: FormMode;
  // Newest first.
  results: MatchResult[];
  wins: number;
  losses: number;
  streak: { result: "win" | "loss"; n: number } | null;
}

// The first decided result and how many decided results in a row equal it;
// pending ones are passed over.
export function streakOf(results: readonly MatchResult[]): ModeForm["streak"] {
  let first: "win" | "loss" | null = null;
  let n = 0;
  for (const result of results) {
    if (result === "pending") continue;
    if (first === null) first = result;
    if (result !== first) break;
    n += 1;
  }
  return first === null ? null : { result: first, n };
}

export function modeForms(newest: readonly MatchRecord[]): ModeForm[] {
  return FORM_MODES.map((mode) => {
    const results = newest.filter(mode.includes).slice(0, FORM_MATCHES).map(matchResult);
    return {
      mode,
      results,
      wins: results.filter((r) => r === "win").length,
      losses: results.filter((r) => r === "loss").length,
      streak: streakOf(results),
    };
  });
}

export interface Today {
  games: number;
  wins: number;
  losses: number;
  seconds: number;
}

export function todayOf(records: readonly MatchRecord[], now: Date = new Date()): Today {
  const since = localMidnight(now);
  const today = records.filter((r) => playedTime(r) >= since && playedTime(r) > 0);
  const results = today.map(matchResult);
  return {
    games: today.length,
    wins: results.filter((r) => r === "win").length,
    losses: results.filter((r) => r === "loss").length,
    seconds: today.reduce((sum, r) => sum + (typeof r.matchDuration === "number" ? r.matchDuration : 0), 0),
  };
}

// "{h}h {m}m" from an hour up, else "{m}m"; whole minutes, rounded down.
export function timePlayedText(seconds: number): string {
  const minutes = Math.floor(Math.max(0, seconds) / 60);
  return minutes >= 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes}m`;
}
