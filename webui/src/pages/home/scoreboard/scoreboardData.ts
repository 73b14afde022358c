// What the scoreboard pop-out draws, worked out from `MatchCardData` and
// the game data catalogue: which view, the teams, column maxima, totals,
// the basic view's average, and the order a player upgraded abilities in.
import type { Hero, Item } from "../../../services/catalog";
import { averageRank } from "../../../services/ranks";
import type { MatchCardData, ScoreboardPlayer } from "../../../services/matches";

export const AMBER = 2;
export const SAPPHIRE = 3;

// The full scoreboard needs a backend document with MVP scores; anything
// else is drawn in the basic form.
export function isIngestedView(match: MatchCardData): boolean {
  if (match.isIngested !== true || !match.players) return false;
  return Object.values(match.players).some((p) => typeof p.mvpScore === "number");
}

export function scoreboardModeLabel(match: MatchCardData): string {
  if (match.gameMode === 4) return "Street Brawl";
  if (match.matchMode === 4 || match.matchMode === 8) return "Ranked";
  if (match.gameMode === null || match.gameMode === undefined || match.gameMode === 1) return "Standard";
  return "Match";
}

export function teamPlayers(match: MatchCardData, team: number): ScoreboardPlayer[] {
  return match.players ? Object.values(match.players).filter((p) => p.teamId === team) : [];
}

export const isLocalRow = (match: MatchCardData, player: ScoreboardPlayer): boolean =>
  player.isLocalPlayer || (player.accountId !== null && player.accountId === match.localPlayerAccountId);

const n = (value: number | null | undefined): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export const soulsOf = (p: ScoreboardPlayer): number | null => p.lobbyStats.totalSouls ?? p.lobbyStats.souls ?? null;

export type Column = "souls" | "kills" | "assists" | "damage" | "objective" | "healing";

export function columnValue(p: ScoreboardPlayer, column: Column): number | null {
  const s = p.lobbyStats;
  switch (column) {
    case "souls":
      return soulsOf(p);
    case "kills":
      return s.kills;
    case "assists":
      return s.assists;
    case "damage":
      return s.playerDamage;
    case "objective":
      return s.towerDamage;
    case "healing":
      return s.totalHealing;
  }
}

export const MAX_COLUMNS: readonly Column[] = ["souls", "kills", "assists", "damage", "objective", "healing"];

// Over both teams; a missing value counts 0.
export function columnMaxima(match: MatchCardData): Record<Column, number> {
  const players = match.players ? Object.values(match.players).filter((p) => p.teamId === AMBER || p.teamId === SAPPHIRE) : [];
  const maxima = {} as Record<Column, number>;
  for (const column of MAX_COLUMNS) maxima[column] = Math.max(0, ...players.map((p) => n(columnValue(p, column))));
  return maxima;
}

// Every player on the maximum is marked, ties included; an empty column
// marks no one.
export const isHighest = (p: ScoreboardPlayer, column: Column, maxima: Record<Column, number>): boolean =>
  maxima[column] > 0 && n(columnValue(p, column)) === maxima[column];

export interface Totals {
  souls: number;
  kills: number;
  deaths: number;
  assists: number;
  damage: number | null;
  objective: number | null;
  healing: number | null;
}

// The basic view leaves damage, objective damage and healing unknown when
// no player of the side has them; the full view counts them as 0.
export function sectionTotals(players: ScoreboardPlayer[], unknownWhenMissing: boolean): Totals {
  const sum = (pick: (p: ScoreboardPlayer) => number | null) => players.reduce((total, p) => total + n(pick(p)), 0);
  const maybe = (pick: (p: ScoreboardPlayer) => number | null) =>
    unknownWhenMissing && !players.some((p) => typeof pick(p) === "number") ? null : sum(pick);
  return {
    souls: sum(soulsOf),
    kills: sum((p) => p.lobbyStats.kills),
    deaths: sum((p) => p.lobbyStats.deaths),
    assists: sum((p) => p.lobbyStats.assists),
    damage: maybe((p) => p.lobbyStats.playerDamage),
    objective: maybe((p) => p.lobbyStats.towerDamage),
    healing: maybe((p) => p.lobbyStats.totalHealing),
  };
}

// The basic view's side average: PP ranks on the 66-step scale, whatever
// the display mode.
export const basicAverageRank = (players: ScoreboardPlayer[]): number | null =>
  averageRank(players.map((p) => p.estimatedRankNumber));

export const byMvpDescending = (players: ScoreboardPlayer[]): ScoreboardPlayer[] =>
  [...players].sort((a, b) => n(b.mvpScore) - n(a.mvpScore));

// Places 1 to 3 stand out; no placement styles as the last.
export const placementClass = (rank: number | null): string => `placement--${rank ?? 12}`;

// ---- ability upgrades ------------------------------------------------------------

export interface AbilityStep {
  className: string;
  ability: Item | null;
  level: number;
  lastUpgrade: number;
}

function signatureNames(hero: Hero | undefined): string[] {
  if (!hero) return [];
  const nested = hero.items && typeof hero.items === "object" ? (hero.items as Record<string, unknown>) : {};
  const names: string[] = [];
  for (let i = 1; i <= 4; i += 1) {
    const value = nested[`signature${i}`] ?? hero[`signature${i}`];
    if (typeof value === "string" && value !== "") names.push(value);
  }
  return names;
}

const MAXED = 4;

// Up to three abilities: those maxed first (the earlier maxed ahead), then
// by level.
export function abilityUpgradeOrder(
  player: ScoreboardPlayer,
  hero: Hero | undefined,
  itemsById: Record<number, Item>,
  itemsByClassName: Record<string, Item> = {},
): AbilityStep[] {
  const signatures = signatureNames(hero);
  if (signatures.length === 0 || Object.keys(itemsById).length === 0) return [];
  const steps = new Map<string, AbilityStep>();
  for (const event of player.fullItems) {
    if (event.upgradeId === 1 || event.upgradeId === 3 || event.soldTime !== 0) continue;
    const item = itemsById[event.itemId];
    const className = typeof item?.class_name === "string" ? item.class_name : null;
    if (!className) continue;
    const signature = signatures.find((name) => name === className || className.startsWith(name));
    if (!signature) continue;
    const step = steps.get(signature) ?? {
      className: signature,
      ability: itemsByClassName[signature] ?? item ?? null,
      level: 0,
      lastUpgrade: 0,
    };
    step.level += 1;
    step.lastUpgrade = Math.max(step.lastUpgrade, event.gameTime);
    steps.set(signature, step);
  }
  return [...steps.values()]
    .sort((a, b) => {
      const aMax = a.level >= MAXED;
      const bMax = b.level >= MAXED;
      if (aMax && bMax) return a.lastUpgrade - b.lastUpgrade;
      if (aMax !== bMax) return aMax ? -1 : 1;
      return b.level - a.level;
    })
    .slice(0, 3);
}

export function healingRows(p: ScoreboardPlayer): Array<[string, number | null]> {
  return [
    ["Other players", p.lobbyStats.otherPlayerTotalHealing],
    ["Self", p.lobbyStats.selfHealing],
    ["Barriers provided", p.lobbyStats.playerBarriering],
  ];
}
