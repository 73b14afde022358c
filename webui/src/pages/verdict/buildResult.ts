// Builds the verdict from the backend's five replies: the player's line
// and places among the team and the lobby, the account's and the hero's
// points with their change, or the calibration still under way. Missing
// optional data only removes parts; no player, MVP score or placement
// means no verdict.
import type { Hero } from "../../services/catalog";
import { ERA_VALUE, matchEra, rankFromPoints, type Era } from "../../services/ranks";
import type { AccountPoints, Calibration, PointsChange, VerdictHero, VerdictReplies, VerdictResult, VerdictStat } from "./types";

type Doc = Record<string, unknown>;
const isDoc = (value: unknown): value is Doc => typeof value === "object" && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const positive = (value: unknown): value is number => finite(value) && value > 0;
const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

export const AMBER = 2;
export const SAPPHIRE = 3;
const STREET_BRAWL = 4;

interface StatSource {
  key: string;
  label: string;
  read: (player: Doc) => unknown;
  compact: boolean;
  lowerIsBetter: boolean;
}

const field = (name: string) => (player: Doc) => player[name];
const metric = (name: string) => (player: Doc) => (isDoc(player.metrics) ? player.metrics[name] : undefined);

export const STAT_SOURCES: readonly StatSource[] = [
  { key: "souls", label: "Souls", read: field("total_souls"), compact: true, lowerIsBetter: false },
  { key: "kills", label: "Kills", read: field("kills"), compact: false, lowerIsBetter: false },
  { key: "deaths", label: "Deaths", read: field("deaths"), compact: false, lowerIsBetter: true },
  { key: "assists", label: "Assists", read: field("assists"), compact: false, lowerIsBetter: false },
  { key: "playerDamage", label: "Player Damage", read: field("player_damage"), compact: true, lowerIsBetter: false },
  { key: "objectiveDamage", label: "Objective Damage", read: metric("towerDamage"), compact: true, lowerIsBetter: false },
  { key: "totalHealing", label: "Total Healing", read: metric("totalHealing"), compact: true, lowerIsBetter: false },
];

// 2 and 3 as they are, 0 and 1 as the game's own numbering, or a team name.
export function teamOf(value: unknown): number | null {
  if (value === AMBER || value === SAPPHIRE) return value;
  if (value === 0) return AMBER;
  if (value === 1) return SAPPHIRE;
  if (typeof value === "string") {
    const lower = value.toLowerCase();
    if (lower.includes("amber")) return AMBER;
    if (lower.includes("sapphire")) return SAPPHIRE;
  }
  return null;
}

export function heroSummary(hero: Hero | undefined): VerdictHero | null {
  if (!hero || typeof hero.id !== "number") return null;
  const className = text(hero.class_name);
  const slug = className ? className.replace(/^hero_/, "") : "";
  if (slug === "") return null;
  const colors = isDoc(hero.colors) ? hero.colors : {};
  const images: Doc = isDoc(hero.images) ? hero.images : {};
  const ui = Array.isArray(colors.ui) ? colors.ui.slice(0, 3) : [];
  return {
    id: hero.id,
    name: text(hero.name) ?? slug,
    slug,
    styleColor: text(colors.style_hex),
    uiColor: ui.length === 3 && ui.every(finite) ? `rgb(${ui[0]}, ${ui[1]}, ${ui[2]})` : null,
    gloatUrl: text(images.hero_card_gloat) ?? text(images.hero_card_gloat_webp),
    backdropUrl: text(images.background_image_webp) ?? text(images.background_image),
  };
}

// 1 plus the number of players strictly better; equal values share a place.
function placeAmong(value: number, others: Doc[], source: StatSource): number {
  let better = 0;
  for (const other of others) {
    const theirs = source.read(other);
    if (!finite(theirs)) continue;
    if (source.lowerIsBetter ? theirs < value : theirs > value) better += 1;
  }
  return better + 1;
}

export function statLines(player: Doc, team: Doc[], lobby: Doc[]): VerdictStat[] {
  return STAT_SOURCES.flatMap((source) => {
    const value = source.read(player);
    if (!finite(value)) return [];
    return [
      {
        key: source.key,
        label: source.label,
        numeric: value,
        compact: source.compact,
        lowerIsBetter: source.lowerIsBetter,
        teamPlace: placeAmong(value, team, source),
        overallPlace: placeAmong(value, lobby, source),
      },
    ];
  });
}

const eraValue = (matchId: unknown, streetBrawl: boolean): number =>
  ERA_VALUE[matchEra(typeof matchId === "number" || typeof matchId === "string" ? matchId : null, streetBrawl ? STREET_BRAWL : null)];
const eraName = (value: number): Era => (value === ERA_VALUE.BP ? "BP" : "PP");

function accountPoints(breakdown: Doc, matchId: string, streetBrawl: boolean): AccountPoints | null {
  if (breakdown.status !== "calculated") return null;
  const { currentPp, ppAfter, ppImpact, performedAsPp } = breakdown;
  if (!finite(currentPp) || !finite(ppAfter) || !finite(ppImpact) || !finite(performedAsPp)) return null;
  const era = eraValue(breakdown.matchId ?? matchId, streetBrawl);
  return {
    era,
    before: currentPp,
    after: ppAfter,
    impact: ppImpact,
    performedAsPp,
    performedAsRankNumber: finite(breakdown.performedAsRankNumber)
      ? breakdown.performedAsRankNumber
      : rankFromPoints(performedAsPp, eraName(era)),
  };
}

function heroPoints(history: unknown, matchId: string): PointsChange | null {
  const points = isDoc(history) && isDoc(history.heroPPHistory) ? history.heroPPHistory.dataPoints : null;
  if (!Array.isArray(points)) return null;
  const entry = points.find((point) => isDoc(point) && point.matchId !== undefined && String(point.matchId) === matchId);
  if (!isDoc(entry) || !finite(entry.ppScore) || !finite(entry.ppChange)) return null;
  return { era: ERA_VALUE.BP, before: entry.ppScore - entry.ppChange, after: entry.ppScore, impact: entry.ppChange };
}

// The games so far, the threshold, and what is known of the rank; nothing
// once the games reach the threshold.
function calibrationFrom(source: Doc, threshold: unknown): Calibration | null {
  if (!positive(threshold)) return null;
  const matches = finite(source.calibrationMatches) ? source.calibrationMatches : 0;
  if (matches >= threshold) return null;
  const ppScore = positive(source.ppScore) ? source.ppScore : null;
  const rankNumber = finite(source.rankNumber) ? source.rankNumber : ppScore !== null ? rankFromPoints(ppScore, "BP") : null;
  return { matches, threshold, ppScore, rankNumber };
}

const CALIBRATING = new Set(["no_calibration", "calibration_match"]);

export interface BuildInput {
  replies: VerdictReplies;
  matchId: string;
  accountId: string;
  playerName: string | null;
  hero: Hero | undefined;
  // The win as the local record knows it, else null.
  recordWon: boolean | null;
}

export function buildVerdictResult({ replies, matchId, accountId, playerName, hero, recordWon }: BuildInput): VerdictResult | null {
  const match = replies.match;
  if (!isDoc(match) || !Array.isArray(match.players) || match.players.length === 0) return null;
  const lobby = match.players.filter(isDoc);
  const player = lobby.find((entry) => entry.account_id !== undefined && entry.account_id !== null && String(entry.account_id) === accountId);
  if (!player || !positive(player.mvpScore) || !positive(player.globalRank)) return null;
  const summary = heroSummary(hero);
  if (!summary) return null;

  const team = teamOf(player.team);
  const teammates = team === null ? [player] : lobby.filter((entry) => teamOf(entry.team) === team);

  let won: boolean | null = recordWon;
  if (won === null && typeof match.amberHandWon === "boolean" && team !== null) won = (team === AMBER) === match.amberHandWon;
  if (won === null && typeof player.playerWon === "boolean") won = player.playerWon;
  if (won === null) return null;

  const stats = statLines(player, teammates, lobby);
  if (stats.length === 0) return null;

  const breakdown = isDoc(replies.breakdown) ? replies.breakdown : {};
  const streetBrawl =
    typeof breakdown.isStreetBrawl === "boolean" ? breakdown.isStreetBrawl : (breakdown.gameMode ?? match.gameMode) === STREET_BRAWL;
  const pp = accountPoints(breakdown, matchId, streetBrawl);
  const heroPp = heroPoints(replies.heroHistory, matchId);
  const ppEra = pp?.era ?? eraValue(matchId, streetBrawl);

  let account: Calibration | null = null;
  if (!pp && typeof breakdown.status === "string" && CALIBRATING.has(breakdown.status)) {
    const standing = isDoc(replies.standing) && isDoc(replies.standing.pp) ? replies.standing.pp : null;
    if (standing) account = calibrationFrom(standing, standing.calibrationThreshold);
  }
  let heroCalibration: Calibration | null = null;
  if (!heroPp && ppEra === ERA_VALUE.BP && (breakdown.status === "calculated" || CALIBRATING.has(String(breakdown.status)))) {
    const standing = isDoc(replies.heroStanding) ? replies.heroStanding : null;
    const performances = standing && isDoc(standing.newHeroPerformances) ? standing.newHeroPerformances : null;
    const entry = performances ? performances[String(summary.id)] : null;
    if (standing && isDoc(entry) && entry.calibrated !== true) heroCalibration = calibrationFrom(entry, standing.calibrationThreshold);
  }

  return {
    matchId,
    ppEra,
    accountId,
    playerName,
    hero: summary,
    won,
    durationSeconds: positive(match.matchDurationSeconds) ? match.matchDurationSeconds : null,
    stats,
    teamSize: teammates.length,
    mvpScore: player.mvpScore,
    placement: { actual: player.globalRank, lobbySize: lobby.length },
    pp,
    heroPp,
    calibration: { account, hero: heroCalibration },
  };
}
