// Short verdicts on a player from their career and recent results (win and
// loss streaks, "Smurf?", "One-trick", ...), the colour of a win rate, and
// each team's predicted chance to win from its average win rate, PP or
// rank badge. Every threshold is in INSIGHT_THRESHOLDS.
//
//   computePlayerTags(profile, heroId, recent) → PlayerTag[] (sorted)
//   winRateColor(percent)                        → "#rrggbb" | null
//   teamAverages(slots, bySlot, profiles)        → { avgPp, avgRank, avgWinRate }
//   winChance(a, b)                              → { probability (of a), source }
import { indexToRank, isRanked, rankToIndex } from "../../services/ranks";
import type { PlayerData, RecentResult } from "../../services/types";
import { accountOfSteamId } from "./roster";

export const INSIGHT_THRESHOLDS = {
  STREAK_MIN: 3,
  MIN_MATCHES: 25,
  SMURF_WIN_RATE: 62,
  SMURF_MAX_MATCHES: 200,
  SMURF_MIN_RANK: 71,
  ONE_TRICK_SHARE: 0.55,
  ONE_TRICK_MIN_MATCHES: 40,
  OFF_HERO_MAX_HERO_MATCHES: 8,
  VARIED_POOL_MAX_SHARE: 0.25,
  HIGH_KDA: 4.5,
  FEEDER_AVG_DEATHS: 9.5,
  HIGH_ACCURACY: 60,
  HIGH_KILL_PARTICIPATION: 65,
  PLAYSTYLE_DOMINANT: 0.7,
  FORM_MIN_RECENT: 10,
  FORM_DELTA: 12,
  VETERAN_MIN_MATCHES: 3000,
  NEW_MAX_MATCHES: 50,
  CALIBRATING_MAX_MATCHES: 50,
} as const;

const T = INSIGHT_THRESHOLDS;

export type TagTone = "win" | "loss" | "strong" | "weak" | "alert" | "neutral";

export interface PlayerTag {
  id: string;
  label: string;
  tone: TagTone;
  priority: number;
  // A name of the interface's icon set.
  icon: string;
  title: string;
}

// How many results the recent form looks at.
const FORM_WINDOW = 15;

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

// Fractions up to 1 are read as percentages.
const percent = (value: number | null | undefined): number | null =>
  isNumber(value) ? (value <= 1 ? value * 100 : value) : null;

const playstyle = (scores: Record<string, number> | null, name: string): number => {
  const value = scores?.[name];
  return isNumber(value) ? value : 0;
};

function streakOf(recent: readonly RecentResult[] | null | undefined): { win: boolean; n: number } | null {
  if (!recent || recent.length === 0 || typeof recent[0].win !== "boolean") return null;
  const win = recent[0].win;
  let n = 0;
  for (const result of recent) {
    if (result.win !== win) break;
    n += 1;
  }
  return n >= T.STREAK_MIN ? { win, n } : null;
}

export function computePlayerTags(
  profile: PlayerData | null | undefined,
  heroId: number | null | undefined,
  recent: readonly RecentResult[] | null | undefined,
): PlayerTag[] {
  if (!profile) return [];
  const tags: PlayerTag[] = [];
  const add = (tag: PlayerTag) => tags.push(tag);
  const m = profile.totalMatches ?? 0;
  const experienced = m >= T.MIN_MATCHES;

  const streak = streakOf(recent);
  if (streak?.win)
    add({ id: "streak-win", label: `${streak.n}W streak`, tone: "win", priority: 1, icon: "flame", title: `On a ${streak.n}-game win streak` });
  else if (streak)
    add({ id: "streak-loss", label: `${streak.n}L streak`, tone: "loss", priority: 1, icon: "snowflake", title: `On a ${streak.n}-game loss streak` });

  if (!streak && recent && recent.length >= T.FORM_MIN_RECENT && isNumber(profile.winRate)) {
    const lately = recent.slice(0, FORM_WINDOW);
    const rate = (lately.filter((r) => r.win === true).length / lately.length) * 100;
    const form = rate - profile.winRate;
    const title = `${Math.round(rate)}% win rate lately vs ${Math.round(profile.winRate)}% career`;
    if (form >= T.FORM_DELTA) add({ id: "in-form", label: "In form", tone: "strong", priority: 4, icon: "trending-up", title });
    else if (form <= -T.FORM_DELTA) add({ id: "slumping", label: "Slumping", tone: "weak", priority: 4, icon: "trending-down", title });
  }

  const winRate = profile.winRate;
  if (
    experienced &&
    isNumber(winRate) &&
    winRate >= T.SMURF_WIN_RATE &&
    m <= T.SMURF_MAX_MATCHES &&
    (profile.estimatedRankNumber ?? 0) >= T.SMURF_MIN_RANK
  )
    add({ id: "smurf", label: "Smurf?", tone: "alert", priority: 2, icon: "eye", title: `${Math.round(winRate)}% win rate over only ${m} games` });

  const main = profile.mostPlayedHeroes?.[0];
  if (m >= T.ONE_TRICK_MIN_MATCHES && main && isNumber(main.matches) && main.matches > 0) {
    const share = main.matches / m;
    if (share >= T.ONE_TRICK_SHARE)
      add({ id: "one-trick", label: "One-trick", tone: "strong", priority: 5, icon: "target", title: `${Math.round(share * 100)}% of their games on a single hero` });
    else if (share <= T.VARIED_POOL_MAX_SHARE)
      add({ id: "versatile", label: "Versatile", tone: "neutral", priority: 13, icon: "layers", title: "Plays a wide, varied hero pool" });
  }

  const heroMatches = profile.heroMatches;
  if (
    isNumber(heroId) &&
    isNumber(heroMatches) &&
    experienced &&
    main?.heroId !== heroId &&
    heroMatches <= T.OFF_HERO_MAX_HERO_MATCHES
  )
    add({ id: "off-hero", label: "Off-hero", tone: "weak", priority: 6, icon: "shuffle", title: `Only ${heroMatches} games on this hero — off their mains` });

  if (experienced && isNumber(profile.kdaRatio) && profile.kdaRatio >= T.HIGH_KDA)
    add({ id: "high-kda", label: "High KDA", tone: "strong", priority: 8, icon: "swords", title: `${profile.kdaRatio.toFixed(1)} career average KDA` });
  if (experienced && isNumber(profile.avgDeaths) && profile.avgDeaths >= T.FEEDER_AVG_DEATHS)
    add({ id: "feeder", label: "High deaths", tone: "weak", priority: 9, icon: "skull", title: `${profile.avgDeaths.toFixed(1)} deaths per game on average` });
  const accuracy = percent(profile.accuracyPercentage);
  if (experienced && accuracy !== null && accuracy >= T.HIGH_ACCURACY)
    add({ id: "sharpshooter", label: "Sharpshooter", tone: "strong", priority: 10, icon: "crosshair", title: `${Math.round(accuracy)}% weapon accuracy` });
  const participation = percent(profile.killParticipationPercentage);
  if (experienced && participation !== null && participation >= T.HIGH_KILL_PARTICIPATION)
    add({ id: "playmaker", label: "Playmaker", tone: "strong", priority: 11, icon: "users", title: `In ${Math.round(participation)}% of their team's kills` });

  const calibration = profile.calibrationMatches;
  if (isNumber(calibration) && calibration < T.CALIBRATING_MAX_MATCHES)
    add({ id: "calibrating", label: "Calibrating", tone: "neutral", priority: 12, icon: "gauge", title: `Rank still provisional (${calibration}/50 calibration games)` });

  if (m >= T.VETERAN_MIN_MATCHES)
    add({ id: "veteran", label: "Veteran", tone: "neutral", priority: 14, icon: "medal", title: `${m.toLocaleString()} career matches` });
  else if (m > 0 && m < T.NEW_MAX_MATCHES)
    add({ id: "new-player", label: "New", tone: "neutral", priority: 14, icon: "sprout", title: `Only ${m} career matches` });

  const scores = profile.playstyleScores;
  if (experienced && scores) {
    const dominant = (name: string) => playstyle(scores, name) >= T.PLAYSTYLE_DOMINANT;
    if (dominant("Damage Dealer") || dominant("Early Impact"))
      add({ id: "aggressive", label: "Aggressive", tone: "strong", priority: 15, icon: "zap", title: "Damage- and early-game-focused playstyle" });
    else if (dominant("Farming"))
      add({ id: "farmer", label: "Farmer", tone: "neutral", priority: 16, icon: "coins", title: "Economy- and farm-focused playstyle" });
    else if (dominant("Support"))
      add({ id: "support", label: "Support", tone: "neutral", priority: 16, icon: "heart-pulse", title: "Support-focused playstyle" });
    else if (dominant("Tank"))
      add({ id: "tank", label: "Tank", tone: "neutral", priority: 16, icon: "shield", title: "Durable, front-line playstyle" });
  }

  // Array.prototype.sort is stable: equal priorities keep their order.
  return tags.sort((a, b) => a.priority - b.priority);
}

const WIN_RATE_BANDS: ReadonlyArray<[number, string]> = [
  [70, "#1eea7e"],
  [60, "#3fd97f"],
  [55, "#5fbf6f"],
  [50, "#a5c54e"],
  [45, "#d4b441"],
  [40, "#d8843f"],
  [35, "#d65540"],
  [30, "#e63838"],
];

export function winRateColor(value: unknown): string | null {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  if (!isNumber(n)) return null;
  return WIN_RATE_BANDS.find(([from]) => n >= from)?.[1] ?? "#ff2828";
}

// ---- team averages and the chance to win ----------------------------------------

export interface TeamAverages {
  avgPp: number | null;
  avgRank: number | null;
  avgWinRate: number | null;
}

// A player's win rate counts toward the team's only over this many matches,
// and the team's only with this many such players.
const WIN_RATE_MIN_MATCHES = 20;
const WIN_RATE_MIN_PLAYERS = 4;

const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;

interface SlotRow {
  steam_id: string | null;
}

export function teamAverages(
  slots: readonly number[],
  bySlot: ReadonlyMap<number, SlotRow>,
  profiles: Readonly<Record<string, PlayerData>>,
): TeamAverages {
  const found = slots.flatMap((slot) => {
    const account = accountOfSteamId(bySlot.get(slot)?.steam_id);
    const profile = account ? profiles[account] : undefined;
    return profile ? [profile] : [];
  });
  const pps = found.map((p) => p.ppScore).filter((v): v is number => isNumber(v) && v > 0);
  const ranks = found.map((p) => p.estimatedRankNumber).filter((v): v is number => isRanked(v));
  const winRates = found
    .filter((p) => isNumber(p.winRate) && (p.totalMatches ?? 0) >= WIN_RATE_MIN_MATCHES)
    .map((p) => p.winRate as number);
  return {
    avgPp: pps.length ? Math.round(mean(pps)) : null,
    avgRank: ranks.length ? indexToRank(Math.round(mean(ranks.map(rankToIndex)))) : null,
    avgWinRate: winRates.length >= WIN_RATE_MIN_PLAYERS ? mean(winRates) : null,
  };
}

// The side ahead's chance at whole-number differences from 0.
export const WIN_CHANCE_TABLES = {
  // Positions on the 66-step rank scale.
  rank: [0.5, 0.494, 0.471, 0.502, 0.542, 0.609, 0.643, 0.72, 0.766, 0.8, 0.947],
  // Hundreds of PP.
  pp: [0.523, 0.545, 0.561, 0.563, 0.582, 0.609, 0.612, 0.61, 0.639, 0.611, 0.636, 0.683, 0.65, 0.714, 0.768, 0.813],
  // Percentage points.
  winRate: [0.508, 0.536, 0.572, 0.585, 0.606, 0.629, 0.641, 0.667, 0.666, 0.683, 0.695, 0.73, 0.744, 0.763],
} as const;

export type WinChanceSource = "wr+pp" | "wr" | "pp" | "badge" | "none";

export interface WinChance {
  // Side A's.
  probability: number;
  source: WinChanceSource;
}

export function tableLookup(table: readonly number[], x: number): number {
  const last = table.length - 1;
  if (x >= last) return table[last];
  const low = Math.floor(x);
  const high = Math.ceil(x);
  return table[low] + (table[high] - table[low]) * (x - low);
}

// A tie counts as A ahead.
const forA = (table: readonly number[], a: number, b: number, scale = 1): number => {
  const value = tableLookup(table, Math.abs(a - b) / scale);
  return a >= b ? value : 1 - value;
};

export function winChance(a: TeamAverages, b: TeamAverages): WinChance {
  const parts: number[] = [];
  const hasWr = isNumber(a.avgWinRate) && isNumber(b.avgWinRate);
  const hasPp = isNumber(a.avgPp) && isNumber(b.avgPp);
  if (hasWr) parts.push(forA(WIN_CHANCE_TABLES.winRate, a.avgWinRate as number, b.avgWinRate as number));
  if (hasPp) parts.push(forA(WIN_CHANCE_TABLES.pp, a.avgPp as number, b.avgPp as number, 100));
  if (hasWr && hasPp) return { probability: mean(parts), source: "wr+pp" };
  if (hasWr) return { probability: parts[0], source: "wr" };
  if (hasPp) return { probability: parts[0], source: "pp" };
  if (isNumber(a.avgRank) && isNumber(b.avgRank))
    return { probability: forA(WIN_CHANCE_TABLES.rank, rankToIndex(a.avgRank), rankToIndex(b.avgRank)), source: "badge" };
  return { probability: 0.5, source: "none" };
}

// Chances this close to even are not shown.
export const EVEN_MARGIN = 0.035;
