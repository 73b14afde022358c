// The game's rank scale: eleven named tiers of six subranks and the
// unranked tier 0. Rank number = tier × 10 + subrank (11 lowest, 116
// highest); rank index = (tier − 1) × 6 + subrank (1 to 66). Two point
// scales ("eras") turn points into ranks: PP, 100 points a subrank, and BP,
// where a tier spans 700 points. Also the tiers' names, colours and art
// (the public rank list, loaded once per page through the program's
// `http_get`), and the layout that crops every tier's art to the same size.
//
//   rankTier, rankSubrank, rankToIndex, indexToRank, averageRank,
//   rankName, rankColor, pointsAtRankStart, rankFromPoints, nextRank,
//   rankProgress, matchEra, pointsUnit, badgeLayout, tierArt,
//   loadRankList / subscribeRankList / rankListVersion (the list's state)
import { httpGet } from "./commands";
import { connectionStore, outcomeOfFailure, REACHED } from "./connection";
import { gameAssetsApiUrl, gameAssetUrl } from "./gameAssets";
import { FeedStore } from "./stores/feedStore";

export const MIN_RANK = 11;
export const MAX_RANK = 116;
export const RANK_STEPS = 66;

export const TIER_NAMES: readonly string[] = [
  "Obscurus",
  "Initiate",
  "Seeker",
  "Acolyte",
  "Sentinel",
  "Mystic",
  "Ritualist",
  "Emissary",
  "Oracle",
  "Phantom",
  "Ascendant",
  "Eternus",
];
export const SUBRANK_NUMERALS: readonly string[] = ["I", "II", "III", "IV", "V", "VI"];

// Tier → rank-name colour; the art colour differs only for tier 11.
const NAME_COLORS: Readonly<Record<number, string>> = {
  1: "#774D22",
  2: "#514742",
  3: "#5B6062",
  4: "#9F6836",
  5: "#B8C7D9",
  6: "#DDB74B",
  7: "#D2EBE0",
  8: "#A3ABE4",
  9: "#7281D0",
  10: "#DAAE60",
  11: "#85C2D2",
};
const ART_COLORS: Readonly<Record<number, string>> = { ...NAME_COLORS, 11: "#5C8691" };

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

// ---- arithmetic -------------------------------------------------------------

export function isRanked(rank: number | null | undefined): rank is number {
  return isNumber(rank) && rank >= MIN_RANK;
}

// Read from the decimal digits: all but the last, and the last. Unranked
// (missing or below 11) is tier 0, subrank 0.
export function rankTier(rank: number | null | undefined): number {
  return isRanked(rank) ? Math.trunc(Math.trunc(rank) / 10) : 0;
}

export function rankSubrank(rank: number | null | undefined): number {
  return isRanked(rank) ? Math.trunc(rank) % 10 : 0;
}

// The number / 10 truncated, whatever it holds (0 for nothing).
export function tierOf(rank: number | null | undefined): number {
  return isNumber(rank) ? Math.trunc(rank / 10) : 0;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function rankToIndex(rank: number | null | undefined): number {
  if (!isRanked(rank)) return 1;
  return (clamp(rankTier(rank), 1, 11) - 1) * 6 + clamp(rankSubrank(rank), 1, 6);
}

export function indexToRank(index: number): number {
  if (!isNumber(index) || index < 1) return MIN_RANK;
  const i = Math.trunc(index);
  const tier = clamp(Math.trunc((i - 1) / 6) + 1, 1, 11);
  const subrank = clamp(((i - 1) % 6) + 1, 1, 6);
  return tier * 10 + subrank;
}

// Over the numbers from 11 to 116; nothing when none qualifies.
export function averageRank(ranks: ReadonlyArray<number | null | undefined>): number | null {
  const indexes = ranks.filter((r): r is number => isNumber(r) && r >= MIN_RANK && r <= MAX_RANK).map(rankToIndex);
  if (indexes.length === 0) return null;
  return indexToRank(Math.round(indexes.reduce((a, b) => a + b, 0) / indexes.length));
}

export type Era = "PP" | "BP";
export const ERA_VALUE: Readonly<Record<Era, number>> = { PP: 2, BP: 3 };

// Match ids from this one on use the BP scale; Street Brawl always PP.
export const BP_FIRST_MATCH_ID = 96446665;
const STREET_BRAWL = 4;

export function matchEra(matchId: number | string | null | undefined, gameMode?: number | null): Era {
  if (gameMode === STREET_BRAWL) return "PP";
  const id = typeof matchId === "string" ? Number(matchId) : matchId;
  if (!isNumber(id) || id <= 0 || id < BP_FIRST_MATCH_ID) return "PP";
  return "BP";
}

export const pointsUnit = (era: Era): string => (era === "BP" ? "BP" : "PP");

export function pointsAtRankStart(rank: number | null | undefined, era: Era = "PP"): number {
  if (!isRanked(rank)) return 0;
  const tier = rankTier(rank);
  const subrank = rankSubrank(rank);
  if (era === "BP") return 100 + (tier - 1) * 700 + (subrank - 1) * 100;
  return ((tier - 1) * 6 + subrank) * 100;
}

export function rankFromPoints(points: number | null | undefined, era: Era = "PP"): number | null {
  if (!isNumber(points) || points <= 0) return null;
  if (points < 100) return MIN_RANK;
  if (era === "PP") return indexToRank(Math.min(Math.trunc(points / 100), RANK_STEPS));
  const n = points - 100;
  const tier = Math.trunc(n / 700) + 1;
  if (tier > 11) return MAX_RANK;
  const subrank = Math.min(6, Math.trunc((n % 700) / 100) + 1);
  return tier * 10 + subrank;
}

export function nextRank(rank: number | null | undefined): number | null {
  if (!isNumber(rank) || rank >= MAX_RANK) return null;
  if (rankSubrank(rank) === 6) {
    const tier = rankTier(rank);
    return tier >= 11 ? MAX_RANK : (tier + 1) * 10 + 1;
  }
  return rank + 1;
}

export function rankProgress(points: number | null | undefined, era: Era = "PP"): number {
  const rank = rankFromPoints(points, era);
  const next = nextRank(rank);
  if (rank === null || next === null || !isNumber(points)) return 1;
  const start = pointsAtRankStart(rank, era);
  const end = pointsAtRankStart(next, era);
  if (end <= start) return 1;
  return clamp((points - start) / (end - start), 0, 1);
}

export const previousIndex = (x: number | null | undefined): number | null => (isNumber(x) ? Math.max(0, x - 1) : null);
export const isPositive = (x: unknown): x is number => isNumber(x) && x > 0;

// ---- names and colours --------------------------------------------------------

export function rankName(rank: number | null | undefined): string {
  if (!isNumber(rank) || rank < 1) return "Unknown";
  if (rank < MIN_RANK) return "";
  const tier = rankTier(rank);
  const subrank = rankSubrank(rank);
  const name = tierName(tier);
  if (name === null) return `Invalid Tier ${tier}`;
  if (subrank < 1 || subrank > 6) return `Invalid Subrank ${tier}${subrank}`;
  return `${name} ${SUBRANK_NUMERALS[subrank - 1]}`;
}

export function tierName(tier: number): string | null {
  const listed = trustedNames ? rankList.get(tier)?.name : undefined;
  if (typeof listed === "string" && listed !== "") return listed;
  return TIER_NAMES[tier] ?? null;
}

export function rankColor(rank: number | null | undefined): string {
  return NAME_COLORS[rankTier(rank)] ?? "#000";
}

export function tierColor(tier: number): string | null {
  return NAME_COLORS[tier] ?? null;
}

export function tierArtColor(tier: number): string | null {
  return ART_COLORS[tier] ?? null;
}

// Each channel × factor, to the nearest integer; "#000" without a colour.
export function darken(hex: string | null, factor: number): string {
  const match = hex ? /^#([0-9a-f]{6})$/i.exec(hex) : null;
  if (!match) return "#000";
  const value = parseInt(match[1], 16);
  const channel = (shift: number) => Math.round(((value >> shift) & 0xff) * factor);
  return "#" + [16, 8, 0].map((shift) => channel(shift).toString(16).padStart(2, "0")).join("");
}

// ---- art and layout ---------------------------------------------------------

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

// The visible part of each tier's art, in per cent of the image.
const ART_BOXES: Readonly<Record<number, Box>> = {
  0: { x: 22.5, y: 22.2, w: 52.7, h: 77.2 },
  1: { x: 18.8, y: 21.9, w: 59.9, h: 77.5 },
  2: { x: 21.8, y: 5.6, w: 54.5, h: 93.8 },
  3: { x: 22.5, y: 4, w: 52.7, h: 95.7 },
  4: { x: 22.8, y: 8.3, w: 53, h: 90.7 },
  5: { x: 21, y: 3.7, w: 56.7, h: 95.4 },
  6: { x: 10.1, y: 4, w: 78.2, h: 96 },
  7: { x: 19.6, y: 3.5, w: 60.1, h: 95.1 },
  8: { x: 0, y: 6.5, w: 100, h: 92.9 },
  9: { x: 15.2, y: 19.8, w: 70.1, h: 80.2 },
  10: { x: 14.5, y: 7.7, w: 72.3, h: 91.8 },
  11: { x: 0.2, y: 0, w: 99.2, h: 99.8 },
};
const WHOLE: Box = { x: 0, y: 0, w: 100, h: 100 };

const artAspect = (tier: number) => (tier >= 9 ? 512 / 404 : 404 / 324);

function sizeFactor(tier: number): number {
  if (tier === 6) return 0.9 * 0.95;
  if ((tier >= 0 && tier <= 5) || tier === 7) return 0.9;
  if (tier === 8) return 0.93;
  if (tier === 9) return 1.08;
  return 1;
}

export interface BadgeLayout {
  // All in rem, before the interface scale.
  base: number;
  width: number;
  height: number;
  marginTop: number;
  marginBottom: number;
  // Badge width over base size.
  widthRatio: number;
  // The art inside the box, in per cent of the box.
  artWidthPct: number;
  artLeftPct: number;
  artTopPct: number;
}

// Sizes every tier's visible art to the same height share, so all tiers
// look alike in size. `width`, when given, decides instead of `height`.
export function badgeLayout(tier: number, height = 4, width?: number): BadgeLayout {
  const box = ART_BOXES[tier];
  const { x, y, w, h } = box ?? WHOLE;
  const a = artAspect(tier);
  const ratio = box ? (a * w) / h : 1;
  const share = Math.min(Math.pow(0.9174 / ratio, 0.35) * sizeFactor(tier), 1.06);
  const widthRatio = (share / (h / 100)) * a * (w / 100);
  const base = isNumber(width) && width > 0 ? width / widthRatio : height;
  return {
    base,
    width: widthRatio * base,
    height: share * base,
    marginTop: (1 - share) * 0.79 * base,
    marginBottom: (1 - share) * 0.21 * base,
    widthRatio,
    artWidthPct: (100 / w) * 100,
    artLeftPct: (-x / w) * 100,
    artTopPct: (-y / h) * 100,
  };
}

// ---- the public rank list -----------------------------------------------------

interface RankListEntry {
  tier: number;
  name?: unknown;
  images?: { large_webp?: unknown; large?: unknown } | null;
}

const UNTRUSTED_NAMES = new Set(["Alchemist", "Arcanist", "Archon"]);

let rankList = new Map<number, RankListEntry>();
let trustedNames = false;
let listRequested = false;
let listAnswers = 0;
// Counts the list's changes, for the badges that draw from it.
const listVersion = new FeedStore(0, {
  listenerFailed: () => {
    // One badge failing to redraw leaves the others.
  },
});

export function rankListVersion(): number {
  return listVersion.getSnapshot();
}

// How many times the service answered the list: a picture of the service
// that failed before its latest answer may load now.
export function rankListAnswers(): number {
  return listAnswers;
}

export function subscribeRankList(listener: () => void): () => void {
  return listVersion.subscribe(listener);
}

// Applies a reply of the rank list: entries with a numeric tier count; its
// names only when it names tier 1 and none of the names of another game
// version appears. Anything that is not a list leaves the table empty.
export function applyRankList(reply: unknown): void {
  const table = new Map<number, RankListEntry>();
  if (Array.isArray(reply))
    for (const entry of reply)
      if (entry && typeof entry === "object" && isNumber((entry as RankListEntry).tier))
        table.set((entry as RankListEntry).tier, entry as RankListEntry);
  const names = [...table.values()].map((entry) => entry.name);
  rankList = table;
  trustedNames =
    typeof table.get(1)?.name === "string" && table.get(1)?.name !== "" &&
    !names.some((name) => typeof name === "string" && UNTRUSTED_NAMES.has(name));
  listVersion.update((version) => version + 1);
}

// Once per page, the first time a badge mounts. The list goes through the
// program's `http_get`: a failure leaves the table empty, quietly, and the
// badges fall back to the fixed names and the bucket's pictures; the list
// is asked again when the service is back (the connection state repeats
// this read until it is, and any other answer from the service counts
// too), and a badge mounted a minute or more after a failure asks once more.
export const RANK_LIST_RETRY_MS = 60000;
let listFailedAt: number | null = null;
let offBack: (() => void) | null = null;

function requestRankList(): Promise<void> {
  listRequested = true;
  listFailedAt = null;
  const url = gameAssetsApiUrl("/v1/assets/ranks");
  if (!url) return Promise.resolve();
  return httpGet(url).then(
    (text) => {
      offBack?.();
      offBack = null;
      connectionStore.report("matchData", REACHED);
      let parsed: unknown = null;
      try {
        parsed = typeof text === "string" ? JSON.parse(text) : null;
      } catch {
        parsed = null;
      }
      listAnswers += 1;
      applyRankList(parsed);
    },
    (error) => {
      listFailedAt = Date.now();
      offBack ??= connectionStore.onBack("matchData", () => {
        if (listFailedAt !== null) void requestRankList();
      });
      connectionStore.report("matchData", outcomeOfFailure(error), requestRankList);
      // What a former answer gave stays.
      if (rankList.size === 0) applyRankList(null);
    },
  );
}

export function loadRankList(): void {
  if (listRequested && (listFailedAt === null || Date.now() - listFailedAt < RANK_LIST_RETRY_MS)) return;
  void requestRankList();
}

// For tests: forget the list and allow one more load.
export function resetRankList(): void {
  rankList = new Map();
  trustedNames = false;
  listRequested = false;
  listFailedAt = null;
  offBack?.();
  offBack = null;
  listVersion.update((version) => version + 1);
}

const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);

// The tier's picture: the list's image, else the bucket's file; webp first,
// png when that fails.
export function tierArt(tier: number): { webp: string; png: string } {
  const images = rankList.get(tier)?.images;
  const two = String(Math.max(0, tier)).padStart(2, "0");
  const fallback = (ext: string) => gameAssetUrl(`/assets-api-res/images/ranks/rank${two}_lg.${ext}`);
  return {
    webp: text(images?.large_webp) ?? fallback("webp"),
    png: text(images?.large) ?? fallback("png"),
  };
}
